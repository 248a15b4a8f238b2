// The Windows registry behind the read-only interface. Keys are opened with KEY_READ only:
// asking for more would fail under HKEY_LOCAL_MACHINE for an ordinary user, and this program
// never writes the registry.
//
// Texts cross the registry layer as UTF-8 on every system. The wide-character calls are used
// so that a name such as "USB Lesegerät" arrives whole whatever the machine's code page; the
// narrow ones would hand out code-page bytes and lose every character outside that page.
#include <windows.h>

#include <string>

#include "ports/system_registry.h"
#include "ports/utf16.h"

namespace kestrova {

namespace {

HKEY rootKey(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegRoot::Users:
        return HKEY_USERS;
    case RegRoot::CurrentConfig:
        return HKEY_CURRENT_CONFIG;
    }
    return HKEY_LOCAL_MACHINE;
}

class OpenKey {
public:
    explicit OpenKey(HKEY key) : key_(key) {}
    ~OpenKey() { RegCloseKey(key_); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

class Win32Registry : public Registry {
public:
    std::optional<RegValue> query(RegRoot root, std::string_view keyPath,
                                  std::string_view valueName) const override {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(rootKey(root), wide(keyPath).c_str(), 0, KEY_READ, &opened) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        const OpenKey key(opened);
        const std::wstring name = wide(valueName);
        std::string bytes(kFirstBufferBytes, '\0');
        // A value can grow between the calls; give up after a few rounds rather than loop.
        for (int round = 0; round < 4; ++round) {
            DWORD type = REG_NONE;
            DWORD size = static_cast<DWORD>(bytes.size());
            const LONG rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                             reinterpret_cast<BYTE*>(bytes.data()), &size);
            if (rc == ERROR_SUCCESS) {
                bytes.resize(size <= bytes.size() ? size : bytes.size());
                // Strings come as UTF-16 with their NUL (or NULs) and go out as UTF-8 with them.
                return RegValue{static_cast<std::uint32_t>(type),
                                isStringType(type) ? utf16leToUtf8(bytes) : bytes};
            }
            if (rc != ERROR_MORE_DATA) {
                return std::nullopt;
            }
            bytes.assign(size > bytes.size() ? size : bytes.size() * 2, '\0');
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kFirstBufferBytes = 2048;
};

} // namespace

std::unique_ptr<Registry> makeSystemRegistry(const std::string& settingsPath) {
    (void)settingsPath;
    return std::make_unique<Win32Registry>();
}

} // namespace kestrova
