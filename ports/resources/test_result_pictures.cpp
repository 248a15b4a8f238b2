/*
 * Paints a test result as a coloured disc with a mark on it, on a transparent square.
 * DrawTestResultPicture picks the colours and calls the helpers, disc first and mark second, since
 * later strokes cover earlier ones. Positions are fractions of the side, so the picture scales as
 * a whole. The helpers leave their pen and brush set on the shared painter.
 */
#include "ports/resources/test_result_pictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace kestrova {

namespace {

struct PictureColours {
    QColor fill;
    QColor ring;
};

// For a side of 100 the margin is 8 and the disc 84 wide. The ring's pen is centred on this edge,
// so half its width of 6 reaches into the margin and still fits.
QRectF discRect(int side) {
    const qreal margin = side * 0.08;
    return QRectF(margin, margin, side - 2 * margin, side - 2 * margin);
}

void drawDisc(QPainter& painter, int side, const PictureColours& colours) {
    painter.setPen(QPen(colours.ring, qMax<qreal>(1.0, side * 0.06)));
    painter.setBrush(colours.fill);
    painter.drawEllipse(discRect(side));
}

void drawTick(QPainter& painter, int side, const QColor& colour) {
    QPainterPath tick;
    tick.moveTo(side * 0.28, side * 0.52);
    tick.lineTo(side * 0.44, side * 0.68);
    tick.lineTo(side * 0.73, side * 0.34);
    painter.setPen(QPen(colour, side * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The disc's brush is still set, and drawPath would fill the open tick with it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void drawCross(QPainter& painter, int side, const QColor& colour) {
    painter.setPen(QPen(colour, side * 0.11, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(side * 0.33, side * 0.33), QPointF(side * 0.67, side * 0.67));
    painter.drawLine(QPointF(side * 0.67, side * 0.33), QPointF(side * 0.33, side * 0.67));
}

void drawQuestion(QPainter& painter, int side, const QColor& colour) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // At the smallest side, 8, half would be 4, so the floor of 6 applies.
    font.setPixelSize(qMax(6, static_cast<int>(side * 0.5)));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(discRect(side), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace

QPixmap DrawTestResultPicture(int index, int side) {
    // Zero, negative and tiny sides become 8.
    side = qMax(8, side);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The enum's underlying type is int, so any index converts and unknown ones reach default.
    switch (static_cast<TestResultPicture>(index)) {
    case TestResultPicture::Passed:
        drawDisc(painter, side, {QColor(46, 160, 67), QColor(25, 110, 45)});
        drawTick(painter, side, Qt::white);
        break;
    case TestResultPicture::FailedAlt:
        drawDisc(painter, side, {QColor(255, 235, 235), QColor(200, 40, 40)});
        drawCross(painter, side, QColor(230, 150, 150));
        break;
    case TestResultPicture::Failed:
        drawDisc(painter, side, {QColor(210, 45, 45), QColor(140, 20, 20)});
        drawCross(painter, side, Qt::white);
        break;
    case TestResultPicture::Neutral:
    default:
        drawDisc(painter, side, {QColor(225, 225, 225), QColor(150, 150, 150)});
        drawQuestion(painter, side, QColor(110, 110, 110));
        break;
    }
    return pixmap;
}

} // namespace kestrova
