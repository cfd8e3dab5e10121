/*
 * Binds the main window's two lists to their column tables; TItemListModel holds the rows and
 * answers for the cell texts.
 */
#include "app/gui/MainUnit_Models.h"

namespace app {
namespace {

// The position here is the column number handed to ColumnText, and the cover printing reads cells
// 0 and 1 as number and label, so the order cannot change alone.
const TListViewModel::Column kDiscColumns[kDiscColumnCount] = {
    {"CD sorsz.", 65},
    {"Címke", 133},
    {"#", 0, Qt::AlignLeft | Qt::AlignVCenter, true},
};

const TListViewModel::Column kContentsColumns[kContentsColumnCount] = {
    {"Név", 0},
    {"Méret", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"Kategória", 100},
    {"Módosítva", 120},
    {"#", 0, Qt::AlignLeft | Qt::AlignVCenter, true},
    {"#TYPE", 0, Qt::AlignLeft | Qt::AlignVCenter, true},
};

} // namespace

TDiscListModel::TDiscListModel(const TImageList* images, QObject* parent)
    : TItemListModel(kDiscColumns, images, parent)
{}

TContentsListModel::TContentsListModel(const TImageList* images, QObject* parent)
    : TItemListModel(kContentsColumns, images, parent)
{}

int TContentsListModel::Picture(int row) const
{
    return ItemAt(row).Picture;
}

} // namespace app
