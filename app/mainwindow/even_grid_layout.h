#pragma once

#include <QLayout>

#include <functional>
#include <vector>

// A grid in which every cell is the same size, whatever its widget holds or hints: the
// station's tiles share the room evenly, and a tile whose question opens stays as large as
// its neighbours. Where each item goes is the caller's rule (`place`).
namespace kestrova {

class EvenGridLayout : public QLayout {
public:
    struct Cell {
        int row = 0;
        int column = 0;
    };
    // The cell of item `index` of `count`.
    using Placement = std::function<Cell(int index, int count)>;

    explicit EvenGridLayout(QWidget* parent, Placement place);
    ~EvenGridLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

private:
    Placement place_;
    std::vector<QLayoutItem*> items_;
};

} // namespace kestrova
