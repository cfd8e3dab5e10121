#pragma once

#include <QIcon>
#include <QList>

namespace app {

// The main window's image list, shared by both list views and the filter window's result
// list. The indexes are those FileIconIndex and the lists use.
class TImageList
{
public:
    static constexpr int kParentEntry = 0;
    static constexpr int kFolder = 1;
    static constexpr int kUnknownFile = 2;
    static constexpr int kFirstFileGroup = 3;
    static constexpr int kLastFileGroup = 11;
    static constexpr int kSortArrow = 12;
    static constexpr int kCount = 13;
    static constexpr int kSize = 16;

    // Draws the kCount pictures, each kSize by kSize. Requires: a QGuiApplication.
    TImageList();

    int count() const { return static_cast<int>(m_icons.size()); }
    const QList<QIcon>& icons() const { return m_icons; }

    // The picture of index; a null icon when index is not below kCount or is negative.
    QIcon iconForIndex(int index) const;

private:
    QList<QIcon> m_icons;
};

} // namespace app
