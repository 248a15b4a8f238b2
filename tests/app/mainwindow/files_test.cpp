// Command-set files on the window: Open, Save, Save As, New, the unsaved-data and
// overwrite questions answered each way, failures, and the exit prompt.
#include "window_fixture.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace kestrova::testing {
namespace {

constexpr const char* kUnsavedQuestion =
    "The command table was changed but not saved!  Do you wish to save it now?";
constexpr const char* kExitQuestion =
    "User entered commands changed but not saved. Do you wish to save now?";

class Files : public WindowTest {
protected:
    std::string path(const char* name) const {
        return QDir(dir_.path()).filePath(QString::fromLatin1(name)).toStdString();
    }
    std::string write(const char* name, const std::string& bytes) const {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The operator opens a file through the menu, with no unsaved edits.
    void open(const std::string& p) {
        prompts_.openAnswers.push_back(p);
        window().mnuOpen_Click();
    }
    // The list edited as typing would leave it.
    void editList() {
        state().bCmdTableChanged = true;
        state().bUnsavedEdits = true;
    }

    QTemporaryDir dir_;
};

TEST_F(Files, OpenLoadsTheListSelectsTheFirstEntryAndSetsTheCaption) {
    const std::string file = write("set.txt", "02 3\r\n\r\n   \r\n44\r\n\r\n;note\r\n");
    window().setProgramFolder(dir_.path().toStdString());
    open(file);
    ASSERT_EQ(prompts_.openRequests.size(), 1u);
    const FileDialogRequest& request = prompts_.openRequests[0];
    EXPECT_EQ(request.filter, "Kestrova Terminal Command Files (*.txt)|*.txt");
    EXPECT_EQ(request.folder, dir_.path().toStdString());
    EXPECT_EQ(request.fileName, "*.txt"); // no file yet

    EXPECT_EQ(window().commandEntries(), (std::vector<std::string>{"02 3", "   ", "44", ";note"}));
    EXPECT_EQ(window().selectedIndex(), 0);
    EXPECT_EQ(window().commandText(), "02 3");
    EXPECT_EQ(label(window().controls().lblCmdDesc), "Load Multi-Master Key command");
    EXPECT_EQ(state().HeaderMode, 1);
    EXPECT_EQ(state().sLookAhead[1], "   ");
    EXPECT_EQ(state().LastFileOpened, file);
    EXPECT_FALSE(state().bUnsavedEdits);
    EXPECT_EQ(caption(), "Kestrova Tester (Loaded: " + file + ")");

    // Saved back, the blank lines are gone; plain Save asks to overwrite the file.
    prompts_.answers.push_back(PromptAnswer::Yes);
    EXPECT_EQ(window().mnuFileSave_Click(0), SaveOutcome::Saved);
    EXPECT_EQ(prompts_.beeps, 1);
    EXPECT_TRUE(prompts_.asked("File already exists!  Overwrite file " + file + "?"));
    EXPECT_EQ(prompts_.messages.back().title, "Warning! File overwrite");
    EXPECT_EQ(read(file), "02 3\r\n   \r\n44\r\n;note\r\n");
    EXPECT_EQ(window().selectedIndex(), 3); // the last entry stays selected
    EXPECT_EQ(caption(), "Kestrova Tester (Saved: " + file + ")");
}

TEST_F(Files, AShorterFileLeavesTheLongerFilesLookAheadUntilNew) {
    open(write("long.txt", "41\r\n42\r\n43\r\n"));
    open(write("short.txt", "50\r\n"));
    EXPECT_EQ(state().sLookAhead[2], "43");
    prompts_.answers.push_back(PromptAnswer::Yes); // "Clear the current command set?"
    window().mnuNew_Click();
    EXPECT_EQ(state().sLookAhead[2], "");
    EXPECT_EQ(state().sLookAhead[0], "");
    EXPECT_EQ(box()->count(), 0);
    EXPECT_EQ(label(window().controls().lblCmdDesc), "");
    EXPECT_EQ(label(window().controls().lblCmdFmt), "");
    EXPECT_EQ(state().LastFileOpened, path("short.txt")); // New keeps the file
}

TEST_F(Files, SaveRightAfterOpenOverwriteQuestionAnsweredEachWay) {
    const std::string file = write("set.txt", "44\r\n");
    open(file);
    window().appendEntry("72");

    prompts_.answers.push_back(PromptAnswer::Cancel);
    EXPECT_EQ(window().mnuFileSave_Click(0), SaveOutcome::Cancelled);
    EXPECT_EQ(read(file), "44\r\n");

    // No: the save dialog; a new name is written and becomes the current file.
    const std::string other = path("other.txt");
    prompts_.answers.push_back(PromptAnswer::No);
    prompts_.saveAnswers.push_back(other);
    EXPECT_EQ(window().mnuFileSave_Click(0), SaveOutcome::Saved);
    EXPECT_EQ(read(other), "44\r\n72\r\n");
    EXPECT_EQ(read(file), "44\r\n");
    EXPECT_EQ(state().LastFileOpened, other);

    // No, then cancel in the dialog: nothing written, the current file unchanged.
    prompts_.answers.push_back(PromptAnswer::No);
    prompts_.saveAnswers.push_back(std::nullopt);
    window().appendEntry("81");
    EXPECT_EQ(window().mnuFileSave_Click(0), SaveOutcome::Cancelled);
    EXPECT_EQ(read(other), "44\r\n72\r\n");
    EXPECT_EQ(state().LastFileOpened, other);
}

TEST_F(Files, SaveAsToANewNameAsksNothingAndARefusedNameWritesNothing) {
    window().appendEntry("44");
    state().bUnsavedEdits = true;
    const std::string fresh = path("fresh.txt");
    prompts_.saveAnswers.push_back(fresh);
    EXPECT_EQ(window().mnuFileSave_Click(1), SaveOutcome::Saved);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(read(fresh), "44\r\n");
    EXPECT_FALSE(state().bUnsavedEdits);
    EXPECT_EQ(prompts_.saveRequests[0].fileName, "*.txt");

    const std::string refused = path("XXXset.txt");
    prompts_.saveAnswers.push_back(refused);
    EXPECT_EQ(window().mnuFileSave_Click(1), SaveOutcome::Cancelled);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(refused)));
    EXPECT_EQ(state().LastFileOpened, fresh);
    // The dialog is preset with the current file.
    EXPECT_EQ(prompts_.saveRequests[1].fileName, fresh);
}

