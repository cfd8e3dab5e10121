/*
 * Shows that a handler run through HandlerGuard does not let its exception escape: the failure
 * becomes one error box and run() answers false. The fixture gives the guard a scripted dialog
 * service, so an expected box is announced with expectBox() before the handler runs and is read
 * back from boxes() afterwards. The first test calls run() directly; the others go through
 * connectGuarded() and real Qt signals.
 */
#include "platform/qt/HandlerGuard.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/Exceptions.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace platform {
namespace {

class Form : public QObject
{
public:
    void Button1Click()
    {
        // Counted before the throw, so clicks tells how often the handler was entered although it
        // fails each time.
        ++clicks;
        throw EFOpenError::ForFile("/tmp/Vortil.VRT");
    }
    void Toggled(bool checked) { lastChecked = checked; }

    int clicks = 0;
    bool lastChecked = false;
};

class HandlerGuardTest : public testing::Test
{
protected:
    void SetUp() override { setApplicationTitle("Vortil Lemezkatalógus"); }
    void TearDown() override { setApplicationTitle({}); }

    testsupport::ScriptedDialogService m_dialogs;
    // Declared after m_dialogs because its initializer uses that member; it is also destroyed
    // before it.
    HandlerGuard m_guard{m_dialogs};
};

TEST_F(HandlerGuardTest, FailureShowsOneErrorBoxWithItsOwnText)
{
    struct Case
    {
        const char* name;
        std::function<void()> handler;
        QString text;
    };
    const Case kCases[] = {
        {"platform exception", [] { throw EConvertError("'x' is not a valid integer value"); },
         "'x' is not a valid integer value"},
        {"standard exception", [] { throw std::runtime_error("Hibás adat"); }, "Hibás adat"},
        {"anything else", [] { throw 42; }, "Unknown exception"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_dialogs.expectBox(c.text);
        EXPECT_FALSE(m_guard.run(c.handler));
        m_dialogs.verify();
        ASSERT_FALSE(m_dialogs.boxes().empty());
        const MessageBoxRequest& box = m_dialogs.boxes().back();
        EXPECT_EQ(box.icon, MsgIcon::Error);
        EXPECT_EQ(box.caption, "Vortil Lemezkatalógus");
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, MsgButtons::mbOK);
    }
    // boxes() grows across the cases and verify() does not empty it: three cases leave three
    // boxes, and back() was the newest each time.
    EXPECT_EQ(m_dialogs.boxes().size(), std::size(kCases));

    bool ran = false;
    EXPECT_TRUE(m_guard.run([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(m_dialogs.boxes().size(), std::size(kCases)) << "no box after success";
}

TEST_F(HandlerGuardTest, EventLoopGoesOnAfterAFailingHandler)
{
    Form form;
    QPushButton button;
    connectGuarded(m_guard, &button, &QPushButton::clicked, &form, &Form::Button1Click);
    m_dialogs.expectBox("Cannot open file /tmp/Vortil.VRT")
        .expectBox("Cannot open file /tmp/Vortil.VRT");

    QEventLoop loop;
    bool reachedEnd = false;
    // Queued calls run only inside loop.exec(). The quit is queued last, so reachedEnd shows that
    // the loop survived both failing clicks.
    QTimer::singleShot(0, &button, &QPushButton::click);
    QTimer::singleShot(0, &button, &QPushButton::click);
    QTimer::singleShot(0, &loop, [&] {
        reachedEnd = true;
        loop.quit();
    });
    loop.exec();

    EXPECT_TRUE(reachedEnd);
    EXPECT_EQ(form.clicks, 2);
    EXPECT_EQ(m_dialogs.boxes().size(), 2u);
}

TEST_F(HandlerGuardTest, HandlersTakeTheSignalsArgumentsOrNone)
{
    auto form = std::make_unique<Form>();
    QAction action;
    action.setCheckable(true);
    connectGuarded(m_guard, &action, &QAction::toggled, form.get(), &Form::Toggled);
    connectGuarded(m_guard, &action, &QAction::triggered, form.get(), &Form::Button1Click);
    m_dialogs.expectBox("Cannot open file");
    // One trigger checks the action, so toggled(true) reaches Toggled with its argument and
    // triggered reaches Button1Click, which takes none.
    action.trigger();
    EXPECT_TRUE(form->lastChecked);
    EXPECT_EQ(form->clicks, 1);

    // A second trigger must not touch the deleted form.
    form.reset();
    action.trigger();
    EXPECT_EQ(m_dialogs.boxes().size(), 1u) << "the connections end with the receiver";
}

} // namespace
} // namespace platform
