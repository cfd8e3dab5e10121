/*
 * Tests how MessagePump limits event processing to once per interval and how it carries a cancel
 * request. The fixture gives the pump a clock that moves only when a test changes m_now, so no
 * test has to wait for an interval to pass. Calls queued with post() run only when the pump really
 * processes, which makes their counters the proof of it.
 */
#include "platform/qt/MessagePump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

namespace platform {
namespace {

using namespace std::chrono_literals;

class MessagePumpTest : public testing::Test
{
protected:
    // Queues a call that runs only when the pump processes events.
    void post(std::function<void()> call)
    {
        QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
    }
    // A test can end with a call still queued whose lambda refers to a local that is gone by now,
    // so it must never run.
    void TearDown() override { QCoreApplication::removePostedEvents(&m_context); }

    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    MessagePump m_pump{[this] { return m_now; }};
    QObject m_context;
};

TEST_F(MessagePumpTest, ProcessesAtMostOncePerInterval)
{
    int runs = 0;
    post([&] { ++runs; });
    m_pump.processMessages();
    EXPECT_EQ(runs, 1) << "the first call processes";
    EXPECT_TRUE(m_pump.processedLastCall());

    post([&] { ++runs; });
    // One millisecond short of the interval nothing runs; the 1ms added below reaches it exactly,
    // and that is enough.
    m_now += MessagePump::kInterval - 1ms;
    m_pump.processMessages();
    EXPECT_EQ(runs, 1) << "too early: nothing processed";
    EXPECT_FALSE(m_pump.processedLastCall());

    m_now += 1ms;
    m_pump.processMessages();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(m_pump.processedLastCall());

    post([&] { ++runs; });
    m_pump.processNonInputMessages();
    EXPECT_EQ(runs, 2) << "the interval counts from the last processing";
    EXPECT_FALSE(m_pump.processedLastCall());
}

// The default clock runs with the steady clock, behind it by at most a few timer ticks.
TEST(MessagePumpClock, TheCoarseClockFollowsTheSteadyClock)
{
    auto previous = MessagePump::coarseNow();
    for (int i = 0; i < 200; ++i) {
        // The two steady readings bracket the coarse one: it may not be later than the second, and
        // must be less than 50ms behind the first.
        const auto before = std::chrono::steady_clock::now();
        const auto coarse = MessagePump::coarseNow();
        const auto after = std::chrono::steady_clock::now();
        EXPECT_LE(coarse, after);
        EXPECT_GT(coarse, before - 50ms);
        EXPECT_GE(coarse, previous);
        previous = coarse;
    }
}

// Leaving user input queued, the pump still runs everything else, on the same interval.
TEST_F(MessagePumpTest, WithoutUserInputOtherEventsStillRun)
{
    int runs = 0;
    post([&] { ++runs; });
    m_pump.processNonInputMessages();
    EXPECT_EQ(runs, 1);
    post([&] { ++runs; });
    m_pump.processNonInputMessages();
    EXPECT_EQ(runs, 1) << "too early: nothing processed";
    m_now += MessagePump::kInterval;
    m_pump.processMessages();
    EXPECT_EQ(runs, 2);
}

TEST_F(MessagePumpTest, CancelSetByAHandlerIsSeenAfterThePump)
{
    EXPECT_FALSE(m_pump.processMessages());
    post([&] { m_pump.requestCancel(); });
    // The call above used up the first processing, so the clock must advance before the queued
    // request can run.
    m_now += MessagePump::kInterval;
    EXPECT_TRUE(m_pump.processMessages());
    EXPECT_TRUE(m_pump.cancelRequested());
    // The clock has not moved, so this call processes nothing and still answers the flag.
    EXPECT_TRUE(m_pump.processMessages()) << "the flag stays until reset";
    m_pump.resetCancel();
    EXPECT_FALSE(m_pump.processMessages());
}

} // namespace
} // namespace platform
