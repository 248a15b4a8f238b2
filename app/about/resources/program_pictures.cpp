/*
 * Paints the program's icon and logo into pixmaps. Both functions hand a square box to
 * drawPinPad(), which fits an upright keypad into it and derives its measures from the size of the
 * body, so the same code serves each size. ProgramIcon() leaves the surroundings transparent,
 * while ProgramLogo() covers them with a gradient and adds a ring and two lines of text to the
 * right of the pad. Nothing is kept between calls.
 */
#include "app/about/resources/program_pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrova {

namespace {

const QColor kBodyTop(54, 69, 92);
const QColor kBodyBottom(28, 36, 50);
// Also the colour of the logo's subtitle.
const QColor kDisplay(120, 200, 170);
const QColor kKey(226, 230, 236);
const QColor kEnterKey(96, 190, 120);
const QColor kCancelKey(214, 84, 72);

// The PIN-pad, filling `box` (kept upright: width about two thirds of the height).
void drawPinPad(QPainter& painter, const QRectF& box) {
    // Takes the largest 2:3 body that fits and centres it. A 32 by 32 box gives height 32 and
    // width 21.3; a 20 by 60 box is limited by its width and gives height 30.
    const qreal height = std::min(box.height(), box.width() * 1.5);
    const qreal width = height / 1.5;
    const QRectF body(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
    const qreal corner = width * 0.14;

    QLinearGradient bodyFill(body.topLeft(), body.bottomLeft());
    bodyFill.setColorAt(0, kBodyTop);
    bodyFill.setColorAt(1, kBodyBottom);
    // Without this the pen the caller left, such as the one for the logo's ring, would outline
    // every shape. The painter comes back with this pen and the last key's brush, so callers set
    // their own before drawing on.
    painter.setPen(Qt::NoPen);
    painter.setBrush(bodyFill);
    painter.drawRoundedRect(body, corner, corner);

    const qreal margin = width * 0.12;
    const QRectF display(body.left() + margin, body.top() + margin, width - 2 * margin,
                         height * 0.2);
    painter.setBrush(kDisplay);
    painter.drawRoundedRect(display, corner / 3, corner / 3);

    // Four rows of three keys; the bottom row's outer keys are the cancel and enter keys.
    const int columns = 3;
    const int rows = 4;
    // The grid runs from 0.8 margins below the display to one margin above the bottom of the body.
    const QRectF keys(display.left(), display.bottom() + margin * 0.8, display.width(),
                      body.bottom() - margin - (display.bottom() + margin * 0.8));
    // Taken from the width for both directions, so rows and columns are equally far apart. Three
    // columns have two gaps, which leaves each key (1 - 0.16) / 3 = 0.28 of the grid's width.
    const qreal gap = keys.width() * 0.08;
    const qreal keyWidth = (keys.width() - gap * (columns - 1)) / columns;
    const qreal keyHeight = (keys.height() - gap * (rows - 1)) / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QColor colour = kKey;
            if (row == rows - 1 && column == 0) {
                colour = kCancelKey;
            } else if (row == rows - 1 && column == columns - 1) {
                colour = kEnterKey;
            }
            painter.setBrush(colour);
            const QRectF key(keys.left() + column * (keyWidth + gap),
                             keys.top() + row * (keyHeight + gap), keyWidth, keyHeight);
            painter.drawRoundedRect(key, keyWidth * 0.2, keyWidth * 0.2);
        }
    }
}

} // namespace

QPixmap ProgramIcon(int side) {
    // A side of zero or less would make a null pixmap, which cannot be painted on. The picture can
    // thus be larger than asked for.
    side = std::max(side, 8);
    QPixmap picture(side, side);
    // A new pixmap has undefined content, so it is cleared before the keypad is drawn on part of
    // it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawPinPad(painter, QRectF(0, 0, side, side));
    return picture;
}

QPixmap ProgramLogo(QSize size) {
    // Each dimension is raised on its own: 100 by 5 becomes 100 by 16. No clearing is needed here,
    // because the gradient covers the whole picture.
    size = size.expandedTo(QSize(16, 16));
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF all(0, 0, size.width(), size.height());
    QLinearGradient band(all.topLeft(), all.bottomRight());
    band.setColorAt(0, QColor(18, 44, 74));
    band.setColorAt(1, QColor(22, 104, 112));
    painter.fillRect(all, band);

    // A faint ring behind the keypad.
    const qreal padSide = all.height() * 0.74;
    const QRectF padBox(all.width() * 0.06, (all.height() - padSide) / 2, padSide, padSide);
    painter.setPen(QPen(QColor(255, 255, 255, 40), all.height() * 0.02));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(
        padBox.adjusted(-padSide * 0.08, -padSide * 0.08, padSide * 0.08, padSide * 0.08));
    drawPinPad(painter, padBox);

    // Starts 6% of the picture's width right of the keypad and ends 4% before the right edge,
    // hence the 10% taken off.
    const QRectF textBox(padBox.right() + all.width() * 0.06, all.top(),
                         all.right() - padBox.right() - all.width() * 0.1, all.height());
    QFont name(QStringLiteral("Arial"));
    name.setStyleHint(QFont::SansSerif);
    name.setBold(true);
    name.setPixelSize(std::max(8, static_cast<int>(all.height() * 0.15)));
    const QString company = QStringLiteral("KESTROVA");
    // Shrink the name until it fits beside the keypad.
    while (name.pixelSize() > 8 &&
           QFontMetricsF(name).horizontalAdvance(company) > textBox.width()) {
        // Stops at 8 pixels even if the name is still too wide, so the loop ends for any width.
        name.setPixelSize(name.pixelSize() - 1);
    }
    painter.setFont(name);
    painter.setPen(Qt::white);
    // Both texts are centred vertically, in boxes cut at opposite ends. Taking 12% off the bottom
    // raises the name by 6% of the height, and taking 14% off the top lowers the subtitle by 7%,
    // which puts their centres 13% apart.
    painter.drawText(textBox.adjusted(0, 0, 0, -all.height() * 0.12),
                     Qt::AlignLeft | Qt::AlignVCenter, company);

    QFont subtitle = name;
    subtitle.setBold(false);
    // The copy carries the shrunken size of the name, so the size is set afresh from the height.
    subtitle.setPixelSize(std::max(6, static_cast<int>(all.height() * 0.07)));
    painter.setFont(subtitle);
    painter.setPen(kDisplay);
    painter.drawText(textBox.adjusted(0, all.height() * 0.14, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PIN-pad tester"));
    return picture;
}

} // namespace kestrova
