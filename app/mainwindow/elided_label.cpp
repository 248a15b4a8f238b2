/*
 * Shows as much of full_ as fits: a new text and a new width both end in fit(), which cuts afresh
 * from the whole text.
 */
#include "app/mainwindow/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace kestrova {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored makes the layout disregard the hinted width, so a long text is cut instead of
    // pushing its neighbours.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    fit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit() {
    const int room = contentsRect().width();
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0)));
}

} // namespace kestrova
