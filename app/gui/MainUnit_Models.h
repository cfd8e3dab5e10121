#pragma once

#include <cassert>
#include <utility>
#include <vector>

#include "app/core/BrowseUnit.h"
#include "app/gui/ListViewModel.h"

namespace app {

// The rows of one of the main window's lists: the browser's items as they were when the list
// was last filled, in the shown order.
template <typename Item>
class TItemListModel : public TListViewModel
{
public:
    using TListViewModel::TListViewModel;

    // Removes every row.
    void Clear()
    {
        if (m_items.empty()) {
            return;
        }
        beginResetModel();
        m_items.clear();
        endResetModel();
    }
    // Appends items as rows in one batch.
    void AppendRows(std::vector<Item> items)
    {
        if (items.empty()) {
            return;
        }
        const int first = static_cast<int>(m_items.size());
        beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
        m_items.insert(m_items.end(), std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
        endInsertRows();
    }
    const Item& ItemAt(int row) const
    {
        assert(row >= 0 && row < rowCount());
        return m_items[static_cast<std::size_t>(row)];
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_items.size());
    }

protected:
    std::string CellText(int row, int column) const override
    {
        return ItemAt(row).ColumnText(column);
    }

private:
    std::vector<Item> m_items;
};

// The disc list: number, label and the disc record's FileID (hidden).
class TDiscListModel final : public TItemListModel<TDiscItem>
{
public:
    // images, when given, must outlive the model; it draws the sort arrow.
    explicit TDiscListModel(const TImageList* images, QObject* parent = nullptr);
};

// The contents list (see TContentsColumn), each row with its item's picture.
class TContentsListModel final : public TItemListModel<TContentsItem>
{
public:
    // images, when given, must outlive the model; it draws the pictures and the sort arrow.
    explicit TContentsListModel(const TImageList* images, QObject* parent = nullptr);

protected:
    int Picture(int row) const override;
};

} // namespace app
