#include "app/gui/MainUnit_Models.h"

#include <cassert>
#include <utility>

#include "app/gui/ImageList.h"

namespace app {

TListViewModel::TListViewModel(std::vector<Column> columns, const TImageList* images,
                               QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_images(images)
{}

void TListViewModel::Clear()
{
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_pictures.clear();
    endResetModel();
}

void TListViewModel::AppendRows(std::vector<Row> rows, std::vector<int> pictures)
{
    assert(pictures.empty() || pictures.size() == rows.size());
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (Row& row : rows) {
        m_rows.push_back(std::move(row));
    }
    // Rows without pictures keep the vectors aligned with -1.
    m_pictures.resize(first, -1);
    if (pictures.empty()) {
        m_pictures.resize(m_rows.size(), -1);
    } else {
        m_pictures.insert(m_pictures.end(), pictures.begin(), pictures.end());
    }
    endInsertRows();
}

int TListViewModel::PictureAt(int row) const
{
    return m_pictures[static_cast<std::size_t>(row)];
}

void TListViewModel::SetSortArrow(int column)
{
    const int previous = m_sortArrowColumn;
    m_sortArrowColumn = column;
    if (previous >= 0) {
        emit headerDataChanged(Qt::Horizontal, previous, previous);
    }
    if (column >= 0) {
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

int TListViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TListViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return RowAt(index.row())[static_cast<std::size_t>(index.column())];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(index.column())].Alignment);
    }
    if (role == Qt::DecorationRole && index.column() == 0 && m_images != nullptr &&
        PictureAt(index.row()) >= 0) {
        return m_images->iconForIndex(PictureAt(index.row()));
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
        return column.Caption;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column.Alignment);
    }
    if (role == Qt::DecorationRole && section == m_sortArrowColumn && m_images != nullptr) {
        return m_images->iconForIndex(TImageList::kSortArrow);
    }
    return {};
}

} // namespace app
