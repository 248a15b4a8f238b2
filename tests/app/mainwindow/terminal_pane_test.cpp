// The terminal pane as a log: exact bytes, the screen behind it, caret at the end.
#include "app/mainwindow/terminal_pane.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(TerminalPane, TheLogHoldsExactlyTheBytesAppended) {
    TerminalPane pane;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        const std::string piece(1, static_cast<char>(b));
        pane.append(piece);
        expected += piece;
        if (b % 50 == 0) {
            QApplication::processEvents();
        }
    }
    pane.append("\r\nSent  --> <STX>44<ETX><ETX>\r\n");
    expected += "\r\nSent  --> <STX>44<ETX><ETX>\r\n";
    EXPECT_EQ(pane.text(), expected);
    pane.flush();
    EXPECT_EQ(pane.text(), expected); // the screen catching up changes nothing
}

TEST(TerminalPane, TheScreenShowsEachByteAsOneCharacterAndFollowsTheEnd) {
    TerminalPane pane;
    pane.widget()->resize(300, 120);
    pane.widget()->show();
    for (int i = 0; i < 200; ++i) {
        pane.append("Rcvd <--  <STX>44\xE9\xFF<ETX> line " + std::to_string(i) + "\r\n");
    }
    pane.flush();
    QPlainTextEdit* edit = pane.widget();
    EXPECT_EQ(edit->blockCount(), 201); // 200 lines and the empty one after the last CR LF
    EXPECT_EQ(edit->document()->findBlockByNumber(7).text(),
              QString::fromLatin1("Rcvd <--  <STX>44\xE9\xFF<ETX> line 7"));
    EXPECT_TRUE(edit->textCursor().atEnd());
    QApplication::processEvents();
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect())); // the end is in view
    EXPECT_TRUE(edit->isReadOnly());
}

TEST(TerminalPane, SetTextAndClearReplaceTheLog) {
    TerminalPane pane;
    pane.append("old\r\n");
    pane.setText("Port not opened");
    EXPECT_EQ(pane.text(), "Port not opened");
    EXPECT_EQ(pane.widget()->toPlainText().toStdString(), "Port not opened");
    pane.append(" more"); // queued pieces after a replacement land behind it
    pane.flush();
    EXPECT_EQ(pane.widget()->toPlainText().toStdString(), "Port not opened more");
    pane.append("pending");
    pane.clear();
    pane.flush();
    EXPECT_EQ(pane.text(), "");
    EXPECT_EQ(pane.widget()->toPlainText().toStdString(), "");
}

TEST(TerminalPane, PiecesReachTheScreenWithoutAnExplicitFlush) {
    TerminalPane pane(nullptr, 5);
    pane.append("abc");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.widget()->toPlainText().isEmpty(); }, 2000));
    EXPECT_EQ(pane.widget()->toPlainText().toStdString(), "abc");
}

} // namespace
} // namespace kestrova
