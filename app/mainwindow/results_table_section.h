#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "report/shift_tables.h"

class QLabel;
class QTableWidget;

// One table of the Results window with its title: columns and rows as the report gives them
// (report/shift_tables.h), every cell plain text, each column as wide as its widest cell so a
// time or a serial number is never cut. A section of its own, so the window is put together
// from small pieces.
namespace kestrova {

class ResultsTableSection : public QWidget {
    Q_OBJECT

public:
    ResultsTableSection(const QString& title, const std::vector<TableColumn>& columns,
                        QWidget* parent = nullptr);

    void setColumns(const std::vector<TableColumn>& columns);
    void setRows(const std::vector<std::vector<std::string>>& rows);
    // A line under the title (how many there are in all, why the table is empty).
    void setNote(const QString& note);

    QTableWidget* table() const { return table_; }
    QLabel* note() const { return note_; }

private:
    std::vector<TableColumn> columns_;
    QLabel* note_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace kestrova
