#pragma once

#include <span>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

class QTableView;

namespace app {

class TImageList;

// The rows of a report-style list view: fixed columns with their headers, widths and
// alignments, the sort arrow on one header, and each cell's text formatted from the row's
// record when the view asks for it. Subclasses hold the rows in the shown order.
class TListViewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        // UTF-8.
        const char* Caption;
        // 0 for a shown column that fills the remaining width.
        int Width = 0;
        Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // Hidden columns carry values (record ids, kinds) for the commands only.
        bool Hidden = false;
    };
    using Row = std::vector<QString>;

    // columns and images (when given) must outlive the model; images draws the rows' pictures
    // and the sort arrow.
    TListViewModel(std::span<const Column> columns, const TImageList* images, QObject* parent);

    std::span<const Column> Columns() const { return m_columns; }
    // The shown texts of row, one per column.
    Row RowAt(int row) const;
    // The header of column shows the sort arrow, every other header none (-1: no header).
    void SetSortArrow(int column);
    int SortArrowColumn() const { return m_sortArrowColumn; }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    // The text of a cell. Requires: row < rowCount(), column < columnCount().
    virtual std::string CellText(int row, int column) const = 0;
    // The image-list index of the picture shown before row's first text, -1 for none.
    virtual int Picture(int row) const;

private:
    std::span<const Column> m_columns;
    const TImageList* m_images;
    int m_sortArrowColumn = -1;
};

// Shows model in view as a report: no highlighted headers, rows one line high, hidden columns
// hidden, fixed widths, a shown column of width 0 filling the remaining width.
void SetUpListView(QTableView& view, TListViewModel& model);

} // namespace app
