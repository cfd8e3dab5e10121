/*
 * Gives a label the look and click of a link. Mouse moves and the leave event both end in
 * MouseMoved, which switches between the two fonts by way of the flags m_capture and
 * m_mouseInside; press and release form a separate path that ends in clicked(). The current font
 * lives in the widget's own font and palette.
 */
#include "app/gui/LabelL.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>

namespace app {
namespace {

TLabelFont Underlined(QFont font, const QColor& color)
{
    font.setUnderline(true);
    return {font, color};
}

} // namespace

TLabelL::TLabelL(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt reports moves just while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    m_fontOnMouse = Underlined(font(), Qt::cyan);
    SetFontDefault(Underlined(font(), Qt::blue));
}

void TLabelL::SetFontDefault(const TLabelFont& font)
{
    m_fontDefault = font;
    SetCurrentFont(font);
}

void TLabelL::SetFontOnMouse(const TLabelFont& font)
{
    m_fontOnMouse = font;
}

TLabelFont TLabelL::CurrentFont() const
{
    return {font(), palette().color(QPalette::WindowText)};
}

void TLabelL::SetCurrentFont(const TLabelFont& font)
{
    setFont(font.Font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, font.Color);
    setPalette(colours);
}

void TLabelL::MouseMoved(int x, int y)
{
    if (!m_capture) {
        // Set by the first move even when the window is inactive; the font then stays as it is
        // until the pointer has left and come back.
        m_capture = true;
        if (isEnabled() && isVisible() && window()->isActiveWindow()) {
            SetCurrentFont(m_fontOnMouse);
        }
    }
    const bool outside = x < 0 || y < 0 || x > width() || y > height();
    if (m_capture && outside && m_mouseInside) {
        m_mouseInside = false;
        SetCurrentFont(m_fontDefault);
        m_capture = false;
    }
    if (m_capture && !outside && !m_mouseInside) {
        m_mouseInside = true;
    }
}

void TLabelL::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    MouseMoved(point.x(), point.y());
    QLabel::mouseMoveEvent(event);
}

void TLabelL::leaveEvent(QEvent* event)
{
    // The move that a captured label saw outside its edge.
    if (m_capture) {
        // A point outside stands for the exit: if the pointer had been inside, it restores the
        // default font and drops both flags, ready for the next entry.
        MouseMoved(-1, -1);
    }
    QLabel::leaveEvent(event);
}

void TLabelL::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetCurrentFont(m_fontDefault);
        m_pressed = true;
    }
    QLabel::mousePressEvent(event);
}

void TLabelL::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, with m_pressed already cleared, because a receiver may run a modal dialog
    // before it returns.
    if (click) {
        emit clicked();
    }
}

void UseFormLinkFonts(TLabelL& label)
{
    // The label's own font, as its form gives it.
    label.SetFontOnMouse(Underlined(label.font(), Qt::black));
    label.SetFontDefault(Underlined(label.font(), Qt::blue));
}

} // namespace app
