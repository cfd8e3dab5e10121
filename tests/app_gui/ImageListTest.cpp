/*
 * Renders the icons of the picture list into images and judges them by their pixels. One test
 * walks the valid indexes, demanding a fixed size, enough visible pixels and no two alike; the
 * other probes the indexes just outside the range.
 */
#include "app/gui/ImageList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace app {
namespace {

// One fixed format with an alpha channel serves both the count of visible pixels and the
// comparison of whole images.
QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(TImageList::kSize, TImageList::kSize)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

TEST(ImageListTest, HoldsThirteenDistinctSixteenPixelPictures)
{
    const TImageList list;
    ASSERT_EQ(list.count(), TImageList::kCount);
    ASSERT_EQ(TImageList::kCount, 13);

    QImage pictures[TImageList::kCount];
    for (int i = 0; i < TImageList::kCount; ++i) {
        SCOPED_TRACE(i);
        const QIcon icon = list.iconForIndex(i);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        pictures[i] = pictureOf(icon);
        ASSERT_EQ(pictures[i].size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                opaque += qAlpha(pictures[i].pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        // More than 16 of the 256 pixels must be visible, so a blank picture or a single drawn row
        // fails.
        EXPECT_GT(opaque, 16) << "the picture is drawn";
    }
    // Every picture must be told apart from every other one.
    for (int i = 0; i < TImageList::kCount; ++i) {
        // Starting at i + 1 compares each pair once: 13 * 12 / 2 = 78 comparisons.
        for (int j = i + 1; j < TImageList::kCount; ++j) {
            EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
        }
    }
}

TEST(ImageListTest, IndexesOutsideTheListGiveNoPicture)
{
    const TImageList list;
    EXPECT_TRUE(list.iconForIndex(-1).isNull());
    EXPECT_TRUE(list.iconForIndex(TImageList::kCount).isNull());
    EXPECT_FALSE(list.iconForIndex(TImageList::kSortArrow).isNull());
}

} // namespace
} // namespace app
