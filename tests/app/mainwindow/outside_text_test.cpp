// Text from outside shown in a widget is shown as the characters it holds: a tile given a
// station, a step or a device's answer that looks like markup never reads it as markup (an
// `<img src="/dev/zero">` would make the label load that file), and control bytes show as
// "<0xHH>" as in the step lines.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTextDocument>

#include "app/mainwindow/outside_text.h"
#include "app/mainwindow/station_tile.h"

namespace kestrova {
namespace {

// What a widget shows of a tool tip: markup read as markup, anything else as it is.
QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// What a label shows: its text as it is when plain, else what the markup makes of it.
QString shownText(const QLabel& label) {
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich) {
        return label.text();
    }
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

TEST(OutsideText, PrintableAndNeverMarkup) {
    EXPECT_EQ(OutsideText(std::string("a\x01<b>\xC3\xA9\xFF", 8)), QString::fromUtf8("a<0x01><b>é<0xFF>"));
    for (const QString& tip : {QStringLiteral("<img src=\"/dev/zero\">"),
                               QStringLiteral("display <i>check</i>\nsecond line"),
                               QStringLiteral("plain, 3 < 4")}) {
        SCOPED_TRACE(tip.toStdString());
        EXPECT_EQ(shownToolTip(PlainToolTip(tip)), tip);
    }
    EXPECT_EQ(PlainToolTip(QStringLiteral("COM1 is /dev/ttyS0")), "COM1 is /dev/ttyS0");
}

TEST(OutsideText, ATileShowsEveryOutsideTextAsItsCharacters) {
    const std::string hostile = "<img src=\"/dev/zero\"> <i>check</i>";
    StationTile tile(hostile);
    tile.showUnitStarted(1, 3);
    tile.showIdentity({{"serial", hostile}});
    tile.showStanding("retest 1 (failed 10:42, " + hostile + ")");
    UnitReason reason;
    reason.advice = hostile;
    reason.brief = hostile + ": expected 1, got 2";
    reason.whole = "[2/3] FAIL " + hostile + "\nwhole";
    tile.showVerdict(UnitVerdict::Fail, reason);
    // Wide enough for the reasons, which are fitted to the tile's width.
    tile.resize(2000, 800);
    tile.show();
    QCoreApplication::processEvents();
    const QString printable = QString::fromStdString(hostile);
    int withIt = 0;
    for (const QLabel* label : tile.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        const QString shown = shownText(*label);
        if (label->text().contains(printable)) {
            ++withIt;
            EXPECT_TRUE(shown.contains(printable));
        }
        const QString tip = shownToolTip(label->toolTip());
        if (!label->toolTip().isEmpty()) {
            EXPECT_TRUE(tip.contains(printable)) << tip.toStdString();
        }
    }
    // The port, the identity, the standing, the operator's words and the reason.
    EXPECT_GE(withIt, 5);
    tile.showUnusable(hostile);
    for (const QLabel* label : tile.findChildren<QLabel*>()) {
        if (label->text().contains(printable)) {
            EXPECT_TRUE(shownText(*label).contains(printable)) << label->text().toStdString();
        }
    }
}

} // namespace
} // namespace kestrova
