/*
 * Serves a table of texts to Qt's views without holding the rows: data() asks the subclass for a
 * cell through CellText and for a picture through Picture, while captions, alignments and widths
 * come from the column descriptions. The pictures and the sort arrow need an image list and are
 * left out without one. SetUpListView attaches a model to a view and applies the column
 * descriptions to it.
 */
#include "app/gui/ListViewModel.h"

#include <QHeaderView>
#include <QTableView>

#include "app/gui/ImageList.h"

namespace app {

TListViewModel::TListViewModel(std::span<const Column> columns, const TImageList* images,
                               QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns), m_images(images)
{}

TListViewModel::Row TListViewModel::RowAt(int row) const
{
    Row texts;
    texts.reserve(m_columns.size());
    for (int column = 0; column < columnCount(); ++column) {
        texts.push_back(QString::fromStdString(CellText(row, column)));
    }
    return texts;
}

void TListViewModel::SetSortArrow(int column)
{
    // Both headers have to be repainted, the one losing the arrow and the one gaining it; -1
    // stands for no column and sends no signal.
    const int previous = m_sortArrowColumn;
    m_sortArrowColumn = column;
    if (previous >= 0) {
        emit headerDataChanged(Qt::Horizontal, previous, previous);
    }
    if (column >= 0) {
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

int TListViewModel::columnCount(const QModelIndex& parent) const
{
    // A table model has no children, so a valid parent must report 0 columns.
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

int TListViewModel::Picture(int) const
{
    return -1;
}

QVariant TListViewModel::data(const QModelIndex& index, int role) const
{
    // Qt may ask with an index from before the rows changed, and CellText requires a row and
    // column within range.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(CellText(index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(index.column())].Alignment);
    }
    if (role == Qt::DecorationRole && index.column() == 0 && m_images != nullptr) {
        const int picture = Picture(index.row());
        if (picture >= 0) {
            return m_images->iconForIndex(picture);
        }
    }
    return {};
}

QVariant TListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(column.Caption);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column.Alignment);
    }
    if (role == Qt::DecorationRole && section == m_sortArrowColumn && m_images != nullptr) {
        return m_images->iconForIndex(TImageList::kSortArrow);
    }
    return {};
}

void SetUpListView(QTableView& view, TListViewModel& model)
{
    // The model comes first: the header has no sections to hide, stretch or size until it is set.
    view.setModel(&model);
    QHeaderView& header = *view.horizontalHeader();
    header.setHighlightSections(false);
    header.setStretchLastSection(false);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    const std::span<const TListViewModel::Column> columns = model.Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const TListViewModel::Column& column = columns[static_cast<std::size_t>(i)];
        // Hidden is tested before Width, so a hidden column of width 0 is not stretched.
        if (column.Hidden) {
            view.setColumnHidden(i, true);
        } else if (column.Width == 0) {
            header.setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            view.setColumnWidth(i, column.Width);
        }
    }
}

} // namespace app
