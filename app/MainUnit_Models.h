#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

namespace app {

// The rows of a report-style list view (the disc list, the contents list): fixed columns with
// their headers and alignments, rows of display texts in the shown order.
class TListViewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString Caption;
        int Width = 0;
        Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // Hidden columns carry values (record ids) for the commands only.
        bool Hidden = false;
    };
    using Row = std::vector<QString>;

    explicit TListViewModel(std::vector<Column> columns, QObject* parent = nullptr);

    const std::vector<Column>& Columns() const { return m_columns; }

    // Removes every row.
    void Clear();
    // Appends rows in one batch. Requires: each row has a text for every column.
    void AppendRows(std::vector<Row> rows);
    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

} // namespace app
