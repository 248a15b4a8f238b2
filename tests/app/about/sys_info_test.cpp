/*
 * Checks how the system information program is found and started, down to the reading of single
 * registry values. GetKeyValue is run against a MapRegistry holding raw bytes, StartSysInfo
 * against a MapRegistry and a Recorder that notes each file check, start and message. In
 * StartSysInfo a registered path comes first, then a registered folder that holds the program,
 * then another tool, and a message when none of them can be started. The last tests cover the
 * hooks made by SystemSysInfoHooks, including its check on real files.
 */
#include "app/about/sys_info.h"
#include "app/about/sys_info_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// StartSysInfo looks for the value PATH under the first key, a full program path, and for MSINFO
// under the second, a folder. A change here without one there would make the cases below find
// nothing.
const std::string kPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// Registry strings are normally stored with their terminating zero. A std::string built from a
// literal does not count that zero, so it is added as a real byte.
std::string withNul(std::string text) {
    text.push_back('\0');
    return text;
}

TEST(GetKeyValue, StringValuesOnly) {
    const struct {
        const char* name;
        std::uint32_t type;
        // The raw data as stored. Entries with zeros inside pass an explicit length, because
        // construction from a plain literal would stop at the first zero: "a\0b\0\0" with length 5
        // keeps all five bytes, and one trailing zero is then removed, leaving four.
        std::string bytes;
        // No value and an empty string are different results: a single zero byte is a valid empty
        // string, while no bytes at all count as nothing read. The size limit is 1024 bytes with
        // the zero included, so 1023 letters fit and 1024 do not.
        std::optional<std::string> expected;
    } cases[] = {
        {"terminated", kRegSz, withNul("C:\\Tools\\info.exe"), "C:\\Tools\\info.exe"},
        {"unterminated", kRegSz, "C:\\x", "C:\\x"},
        {"only the last zero goes", kRegSz, std::string("a\0b\0\0", 5), std::string("a\0b\0", 4)},
        {"high bytes survive", kRegSz, withNul("\xE9\xFF\x80"), "\xE9\xFF\x80"},
        {"just a zero", kRegSz, std::string(1, '\0'), ""},
        {"nothing read", kRegSz, "", std::nullopt},
        {"expandable string", kRegExpandSz, withNul("%WINDIR%"), std::nullopt},
        {"number", kRegDword, std::string("\x01\0\0\0", 4), std::nullopt},
        {"fills the buffer", kRegSz, withNul(std::string(1023, 'a')), std::string(1023, 'a')},
        {"too long for the buffer", kRegSz, withNul(std::string(1024, 'a')), std::nullopt},
    };
    for (const auto& c : cases) {
        MapRegistry registry;
        registry.setValue(RegRoot::LocalMachine, "Key", "Name", RegValue{c.type, c.bytes});
        EXPECT_EQ(GetKeyValue(registry, RegRoot::LocalMachine, "Key", "Name"), c.expected)
            << c.name;
    }
}

// Each lookup differs from the stored entry in just one part: key, value name or root.
TEST(GetKeyValue, MissingKeyValueOrRoot) {
    MapRegistry registry;
    registry.setString(RegRoot::LocalMachine, "Key", "Name", "x");
    EXPECT_FALSE(GetKeyValue(registry, RegRoot::LocalMachine, "Other", "Name"));
    EXPECT_FALSE(GetKeyValue(registry, RegRoot::LocalMachine, "Key", "Other"));
    EXPECT_FALSE(GetKeyValue(registry, RegRoot::CurrentUser, "Key", "Name"));
}

// Records what StartSysInfo asked of the system.
struct Recorder {
    std::set<std::string> existingFiles;
    std::optional<std::string> otherTool;
    bool startSucceeds = true;

    std::vector<std::string> checked;
    std::vector<std::string> started;
    std::vector<std::string> messages;

    SysInfoHooks hooks() {
        SysInfoHooks h;
        h.fileExists = [this](const std::string& path) {
            checked.push_back(path);
            return existingFiles.count(path) > 0;
        };
        h.startProgram = [this](const std::string& program) {
            started.push_back(program);
            return startSucceeds;
        };
        h.findOtherTool = [this] { return otherTool; };
        h.showMessage = [this](const std::string& text) { messages.push_back(text); };
        return h;
    }
};

