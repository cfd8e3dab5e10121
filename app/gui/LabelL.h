#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class QEvent;
class QMouseEvent;

namespace app {

// A label's font as the platform's font object holds it: typeface and style with a colour.
struct TLabelFont
{
    QFont Font;
    QColor Color;

    bool operator==(const TLabelFont&) const = default;
};

// A label that lights up while the mouse is on it: FontOnMouse while the pointer is over the
// label (on the active form only), FontDefault otherwise; the hand cursor; a click when the left
// button is pressed and released on it.
//
// The platform's mouse capture, by which the label saw the pointer leave, is kept as the
// label's own state (HoldsCapture) and Qt's leave event counts as a move outside: a real pointer
// grab would keep every click from the message box that a click on the label opens.
class TLabelL : public QLabel
{
    Q_OBJECT

public:
    // FontDefault the label's font, blue and underlined (and the current font); FontOnMouse the
    // same, aqua.
    explicit TLabelL(QWidget* parent = nullptr);

    const TLabelFont& FontDefault() const { return m_fontDefault; }
    // Also makes it the current font.
    void SetFontDefault(const TLabelFont& font);
    const TLabelFont& FontOnMouse() const { return m_fontOnMouse; }
    void SetFontOnMouse(const TLabelFont& font);
    // The font and colour the label is drawn with.
    TLabelFont CurrentFont() const;

    bool MouseInside() const { return m_mouseInside; }
    bool HoldsCapture() const { return m_capture; }

signals:
    void clicked();

protected:
    void SetCurrentFont(const TLabelFont& font);

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void MouseMoved(int x, int y);

    TLabelFont m_fontDefault;
    TLabelFont m_fontOnMouse;
    bool m_mouseInside = false;
    bool m_capture = false;
    bool m_pressed = false;
};

// The link fonts of the program's forms: FontDefault the label's current font (as its form set
// it) blue and underlined, FontOnMouse the same, black.
void UseFormLinkFonts(TLabelL& label);

} // namespace app
