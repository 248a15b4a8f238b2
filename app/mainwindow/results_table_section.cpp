/*
 * Shows one report table under a bold title, with an optional note beside the title. setColumns()
 * fixes the titles and which columns are numbers, and setRows() then fills the cells by that
 * stored description, so columns are set before the rows that belong to them. Text from the report
 * passes through OutsideText() before it is shown.
 */
#include "app/mainwindow/results_table_section.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainwindow/outside_text.h"

namespace kestrova {

ResultsTableSection::ResultsTableSection(const QString& title,
                                         const std::vector<TableColumn>& columns, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* heading = PlainLabel(this, title);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    note_ = PlainLabel(this);
    note_->setWordWrap(true);
    note_->hide();
    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    top->addWidget(note_, 1);
    layout->addLayout(top);
    table_ = new QTableWidget(0, 0, this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideNone);
    layout->addWidget(table_, 1);
    // Comes last, as it writes into table_, which was made without columns.
    setColumns(columns);
}

void ResultsTableSection::setColumns(const std::vector<TableColumn>& columns) {
    columns_ = columns;
    table_->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const TableColumn& column : columns) {
        titles << OutsideText(column.title);
    }
    table_->setHorizontalHeaderLabels(titles);
}

void ResultsTableSection::setRows(const std::vector<std::vector<std::string>>& rows) {
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::vector<std::string>& cells = rows[row];
        // Bounded by both sizes: cells past the last column are left out, and columns_[column]
        // below stays in range.
        for (std::size_t column = 0; column < cells.size() && column < columns_.size();
             ++column) {
            // Plain text in every cell: values from devices and scripts are never markup.
            auto* item = new QTableWidgetItem(OutsideText(cells[column]));
            if (columns_[column].number) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            // The table takes ownership of the item and deletes the one it replaces, so filling
            // again and again does not pile up items.
            table_->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    // Widths are measured once the new texts are in; with wrapping and eliding off, a cell shows
    // its whole text.
    table_->resizeColumnsToContents();
}

void ResultsTableSection::setNote(const QString& note) {
    // An empty note is hidden, so it takes no room in the title line.
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

} // namespace kestrova
