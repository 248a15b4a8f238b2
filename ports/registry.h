#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Read-only view of a registry: (root, key path, value name) gives the value's type and its
// bytes, or nothing. The program only ever reads the registry; no backend can write it.
namespace kestrova {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Value types as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// A value as the registry hands it out: string types include their terminating NUL, as the
// registry stores them. Bytes are one char each (0-255).
struct RegValue {
    std::uint32_t type = kRegNone;
    std::string bytes;

    bool operator==(const RegValue&) const = default;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Key paths are relative to the root ("System\CurrentControlSet\..."), separated by
    // backslashes; an empty value name is the key's default value. Key paths and value names
    // match without regard to case, as the registry does.
    virtual std::optional<RegValue> query(RegRoot root, std::string_view keyPath,
                                          std::string_view valueName) const = 0;

    // Brings a backend that copies its data from somewhere (an export file) up to date with
    // its source, so that a rescan sees devices added or removed since. Live backends have
    // nothing to do.
    virtual void refresh() {}
};

// "HKEY_LOCAL_MACHINE" and friends, and their short forms ("HKLM"); case is ignored.
std::optional<RegRoot> regRootFromName(std::string_view name);
std::string_view regRootName(RegRoot root);

// Upper-cases ASCII letters only; every other byte is kept, so names in the machine's
// code page survive.
std::string foldRegistryName(std::string_view name);

// A registry held in memory: what a parsed export file becomes, and what tests fill directly.
class MapRegistry : public Registry {
public:
    std::optional<RegValue> query(RegRoot root, std::string_view keyPath,
                                  std::string_view valueName) const override;

    void setValue(RegRoot root, std::string_view keyPath, std::string_view valueName,
                  RegValue value);
    // Convenience for tests: a string value (type 1) with its terminating NUL added.
    void setString(RegRoot root, std::string_view keyPath, std::string_view valueName,
                   std::string_view text);
    // Convenience for tests: a 32-bit number (type 4), little-endian.
    void setDword(RegRoot root, std::string_view keyPath, std::string_view valueName,
                  std::uint32_t number);
    void removeValue(RegRoot root, std::string_view keyPath, std::string_view valueName);
    // Removes the key, its values and every key below it.
    void removeKeyTree(RegRoot root, std::string_view keyPath);
    void clear() { keys_.clear(); }

    // Number of values held, over all keys.
    std::size_t valueCount() const;

private:
    static std::string keyId(RegRoot root, std::string_view keyPath);

    // Folded "ROOT\key path" -> folded value name -> value.
    std::map<std::string, std::map<std::string, RegValue>> keys_;
};

} // namespace kestrova
