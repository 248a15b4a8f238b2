/*
 * Lays out items in equal cells whose positions come from the caller's place_ function. That
 * function is asked again on every pass with the current item count, so adding or taking an item
 * may move the others. The layout owns its items until takeAt hands one out.
 */
#include "app/mainwindow/even_grid_layout.h"

#include <QWidget>

#include <algorithm>

namespace kestrova {

EvenGridLayout::EvenGridLayout(QWidget* parent, Placement place)
    : QLayout(parent), place_(std::move(place)) {}

EvenGridLayout::~EvenGridLayout() {
    // Deletes the layout items, not the widgets they wrap, which belong to their parent widget.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void EvenGridLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* EvenGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* EvenGridLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

QSize EvenGridLayout::sizeHint() const {
    int rows = 0;
    int columns = 0;
    for (int k = 0; k < count(); ++k) {
        const Cell cell = place_(k, count());
        rows = std::max(rows, cell.row + 1);
        columns = std::max(columns, cell.column + 1);
    }
    // Five items reaching row 1 and column 2 give 720 by 480.
    return {columns * 240, rows * 240};
}

void EvenGridLayout::setGeometry(const QRect& rect) {
    // Must come first: contentsRect() below is derived from the rectangle stored here.
    QLayout::setGeometry(rect);
    const int n = count();
    int rows = 0;
    int columns = 0;
    for (int k = 0; k < n; ++k) {
        const Cell cell = place_(k, n);
        rows = std::max(rows, cell.row + 1);
        columns = std::max(columns, cell.column + 1);
    }
    // Without items both counts stay 0 and would divide by zero below.
    if (rows == 0 || columns == 0) {
        return;
    }
    const QRect room = contentsRect();
    const int gap = std::max(spacing(), 0);
    // A room 500 wide with 3 columns and a gap of 6 gives (500 - 12) / 3 = 162; the 2 pixels left
    // over stay free at the right.
    const int width = std::max((room.width() - gap * (columns - 1)) / columns, 0);
    const int height = std::max((room.height() - gap * (rows - 1)) / rows, 0);
    for (int k = 0; k < n; ++k) {
        const Cell cell = place_(k, n);
        items_[static_cast<std::size_t>(k)]->setGeometry(
            QRect(room.x() + cell.column * (width + gap), room.y() + cell.row * (height + gap),
                  width, height));
    }
}

} // namespace kestrova