TEST_F(Files, SaveWithoutAFileAsksForAName) {
    window().appendEntry("44");
    prompts_.saveAnswers.push_back(std::nullopt);
    EXPECT_EQ(window().mnuFileSave_Click(0), SaveOutcome::Cancelled);
    EXPECT_EQ(prompts_.saveRequests.size(), 1u);
    EXPECT_FALSE(QFile::exists(QStringLiteral("*.txt")));
}

TEST_F(Files, UnsavedQuestionBeforeOpenAnsweredEachWay) {
    const std::string first = write("first.txt", "44\r\n");
    const std::string second = write("second.txt", "72\r\n");
    open(first);

    // Cancel: nothing happens, not even the dialog.
    editList();
    prompts_.answers.push_back(PromptAnswer::Cancel);
    window().mnuOpen_Click();
    EXPECT_TRUE(prompts_.asked(kUnsavedQuestion));
    EXPECT_EQ(prompts_.openRequests.size(), 1u);
    EXPECT_TRUE(state().bCmdTableChanged);
    EXPECT_EQ(window().commandEntries(), std::vector<std::string>{"44"});

    // No: the edits are dropped and the chosen file replaces the list.
    prompts_.answers.push_back(PromptAnswer::No);
    open(second);
    EXPECT_EQ(window().commandEntries(), std::vector<std::string>{"72"});
    EXPECT_FALSE(state().bCmdTableChanged);

    // Yes and a completed Save As: the edits are written first, then the file opens.
    editList();
    const std::string kept = path("kept.txt");
    prompts_.answers.push_back(PromptAnswer::Yes);
    prompts_.saveAnswers.push_back(kept);
    open(first);
    EXPECT_EQ(read(kept), "72\r\n");
    EXPECT_EQ(window().commandEntries(), std::vector<std::string>{"44"});
}

