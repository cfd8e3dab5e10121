/*
 * Paints the program's list icons in code on a 16 by 16 grid. The constructor passes each function
 * of its table to drawIcon, which supplies a transparent image and an antialiasing painter, and
 * stores the results in table order, so a picture's place in the table is its index. Functions
 * that start with drawPage or drawFolder inherit the pen and brush left by it and must set what
 * their own shapes need.
 */
#include "app/gui/ImageList.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace app {
namespace {

const QColor kOutline(64, 64, 64);

void drawFolder(QPainter& p)
{
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // The one-wide pen is centred on its path, so an edge at 1.5 fills exactly the pixels from 1
    // to 2. At a whole number, antialiasing would spread it over two pixels.
    p.drawPolygon(
        QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8.5, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}));
}

// A sheet with a folded corner; the file pictures draw their sign on it.
void drawPage(QPainter& p)
{
    p.setPen(kOutline);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{2.5, 0.5}, {10.5, 0.5}, {13.5, 3.5}, {13.5, 15.5}, {2.5, 15.5}}));
    p.drawPolyline(QPolygonF({{10.5, 0.5}, {10.5, 3.5}, {13.5, 3.5}}));
}

void drawParentEntry(QPainter& p)
{
    drawFolder(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 140, 0));
    p.drawPolygon(QPolygonF({{8, 6}, {12, 10}, {10, 10}, {10, 13}, {6, 13}, {6, 10}, {4, 10}}));
}

void drawProgram(QPainter& p)
{
    drawPage(p);
    p.setPen(kOutline);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 6.5, 7, 6));
    // The frame's pen covers 4 to 5 across and 6 to 7 down, so the bar starting at 5 and 7 lies
    // just inside its top left corner.
    p.fillRect(QRectF(5, 7, 6.5, 2), QColor(0, 0, 160));
}

void drawLibrary(QPainter& p)
{
    drawPage(p);
    // Without a pen, shapes at whole coordinates fill whole pixels with no blurred edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(130, 0, 160));
    p.drawRect(QRectF(4, 6, 3, 3));
    p.drawRect(QRectF(8, 10, 3, 3));
    p.setBrush(QColor(230, 120, 0));
    p.drawRect(QRectF(8, 6, 3, 3));
    p.drawRect(QRectF(4, 10, 3, 3));
}

void drawPicture(QPainter& p)
{
    drawPage(p);
    p.fillRect(QRectF(3, 5, 10, 9), QColor(120, 190, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 0));
    p.drawEllipse(QRectF(9, 6, 3, 3));
    p.setBrush(QColor(30, 150, 30));
    p.drawPolygon(QPolygonF({{3, 14}, {7, 8}, {11, 14}}));
}

void drawDocument(QPainter& p)
{
    drawPage(p);
    p.setPen(QColor(0, 0, 0));
    // Five lines, at y 5, 7, 9, 11 and 13; the last ends at 8 instead of 11, like the end of a
    // paragraph.
    for (int y = 5; y <= 13; y += 2) {
        p.drawLine(4, y, y == 13 ? 8 : 11, y);
    }
}

void drawHelp(QPainter& p)
{
    drawPage(p);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 6, 8, 8));
    // A white cross through the ring's centre (8, 10) cuts it into four arcs; the gaps blend into
    // the white page.
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(8, 6), QPointF(8, 14));
    p.drawLine(QPointF(4, 10), QPointF(12, 10));
}

void drawArchive(QPainter& p)
{
    p.setPen(QColor(90, 50, 10));
    p.setBrush(QColor(190, 130, 60));
    p.drawRect(QRectF(1.5, 3.5, 13, 11));
    p.fillRect(QRectF(7, 4, 2, 10), QColor(60, 60, 60));
    // Five teeth, each 4 wide from 6 to 10, centred on the 2 wide strip from 7 to 9.
    for (int y = 5; y <= 13; y += 2) {
        p.fillRect(QRectF(6, y, 4, 1), QColor(220, 220, 220));
    }
}

void drawWebPage(QPainter& p)
{
    drawPage(p);
    p.setPen(QColor(0, 70, 160));
    p.setBrush(QColor(70, 140, 230));
    p.drawEllipse(QRectF(3.5, 5.5, 9, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(6, 5.5, 4, 9));
    p.drawLine(QPointF(3.5, 10), QPointF(12.5, 10));
}

void drawVideo(QPainter& p)
{
    p.fillRect(QRectF(2, 1, 12, 14), QColor(30, 30, 30));
    p.fillRect(QRectF(5, 3, 6, 4), QColor(120, 170, 220));
    p.fillRect(QRectF(5, 9, 6, 4), QColor(120, 170, 220));
    // Four holes on each side, at y 2, 5, 8 and 11.
    for (int y = 2; y <= 13; y += 3) {
        p.fillRect(QRectF(3, y, 1, 1), Qt::white);
        p.fillRect(QRectF(12, y, 1, 1), Qt::white);
    }
}

void drawSound(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawEllipse(QRectF(2, 10, 5, 4));
    p.drawEllipse(QRectF(9, 8, 5, 4));
    p.drawRect(QRectF(6, 2, 1.5, 10));
    p.drawRect(QRectF(12.5, 0, 1.5, 10));
    p.drawPolygon(QPolygonF({{6, 2}, {14, 0}, {14, 3}, {6, 5}}));
}

void drawSortArrow(QPainter& p)
{
    p.setPen(QColor(100, 100, 100));
    p.setBrush(QColor(160, 160, 160));
    p.drawPolygon(QPolygonF({{8, 4.5}, {12.5, 11.5}, {3.5, 11.5}}));
}

using Draw = void (*)(QPainter&);

QIcon drawIcon(Draw draw)
{
    QImage image(TImageList::kSize, TImageList::kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read for the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// The table must stay in step with the index constants: drawProgram is at 3 (kFirstFileGroup),
// drawSound at 11 (kLastFileGroup) and drawSortArrow at 12. With fewer entries than kCount the
// rest would be null pointers, which drawIcon would call.
TImageList::TImageList()
{
    // In index order: parent entry, folder, unknown file, the file groups, sort arrow.
    const Draw kPictures[kCount] = {drawParentEntry, drawFolder,  drawPage,     drawProgram,
                                    drawLibrary,     drawPicture, drawDocument, drawHelp,
                                    drawArchive,     drawWebPage, drawVideo,    drawSound,
                                    drawSortArrow};
    m_icons.reserve(kCount);
    for (const Draw draw : kPictures) {
        m_icons.append(drawIcon(draw));
    }
}

QIcon TImageList::iconForIndex(int index) const
{
    if (index < 0 || index >= count()) {
        return {};
    }
    return m_icons[index];
}

} // namespace app
