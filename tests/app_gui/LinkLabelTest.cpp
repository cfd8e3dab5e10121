/*
 * Drives the two kinds of link label with hand-made mouse events and checks their fonts, mouse
 * capture, clicks and address calls. Events go straight to the widget through sendEvent, so the
 * effect of a move or press is complete when the helper returns. LinkLabelTest owns a form with
 * both labels and a second form that can take the activation away, because lighting a label
 * depends on its form being active. URLLabelCallTest adds an opener and an error box to the same
 * form, and both the opener and the test's callbacks write into one shared sequence, which proves
 * the order of a call.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/gui/LabelL.h"
#include "app/gui/URLLabel.h"
#include "platform/qt/HandlerGuard.h"
#include "tests/support_qt/RecordingOpenService.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

// Builds an expected label font. The font is taken by value, so underlining it leaves the caller's
// base font as it was, and Font(base, Qt::blue) means the base font, underlined, in blue.
app::TLabelFont Font(QFont font, const QColor& color)
{
    font.setUnderline(true);
    return {font, color};
}

// The coordinates are the label's own and may lie outside it, such as (-1, 2). Sending the event
// directly skips Qt's search for the widget under the pointer, so the label gets such a move just
// as it would while holding the capture.
void Move(QWidget& label, int x, int y)
{
    const QPointF point(x, y);
    QMouseEvent move(QEvent::MouseMove, point, label.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&label, &move);
}

void Button(QWidget& label, QEvent::Type type, int x, int y, Qt::MouseButton button)
{
    const QPointF point(x, y);
    // Qt's buttons argument is the state after the event: a press includes the button that went
    // down, while a release of the sole button leaves none.
    QMouseEvent event(type, point, label.mapToGlobal(point), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &event);
}

// A shown form with one link label of each kind, and a second form that can take the activation.
class LinkLabelTest : public testing::Test
{
protected:
    LinkLabelTest()
    {
        auto* layout = new QVBoxLayout(&m_form);
        // The form is the parent of both labels and deletes them, so the fixture keeps plain
        // pointers and frees nothing.
        m_label = new TLabelL(&m_form);
        m_label->setText("ITT");
        m_url = new TURLLabel(&m_form);
        // The caption differs from the address on purpose, so that a test can tell whether setting
        // the address changed the caption.
        m_url->setText("WEB: http://example.org");
        m_url->SetURLAddress("http://example.org");
        layout->addWidget(m_label);
        layout->addWidget(m_url);
        m_form.show();
        m_other.resize(100, 100);
        m_other.show();
    }

    // Activation is granted by the window system some time after the request, so this waits for
    // it. It returns false when the wait runs out, and callers assert on it because hover results
    // mean nothing without the right active window.
    bool Activate(QWidget& window)
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget m_form;
    QWidget m_other;
    TLabelL* m_label = nullptr;
    TURLLabel* m_url = nullptr;
};

TEST_F(LinkLabelTest, CreationGivesTheFontsAndTheHandCursor)
{
    const QFont base = m_form.font();
    EXPECT_EQ(m_label->FontDefault(), Font(base, Qt::blue));
    EXPECT_EQ(m_label->FontOnMouse(), Font(base, Qt::cyan));
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
    EXPECT_EQ(m_url->FontDefault(), Font(base, Qt::blue));
    EXPECT_EQ(m_url->FontOnMouse(), Font(base, Qt::green));
    EXPECT_EQ(m_url->CurrentFont(), m_url->FontDefault());
    // The cast gives both list elements the type TLabelL*, which the braced list needs in order to
    // have one element type.
    for (TLabelL* label : {m_label, static_cast<TLabelL*>(m_url)}) {
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(label->MouseInside());
        EXPECT_FALSE(label->HoldsCapture());
    }
    EXPECT_FALSE(m_url->AUTOChange());

    // Setting FontDefault makes it the current font; the form's fonts keep the label's own.
    m_label->SetFontDefault(Font(base, Qt::red));
    EXPECT_EQ(m_label->CurrentFont(), Font(base, Qt::red));
    QFont bold = base;
    bold.setBold(true);
    // The label's own font is made bold while the form's stays plain. Expecting the bold font
    // below therefore proves that UseFormLinkFonts starts from the label's font.
    m_url->setFont(bold);
    UseFormLinkFonts(*m_url);
    EXPECT_EQ(m_url->FontDefault(), Font(bold, Qt::blue));
    EXPECT_EQ(m_url->FontOnMouse(), Font(bold, Qt::black));
    EXPECT_EQ(m_url->CurrentFont(), Font(bold, Qt::blue));
}

TEST_F(LinkLabelTest, AutoChangeMakesTheAddressTheCaption)
{
    m_url->SetURLAddress("http://a.example");
    EXPECT_EQ(m_url->text(), "WEB: http://example.org");
    // Switching the flag on is followed by a new address, since the caption is taken over when
    // SetURLAddress runs.
    m_url->SetAUTOChange(true);
    m_url->SetURLAddress("http://b.example");
    EXPECT_EQ(m_url->text(), "http://b.example");
    EXPECT_EQ(m_url->URLAddress(), "http://b.example");
}

TEST_F(LinkLabelTest, TheMouseOnLightsTheLabelAndLeavingItRestoresItAndReleasesTheCapture)
{
    ASSERT_TRUE(Activate(m_form));
    const int w = m_label->width();
    const int h = m_label->height();
    struct Exit
    {
        const char* name;
        int x, y;
    };
    // Each point crosses a single edge, with the other coordinate kept at 2. For a label 50 wide
    // the right exit is x = 51, because x = 50 still counts as inside.
    const Exit kExits[] = {
        {"left", -1, 2}, {"above", 2, -1}, {"right", w + 1, 2}, {"below", 2, h + 1}};
    for (const Exit& exit : kExits) {
        SCOPED_TRACE(exit.name);
        Move(*m_label, 2, 2);
        EXPECT_EQ(m_label->CurrentFont(), m_label->FontOnMouse());
        EXPECT_TRUE(m_label->HoldsCapture());
        EXPECT_TRUE(m_label->MouseInside());
        // A second move inside must not undo the lighting or count as a new entry.
        Move(*m_label, 3, 3);
        EXPECT_EQ(m_label->CurrentFont(), m_label->FontOnMouse());
        // The edge itself still counts as inside.
        Move(*m_label, w, h);
        EXPECT_TRUE(m_label->MouseInside());
        Move(*m_label, exit.x, exit.y);
        EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
        EXPECT_FALSE(m_label->HoldsCapture());
        EXPECT_FALSE(m_label->MouseInside());
    }

    // Qt tells the pointer's leaving by a leave event.
    Move(*m_label, 2, 2);
    // The leave event carries no position, so the label has to drop its hover state without
    // comparing coordinates. The move before it lights the label again; otherwise the checks below
    // would pass trivially.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_label, &leave);
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
    EXPECT_FALSE(m_label->HoldsCapture());
    EXPECT_FALSE(m_label->MouseInside());
}

TEST_F(LinkLabelTest, PressingRestoresTheDefaultFontAndAReleaseOnTheLabelClicks)
{
    ASSERT_TRUE(Activate(m_form));
    QSignalSpy clicks(m_label, &TLabelL::clicked);
    Move(*m_label, 2, 2);
    ASSERT_EQ(m_label->CurrentFont(), m_label->FontOnMouse());
    Button(*m_label, QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
    // The press alone must not click; the signal waits for the release at a point on the label.
    EXPECT_EQ(clicks.count(), 0);
    Button(*m_label, QEvent::MouseButtonRelease, 2, 2, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);

    // Released off the label, or with another button: no click.
    Button(*m_label, QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    Button(*m_label, QEvent::MouseButtonRelease, -5, 2, Qt::LeftButton);
    Button(*m_label, QEvent::MouseButtonPress, 2, 2, Qt::RightButton);
    Button(*m_label, QEvent::MouseButtonRelease, 2, 2, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(LinkLabelTest, ALabelOnAnInactiveFormOrDisabledKeepsItsDefaultFont)
{
    // Both conditions are asserted, because the form could still be active and the default font
    // below would then fail for an unrelated reason.
    ASSERT_TRUE(Activate(m_other));
    ASSERT_FALSE(m_form.isActiveWindow());
    Move(*m_label, 2, 2);
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
    // The capture is taken even though the font stays: tracking the mouse does not depend on the
    // form being active, and lighting does. The move to (-1, -1) must then release it.
    EXPECT_TRUE(m_label->HoldsCapture());
    Move(*m_label, -1, -1);
    EXPECT_FALSE(m_label->HoldsCapture());
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());

    // With the form active again, being disabled is the one reason left for the label to keep its
    // default font.
    ASSERT_TRUE(Activate(m_form));
    m_label->setEnabled(false);
    Move(*m_label, 2, 2);
    EXPECT_EQ(m_label->CurrentFont(), m_label->FontDefault());
}

// Records the order of the events and the call, and the cursor during the call.
class SequenceOpener : public testsupport::RecordingOpenService
{
public:
    explicit SequenceOpener(std::vector<std::string>& sequence) : m_sequence(sequence) {}
    bool openAddress(const QString& address) override
    {
        m_sequence.push_back("open");
        // overrideCursor returns null when no override is set, so the pointer is tested before its
        // shape is read.
        const QCursor* cursor = QApplication::overrideCursor();
        WaitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        return RecordingOpenService::openAddress(address);
    }

    bool WaitCursor = false;

private:
    // Held by reference, so the vector has to outlive the opener.
    std::vector<std::string>& m_sequence;
};

// The URL label bound to an opener that records the sequence, with the general error box.
class URLLabelCallTest : public LinkLabelTest
{
protected:
    // The constructor body runs after the members below are built, so the opener and the guard
    // already exist when the label is given them.
    URLLabelCallTest() { m_url->SetOpener(m_opener, m_guard); }

    // The declaration order matters: the sequence comes before the opener that refers to it, and
    // the dialog service before the guard that is built on it.
    std::vector<std::string> m_sequence;
    SequenceOpener m_opener{m_sequence};
    testsupport::ScriptedDialogService m_dialogs;
    const platform::HandlerGuard m_guard{m_dialogs};
};

TEST_F(URLLabelCallTest, APressCallsBeforeOpensAndCallsAfterEachOnceAndNoClickFollows)
{
    m_url->OnBeforeCall = [&](QObject* sender) {
        EXPECT_EQ(sender, m_url);
        m_sequence.push_back("before");
    };
    m_url->OnAfterCall = [&](QObject* sender) {
        EXPECT_EQ(sender, m_url);
        m_sequence.push_back("after");
    };
    QSignalSpy clicks(m_url, &TLabelL::clicked);
    // The press runs the whole call before it returns. The release follows to show that it adds
    // neither a second call nor a click.
    Button(*m_url, QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    Button(*m_url, QEvent::MouseButtonRelease, 2, 2, Qt::LeftButton);
    EXPECT_EQ(m_sequence, (std::vector<std::string>{"before", "open", "after"}));
    EXPECT_EQ(m_opener.Addresses, QStringList{"http://example.org"});
    EXPECT_TRUE(m_opener.WaitCursor);
    // The wait cursor seen inside the opener must be gone again after the call.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(clicks.count(), 0);

    // The shell's answer is not looked at; CallURL answers true.
    m_opener.Result = false;
    m_sequence.clear();
    EXPECT_TRUE(m_url->CallURL());
    EXPECT_EQ(m_sequence, (std::vector<std::string>{"before", "open", "after"}));

    // The right button calls nothing.
    m_sequence.clear();
    Button(*m_url, QEvent::MouseButtonPress, 2, 2, Qt::RightButton);
    EXPECT_TRUE(m_sequence.empty());
}

TEST_F(URLLabelCallTest, AFailingEventIsShownByTheGeneralErrorBoxAndOpensNothing)
{
    // The exception leaves OnBeforeCall before anything is opened. Its text is what the box shows,
    // and the press returns normally instead of letting the exception reach the test.
    m_url->OnBeforeCall = [](QObject*) { throw std::runtime_error("nem megy"); };
    m_dialogs.expectBox("nem megy");
    Button(*m_url, QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    m_dialogs.verify();
    EXPECT_TRUE(m_opener.Addresses.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace app
