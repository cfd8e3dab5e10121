#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

namespace app {

class TImageList;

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

    // images, when given, must outlive the model; it draws the rows' pictures and the sort
    // arrow.
    explicit TListViewModel(std::vector<Column> columns, const TImageList* images = nullptr,
                            QObject* parent = nullptr);

    const std::vector<Column>& Columns() const { return m_columns; }

    // Removes every row.
    void Clear();
    // Appends rows in one batch, with pictures (image-list indexes shown before the first
    // column's text) empty for none or one per row. Requires: each row has a text for every
    // column.
    void AppendRows(std::vector<Row> rows, std::vector<int> pictures = {});
    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    // The image-list index of row's picture, -1 for none.
    int PictureAt(int row) const;
    // The header of column shows the sort arrow, every other header none.
    void SetSortArrow(int column);
    int SortArrowColumn() const { return m_sortArrowColumn; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<Column> m_columns;
    const TImageList* m_images;
    std::vector<Row> m_rows;
    std::vector<int> m_pictures;
    int m_sortArrowColumn = -1;
};

} // namespace app
