// The live registry backend against values written by the system's own reg tool, so that what
// is read was not put there by the code under test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ports/port_discovery.h"
#include "ports/registry_export_file.h"
#include "ports/system_registry.h"
#include "temp_file.h"

namespace kestrova {
namespace {

using test::fixturePath;
using test::TempFolder;

constexpr RegRoot kHklm = RegRoot::LocalMachine;
const std::string kKey = "Software\\Kestrova Tests\\Values";
// Longer than the backend's first buffer (2048 bytes), so the query has to grow it.
const std::string kLargeText(5000, 'L');

std::string str(const std::string& text) {
    return text + '\0';
}

std::string backslashes(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// A Version 5.00 export as the registry editor writes it: UTF-16LE with a byte-order mark.
std::string unicodeExport(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs one command line through the system's command processor; each start of it is costly
// under Wine, so the suite writes everything with one line.
void run(const std::string& line) {
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Two export files read as one registry, as the live one holds them after both imports.
class EitherRegistry : public Registry {
public:
    EitherRegistry(const Registry& first, const Registry& second)
        : first_(first), second_(second) {}
    std::optional<RegValue> query(RegRoot root, std::string_view keyPath,
                                  std::string_view valueName) const override {
        const auto value = first_.query(root, keyPath, valueName);
        return value ? value : second_.query(root, keyPath, valueName);
    }

private:
    const Registry& first_;
    const Registry& second_;
};

class LiveRegistry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string values =
            (std::filesystem::temp_directory_path() /
             ("kestrova_values_" + std::to_string(GetCurrentProcessId()) + ".reg"))
                .string();
        writeFile(values,
                  unicodeExport(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_LOCAL_MACHINE\\Software\\Kestrova Tests\\Values]\r\n"
                                u"@=\"the default\"\r\n"
                                u"\"FriendlyName\"=\"USB Leseger\u00E4t \u03A9\"\r\n"
                                u"\"Bytes\"=hex:0a,ff,00,10\r\n"
                                u"\"UsePort\"=dword:00000001\r\n"));
        const std::string add = "reg add \"HKLM\\" + kKey + "\" /f /v ";
        const std::vector<std::string> commands = {
            "reg import \"" + backslashes(values) + "\"",
            add + "PortName /t REG_SZ /d COM7",
            add + "DriverPath /t REG_EXPAND_SZ /d C:\\drv",
            add + "Ports /t REG_MULTI_SZ /d COM7\\0COM8",
            add + "Biggest /t REG_DWORD /d 4294967295",
            add + "Large /t REG_SZ /d " + kLargeText,
            "reg import \"" + backslashes(fixturePath("udv_one_device.reg")) + "\"",
            "reg import \"" + backslashes(fixturePath("udv_unicode.reg")) + "\"",
        };
        std::string line;
        for (const std::string& command : commands) {
            line += (line.empty() ? "" : " && ") + command + " >NUL 2>&1";
        }
        run(line);
        std::filesystem::remove(values);
    }

    std::optional<RegValue> query(const std::string& key, const std::string& name) const {
        return registry_->query(kHklm, key, name);
    }

    // On Windows the system registry is the live one, also with an export file beside the
    // settings file: that file stands in for the registry only where there is none.
    static std::unique_ptr<Registry> systemRegistryBeside(const TempFolder& folder) {
        folder.write("KESTROVA.reg",
                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\n\"PortName\"=\"COM99\"\n");
        return makeSystemRegistry(folder.path("KESTROVA.INI"));
    }

    TempFolder folder_;
    std::unique_ptr<Registry> registry_ = systemRegistryBeside(folder_);
};

TEST_F(LiveRegistry, ReadsEveryTypeTheWayTheExportFileDoes) {
    const struct {
        std::string name;
        std::optional<RegValue> expected;
    } cases[] = {
        {"PortName", RegValue{kRegSz, str("COM7")}},
        {"DriverPath", RegValue{kRegExpandSz, str("C:\\drv")}},
        {"Ports", RegValue{kRegMultiSz, std::string("COM7\0COM8\0\0", 11)}},
        {"UsePort", RegValue{kRegDword, std::string("\x01\0\0\0", 4)}},
        {"Biggest", RegValue{kRegDword, "\xFF\xFF\xFF\xFF"}},
        {"Bytes", RegValue{kRegBinary, std::string("\x0A\xFF\x00\x10", 4)}},
        {"", RegValue{kRegSz, str("the default")}},
        {"Large", RegValue{kRegSz, str(kLargeText)}},
        // Names outside the machine's code page arrive whole, as UTF-8.
        {"FriendlyName", RegValue{kRegSz, str("USB Leseger\xC3\xA4t \xCE\xA9")}},
        {"portname", RegValue{kRegSz, str("COM7")}},
        {"No Such Value", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query(kKey, c.name), c.expected) << "value \"" << c.name << "\"";
    }
    EXPECT_EQ(query("SOFTWARE\\kestrova tests\\VALUES", "UsePort"),
              (RegValue{kRegDword, std::string("\x01\0\0\0", 4)}));
    EXPECT_EQ(query("Software\\Kestrova Tests\\No Such Key", "PortName"), std::nullopt);
    EXPECT_EQ(registry_->query(RegRoot::CurrentUser, kKey, "PortName"), std::nullopt);
}

TEST_F(LiveRegistry, EntryTextsAreTheSameFromTheRegistryAndItsExport) {
    EXPECT_EQ(GetRegistryValue(*registry_, kHklm, kKey, "UsePort"), "001");
    EXPECT_EQ(GetRegistryValue(*registry_, kHklm, kKey, "Bytes"), "0AFF0010");
    EXPECT_EQ(GetRegistryValue(*registry_, kHklm, kKey, "FriendlyName"),
              "USB Leseger\xC3\xA4t \xCE\xA9");
    EXPECT_EQ(GetRegistryValue(*registry_, kHklm, kKey, "Large"), kNotFound);

    // The project's export files, imported into the registry by the reg tool, give the same
    // port list as the export-file backend reading them.
    const RegExportFileRegistry first(fixturePath("udv_one_device.reg"));
    const RegExportFileRegistry second(fixturePath("udv_unicode.reg"));
    ASSERT_TRUE(first.fileFound() && first.problems().empty());
    ASSERT_TRUE(second.fileFound() && second.problems().empty());
    const EitherRegistry both(first, second);
    const std::vector<std::string> ordinary = {"COM12", "COM3", "COM7", "COM1"};
    PortList fromFile;
    PortList fromRegistry;
    ScanForComPorts(fromFile, both, ordinary);
    ScanForComPorts(fromRegistry, *registry_, ordinary);
    EXPECT_EQ(fromRegistry.sPortList, fromFile.sPortList);
    EXPECT_EQ(fromRegistry.sPortList[3], "COM7->X (UDV port) on 1");
    EXPECT_EQ(fromRegistry.sPortList[4], "COM12->USB Leseger\xC3\xA4t (UDV port) on 001");
}

} // namespace
} // namespace kestrova
