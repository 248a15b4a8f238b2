/*
 * Holds registry values in memory and translates between root names and their enum values. Writers
 * and readers of MapRegistry both build their map keys through keyId and foldRegistryName, which
 * is what makes lookups ignore case. A change to either function therefore has to apply to
 * storing, finding and removing alike.
 */
#include "ports/registry.h"

#include <array>

namespace kestrova {

namespace {

struct RootName {
    RegRoot root;
    std::string_view longName;
    std::string_view shortName;
};

constexpr std::array<RootName, 5> kRootNames{{
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::Users, "HKEY_USERS", "HKU"},
    {RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

} // namespace

std::string foldRegistryName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

std::optional<RegRoot> regRootFromName(std::string_view name) {
    const std::string folded = foldRegistryName(name);
    for (const RootName& entry : kRootNames) {
        // The table's names are in upper case, so folding the input alone is enough: "hklm" and
        // "HKEY_Local_Machine" both give LocalMachine.
        if (folded == entry.longName || folded == entry.shortName) {
            return entry.root;
        }
    }
    return std::nullopt;
}

std::string_view regRootName(RegRoot root) {
    for (const RootName& entry : kRootNames) {
        if (entry.root == root) {
            return entry.longName;
        }
    }
    return {};
}

std::string MapRegistry::keyId(RegRoot root, std::string_view keyPath) {
    // The long root name is used whichever form the caller read, so "HKLM" and
    // "HKEY_LOCAL_MACHINE" lead to the same entry.
    std::string id(regRootName(root));
    id += '\\';
    id += foldRegistryName(keyPath);
    return id;
}

std::optional<RegValue> MapRegistry::query(RegRoot root, std::string_view keyPath,
                                           std::string_view valueName) const {
    const auto key = keys_.find(keyId(root, keyPath));
    if (key == keys_.end()) {
        return std::nullopt;
    }
    const auto value = key->second.find(foldRegistryName(valueName));
    if (value == key->second.end()) {
        return std::nullopt;
    }
    return value->second;
}

void MapRegistry::setValue(RegRoot root, std::string_view keyPath, std::string_view valueName,
                           RegValue value) {
    // Creates the key on its first value and replaces a value of the same folded name, type
    // included.
    keys_[keyId(root, keyPath)][foldRegistryName(valueName)] = std::move(value);
}

void MapRegistry::setString(RegRoot root, std::string_view keyPath, std::string_view valueName,
                            std::string_view text) {
    std::string bytes(text);
    bytes += '\0';
    setValue(root, keyPath, valueName, RegValue{kRegSz, std::move(bytes)});
}

void MapRegistry::setDword(RegRoot root, std::string_view keyPath, std::string_view valueName,
                           std::uint32_t number) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Lowest byte first, the order in which GetRegistryValue puts the number together:
        // 0x12345678 is stored as 78 56 34 12.
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFFu);
    }
    setValue(root, keyPath, valueName, RegValue{kRegDword, std::move(bytes)});
}

void MapRegistry::removeValue(RegRoot root, std::string_view keyPath, std::string_view valueName) {
    const auto key = keys_.find(keyId(root, keyPath));
    if (key != keys_.end()) {
        // The key stays in the map even when this was its last value; a query on it still finds
        // nothing.
        key->second.erase(foldRegistryName(valueName));
    }
}

void MapRegistry::removeKeyTree(RegRoot root, std::string_view keyPath) {
    const std::string id = keyId(root, keyPath);
    // The added backslash limits the match to real subkeys: removing "A\B" also takes "A\B\C" but
    // leaves "A\BC".
    const std::string below = id + '\\';
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (it->first == id || it->first.compare(0, below.size(), below) == 0) {
            // erase hands back the next element, as the iterator to the removed one is no longer
            // valid; hence the loop header does not advance it.
            it = keys_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t MapRegistry::valueCount() const {
    std::size_t count = 0;
    for (const auto& key : keys_) {
        count += key.second.size();
    }
    return count;
}

} // namespace kestrova
