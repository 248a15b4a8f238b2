// Finding text in the terminal pane and saving the pane's exact bytes.
#include "app/mainwindow/find_bar.h"
#include "record_support.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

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

TEST_F(FindAndSave, CtrlFOpensFindFromAnyControlAndItsKeysNeverReachTheCommand) {
    showActive();
    window().terminal().append("Sent  --> <SI>04<SO><SO>\r\n(EOT rcvd)\r\n");
    FindBar* bar = window().findBar();
    QWidget* targets[] = {window().commandEdit(), pane(), window().controls().btnClearSend,
                          window().controls().chkClearEach};
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        box()->setEditText(QStringLiteral("041"));
        target->setFocus();
        ASSERT_TRUE(target->hasFocus());
        // As typed: each key goes to whatever has the focus by then.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->field()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "EOT");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(bar->field()->text().toStdString(), "EOT");
        EXPECT_EQ(selected(), "EOT");
        EXPECT_EQ(window().commandText(), "041");
        EXPECT_EQ(window().terminal().text().find("Sent  --> 041"), std::string::npos);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(bar->isVisible());
    }
}

TEST_F(FindAndSave, TheFoundLineIsNeverUnderTheFindBar) {
    showActive();
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "row %04d | data\r\n", i);
        lines += line;
    }
    window().terminal().append(lines);
    window().terminal().flush();
    FindBar* bar = window().findBar();
    bar->open();
    QApplication::processEvents();
    struct Step {
        const char* needle;
        bool forward;
    };
    // The first line, one far down, one reached going back up (it lands at the top of the
    // view), and the last.
    for (const Step& step : {Step{"row 0000", true}, Step{"row 0200", true},
                             Step{"row 0120", false}, Step{"row 0299", true}}) {
        SCOPED_TRACE(step.needle);
        bar->field()->setText(QString::fromLatin1(step.needle));
        ASSERT_TRUE(step.forward ? bar->findNext() : bar->findPrevious());
        QApplication::processEvents();
        ASSERT_EQ(selected(), step.needle);
        const QRect caret = pane()->cursorRect(pane()->textCursor());
        EXPECT_TRUE(pane()->viewport()->rect().contains(caret)) << caret.y();
        // The line across the pane's whole width, in the pane's own coordinates (the bar's).
        const QPoint top = pane()->viewport()->mapTo(pane(), caret.topLeft());
        const QRect line(0, top.y(), pane()->width(), caret.height());
        EXPECT_FALSE(line.intersects(bar->geometry()))
            << "line at " << line.y() << ", bar from " << bar->geometry().y() << " to "
            << bar->geometry().bottom();
    }
    // Closed, the pane has its whole height for text again.
    const int withBar = pane()->viewport()->height();
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_GT(pane()->viewport()->height(), withBar);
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
