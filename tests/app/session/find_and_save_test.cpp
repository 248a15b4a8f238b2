// Finding text in the terminal pane and saving the pane's exact bytes.
#include "app/mainwindow/find_bar.h"
#include "record_support.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kestrova::testing {
namespace {

using recordtest::readFile;
using recordtest::TempFolder;

class FindAndSave : public WindowTest {
protected:
    QPlainTextEdit* pane() { return window().terminal().widget(); }
    std::string selected() { return pane()->textCursor().selectedText().toStdString(); }
    int selectionStart() { return pane()->textCursor().selectionStart(); }
};

TEST_F(FindAndSave, CtrlFInThePaneOpensTheBarWhichFindsWrapsAndHonoursCase) {
    showActive();
    window().terminal().append("Sent  --> 44 (ACK rcvd)\r\nRcvd <--  ack\r\nNAK\r\n");
    window().terminal().append("Rcvd <--  Ack again\r\n"); // still on its way to the screen
    FindBar* bar = window().findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    pane()->setFocus();
    QTest::keyClick(pane(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->field()->hasFocus());

    // The document's positions: lines of 23, 13 and 3 characters, each ended by one break.
    const int ackUpper = 14, ackLower = 24 + 10, ackMixed = 24 + 14 + 4 + 10;
    QTest::keyClicks(bar->field(), "ack");
    // The caret follows the end of the pane: the first match is found round the end.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(selectionStart(), ackUpper);
    EXPECT_EQ(selected(), "ACK");
    EXPECT_EQ(bar->status()->text().toStdString(), "Wrapped");
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(selectionStart(), ackLower);
    EXPECT_TRUE(bar->findNext());
    EXPECT_EQ(selectionStart(), ackMixed); // in the piece that was still pending
    EXPECT_TRUE(bar->status()->text().isEmpty());
    EXPECT_TRUE(bar->findNext());
    EXPECT_EQ(selectionStart(), ackUpper); // round the end
    EXPECT_EQ(bar->status()->text().toStdString(), "Wrapped");
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectionStart(), ackMixed); // previous, round the start

    bar->matchCase()->setChecked(true);
    EXPECT_TRUE(bar->findPrevious());
    EXPECT_EQ(selectionStart(), ackLower);
    EXPECT_EQ(selected(), "ack");
    EXPECT_TRUE(bar->findPrevious());
    EXPECT_EQ(selectionStart(), ackLower); // the only one in lower case
    bar->field()->setText(QStringLiteral("ACKS"));
    EXPECT_FALSE(bar->findNext());
    EXPECT_EQ(bar->status()->text().toStdString(), "Not found");

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindAndSave, SaveTerminalTextWritesThePanesExactBytes) {
    TempFolder folder;
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    bytes += "\r\nSent  --> <STX>44<ETX><ETX>\r\n\n\rlast";
    window().terminal().append(bytes);
    ASSERT_NE(window().menuItem("mnuSaveTerminalText"), nullptr);

    const std::string path = folder.path("pane.txt");
    prompts_.saveAnswers.push_back(path);
    window().menuItem("mnuSaveTerminalText")->trigger();
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(prompts_.messages.empty());

    // An existing file is replaced only when the operator says so.
    window().terminal().append("more");
    prompts_.saveAnswers.push_back(path);
    prompts_.answers.push_back(PromptAnswer::No);
    window().mnuSaveTerminalText_Click();
    EXPECT_EQ(readFile(path), bytes);
    prompts_.saveAnswers.push_back(path);
    prompts_.answers.push_back(PromptAnswer::Yes);
    window().mnuSaveTerminalText_Click();
    EXPECT_EQ(readFile(path), bytes + "more");

    // A file that cannot be written: one message naming it, nothing else changes.
    const std::string bad = folder.path("no-such-folder/pane.txt");
    prompts_.saveAnswers.push_back(bad);
    window().mnuSaveTerminalText_Click();
    ASSERT_EQ(prompts_.messages.size(), 3u); // the two questions and this one
    EXPECT_NE(prompts_.messages.back().text.find(bad), std::string::npos);
    EXPECT_EQ(window().terminal().text(), bytes + "more");
}

} // namespace
} // namespace kestrova::testing
