/*
 * Feeds a Qt table view from rows of ready-made texts held in memory. Rows are only added at the
 * end or dropped all together, and both changes are announced through the begin and end calls, so
 * attached views follow without being told separately.
 */
#include "app/MainUnit_Models.h"

#include <utility>

namespace app {

TListViewModel::TListViewModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{}

void TListViewModel::Clear()
{
    if (m_rows.empty()) {
        return;
    }
    // A reset discards the views' selection and current row, so an already empty model returns
    // above without one.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TListViewModel::AppendRows(std::vector<Row> rows)
{
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    // Qt wants the last new row, not the count: 3 rows held and 2 added give 3 to 4. An empty
    // batch would give a last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (Row& row : rows) {
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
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
    return {};
}

} // namespace app