TEST_F(Files, YesThenACancelledOrFailedSaveKeepsTheEdits) {
    const std::string first = write("first.txt", "44\r\n");
    open(first);
    window().appendEntry("72");
    editList();
    const std::size_t opens = prompts_.openRequests.size();

    // Yes, then cancel in the save dialog: Open stops, the list stays.
    prompts_.answers.push_back(PromptAnswer::Yes);
    prompts_.saveAnswers.push_back(std::nullopt);
    window().mnuOpen_Click();
    EXPECT_EQ(prompts_.openRequests.size(), opens);
    EXPECT_EQ(window().commandEntries().size(), 2u);
    EXPECT_TRUE(state().bCmdTableChanged);

    // Yes, then a save that fails (no such folder): reported, New stops.
    const std::string nowhere = path("missing-folder/set.txt");
    prompts_.answers.push_back(PromptAnswer::Yes); // "Clear the current command set?"
    prompts_.answers.push_back(PromptAnswer::Yes); // save now?
    prompts_.saveAnswers.push_back(nowhere);
    window().mnuNew_Click();
    EXPECT_EQ(window().commandEntries().size(), 2u);
    EXPECT_TRUE(state().bCmdTableChanged);
    ASSERT_FALSE(prompts_.messages.empty());
    EXPECT_NE(prompts_.messages.back().text.find(nowhere), std::string::npos);
    EXPECT_EQ(prompts_.messages.back().buttons, PromptButtons::Ok);
    EXPECT_EQ(state().LastFileOpened, first);

    // Yes, then cancel at the overwrite question: the toolbar's New stops as well.
    prompts_.answers.push_back(PromptAnswer::Yes);
    prompts_.saveAnswers.push_back(first);
    prompts_.answers.push_back(PromptAnswer::Cancel);
    window().toolbarNew();
    EXPECT_EQ(window().commandEntries().size(), 2u);
    EXPECT_EQ(read(first), "44\r\n");
}

TEST_F(Files, ExitPromptKeepsTheWindowUnlessTheEditsAreSavedOrDropped) {
    window().show();
    window().appendEntry("44");
    state().bUnsavedEdits = true;

    prompts_.answers.push_back(PromptAnswer::Yes);
    prompts_.saveAnswers.push_back(std::nullopt);
    window().close();
    EXPECT_TRUE(window().isVisible()); // Save As cancelled: still running

    const std::string saved = path("exit.txt");
    prompts_.answers.push_back(PromptAnswer::Yes);
    prompts_.saveAnswers.push_back(saved);
    window().close();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(read(saved), "44\r\n");
    EXPECT_TRUE(prompts_.asked(kExitQuestion));
}

TEST_F(Files, UnreadableFileIsReportedAndChangesNothing) {
    open(write("set.txt", "44\r\n"));
    const std::string missing = path("missing.txt");
    prompts_.openAnswers.push_back(missing);
    window().mnuOpen_Click();
    ASSERT_FALSE(prompts_.messages.empty());
    const MessageCall& report = prompts_.messages.back();
    EXPECT_NE(report.text.find(missing), std::string::npos);
    EXPECT_GT(report.text.size(), missing.size() + 30); // the reason follows the name
    EXPECT_EQ(window().commandEntries(), std::vector<std::string>{"44"});
    EXPECT_EQ(state().LastFileOpened, path("set.txt"));
    EXPECT_EQ(caption(), "Kestrova Tester (Saved: " + path("set.txt") + ")");

    // A refused name: no read, no message.
    const std::size_t messages = prompts_.messages.size();
    prompts_.openAnswers.push_back(path("XXX.txt"));
    window().mnuOpen_Click();
    EXPECT_EQ(prompts_.messages.size(), messages);
    // The dialog remembers the last name chosen.
    EXPECT_EQ(prompts_.openRequests.back().fileName, missing);
}

TEST_F(Files, MoreLinesThanTheListHoldsAreReported) {
    std::string bytes;
    for (int i = 0; i < 1005; ++i) {
        bytes += std::to_string(i) + "\r\n";
    }
    open(write("big.txt", bytes));
    EXPECT_EQ(box()->count(), 1001);
    EXPECT_EQ(state().sLookAhead[1000], "1000");
    ASSERT_FALSE(prompts_.messages.empty());
    EXPECT_NE(prompts_.messages.back().text.find("4 more lines"), std::string::npos);
}

TEST_F(Files, MenuNewAnsweredNoChangesNothing) {
    fillList({"44"});
    prompts_.answers.push_back(PromptAnswer::No);
    window().mnuNew_Click();
    EXPECT_EQ(box()->count(), 1);
    EXPECT_EQ(prompts_.messages[0].text, "Clear the current command set?");
    EXPECT_EQ(prompts_.messages[0].title, "New Command Set");
}

} // namespace
} // namespace kestrova::testing