TEST(StartSysInfo, ChoosesTheProgram) {
    const std::string unavailable = "System Information Is Unavailable At This Time";
    const struct {
        const char* name;
        // Nullopt leaves the value out of the registry, whereas "" writes an empty one. The "empty
        // path" case shows that an empty PATH is not started.
        std::optional<std::string> pathValue;
        std::optional<std::string> locationValue;
        std::set<std::string> existingFiles;
        // Used only when neither registry value gives a program. In "registered path" it is set
        // but ignored, and in "location without the file" combined with a tool it is the one
        // started.
        std::optional<std::string> otherTool;
        // A failed start is final: in "start fails" the other tool is available, yet only the
        // registered path is tried and the message follows.
        bool startSucceeds;
        std::vector<std::string> expectedStarts;
        std::vector<std::string> expectedMessages;
    } cases[] = {
        {"registered path",
         "C:\\MS\\msinfo32.exe",
         "C:\\Loc",
         {"C:\\Loc\\MSINFO32.EXE"},
         "/usr/bin/hardinfo",
         true,
         {"C:\\MS\\msinfo32.exe"},
         {}},
        {"location with the file",
         std::nullopt,
         "C:\\Loc",
         {"C:\\Loc\\MSINFO32.EXE"},
         std::nullopt,
         true,
         {"C:\\Loc\\MSINFO32.EXE"},
         {}},
        {"location without the file",
         std::nullopt,
         "C:\\Loc",
         {},
         std::nullopt,
         true,
         {},
         {unavailable}},
        {"nothing at all", std::nullopt, std::nullopt, {}, std::nullopt, true, {}, {unavailable}},
        {"other tool",
         std::nullopt,
         std::nullopt,
         {},
         "/usr/bin/hardinfo",
         true,
         {"/usr/bin/hardinfo"},
         {}},
        {"location without the file, other tool",
         std::nullopt,
         "C:\\Loc",
         {},
         "/usr/bin/kinfocenter",
         true,
         {"/usr/bin/kinfocenter"},
         {}},
        {"start fails",
         "C:\\MS\\msinfo32.exe",
         std::nullopt,
         {},
         "/usr/bin/hardinfo",
         false,
         {"C:\\MS\\msinfo32.exe"},
         {unavailable}},
        {"empty path", "", std::nullopt, {}, std::nullopt, true, {}, {unavailable}},
    };
    for (const auto& c : cases) {
        MapRegistry registry;
        if (c.pathValue) {
            registry.setString(RegRoot::LocalMachine, kPathKey, "PATH", *c.pathValue);
        }
        if (c.locationValue) {
            registry.setString(RegRoot::LocalMachine, kLocationKey, "MSINFO", *c.locationValue);
        }
        Recorder recorder;
        recorder.existingFiles = c.existingFiles;
        recorder.otherTool = c.otherTool;
        recorder.startSucceeds = c.startSucceeds;

        const SysInfoStarted result = StartSysInfo(registry, recorder.hooks());

        EXPECT_EQ(recorder.started, c.expectedStarts) << c.name;
        EXPECT_EQ(recorder.messages, c.expectedMessages) << c.name;
        // The result has a value exactly when no message is expected, so a caller can tell success
        // without looking at the hooks.
        EXPECT_EQ(result.has_value(), c.expectedMessages.empty()) << c.name;
        // Without a PATH the folder is tried by appending "\MSINFO32.EXE", and that one path is
        // checked once: "C:\Loc" gives "C:\Loc\MSINFO32.EXE".
        if (c.locationValue && !c.pathValue) {
            EXPECT_EQ(recorder.checked,
                      std::vector<std::string>{*c.locationValue + "\\MSINFO32.EXE"})
                << c.name;
        }
    }
}

TEST(StartSysInfo, OnlyMachineStringValuesCount) {
    MapRegistry registry;
    // The right names under the wrong root, and the right place with the wrong type.
    registry.setString(RegRoot::CurrentUser, kPathKey, "PATH", "C:\\user\\info.exe");
    registry.setValue(RegRoot::LocalMachine, kPathKey, "PATH",
                      RegValue{kRegExpandSz, withNul("%ProgramFiles%\\info.exe")});
    Recorder recorder;
    // Both entries are passed over, and with no folder and no other tool the search ends in a
    // single message.
    EXPECT_FALSE(StartSysInfo(registry, recorder.hooks()));
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(recorder.messages.size(), 1u);
}

TEST(StartSysInfo, MissingCallbacksShowTheMessageOrDoNothing) {
    MapRegistry registry;
    registry.setString(RegRoot::LocalMachine, kPathKey, "PATH", "C:\\MS\\msinfo32.exe");
    std::vector<std::string> messages;
    // The other callbacks stay empty. Calling an empty std::function throws, so StartSysInfo has
    // to test each one before use; without startProgram even a registered path counts as not
    // started.
    SysInfoHooks onlyMessage;
    onlyMessage.showMessage = [&](const std::string& text) { messages.push_back(text); };
    EXPECT_FALSE(StartSysInfo(registry, onlyMessage));
    EXPECT_EQ(messages, std::vector<std::string>{"System Information Is Unavailable At This Time"});
    // With no showMessage either, the missing result is the only sign of failure.
    EXPECT_FALSE(StartSysInfo(registry, SysInfoHooks{}));
}

// Answers Ok at once, so no test waits for a user, and copies the texts, since the references may
// not live beyond the call.
struct RecordingPrompts : MessagePrompts {
    struct Shown {
        std::string text;
        std::string title;
        PromptButtons buttons;
        PromptIcon icon;
    };
    std::vector<Shown> shown;
    PromptAnswer message(const std::string& text, const std::string& title, PromptButtons buttons,
                         PromptIcon icon) override {
        shown.push_back({text, title, buttons, icon});
        return PromptAnswer::Ok;
    }
    void beep() override {}
};

TEST(SystemSysInfoHooks, MessageGoesThroughThePromptsWithAnOkButton) {
    RecordingPrompts prompts;
    SysInfoHooks hooks = SystemSysInfoHooks(prompts);
    // Replaced so that the outcome does not depend on the tools installed on the machine running
    // the test. The message hook under test stays as it was made.
    hooks.findOtherTool = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(StartSysInfo(MapRegistry(), hooks));
    // Stops the test here when nothing was shown, because the lines below index the first entry.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "System Information Is Unavailable At This Time");
    EXPECT_EQ(prompts.shown[0].title, "");
    EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::None);
}

TEST(SystemSysInfoHooks, FileCheckSeesOnlyFiles) {
    const SysInfoHooks hooks = SystemSysInfoHooks([](const std::string&) {});
    // This hook looks at the real file system, so both macros must name existing paths, a file and
    // a directory. The directory is refused although it exists, which keeps a folder from being
    // taken for a program.
    EXPECT_TRUE(hooks.fileExists(KT_ABOUT_TEST_FILE));
    EXPECT_FALSE(hooks.fileExists(std::string(KT_ABOUT_TEST_FILE) + ".missing"));
    EXPECT_FALSE(hooks.fileExists(KT_ABOUT_TEST_DIR));
}

} // namespace
} // namespace kestrova
