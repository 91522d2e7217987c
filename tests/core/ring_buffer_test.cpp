#include "core/base/ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>
#include <tuple>
#include <vector>

namespace nivora {
namespace {

enum : int { RECORDER, DISPLAY };

struct TestRing {
    explicit TestRing(int items, int stride = 1, int channels = 1) {
        storage.resize(std::size_t(round_up_to_power_of_2(items)) * stride * channels);
        ring.attach(storage, items, stride, channels);
    }
    std::vector<int> storage;
    Ring<int> ring{"test", {{RECORDER, "recorder"}, {DISPLAY, "display"}}};
};

constexpr auto NEVER = [] { return false; };

TEST(RingBuffer, RunsCoverAStretchInOneOrTwoPiecesAcrossTheEnd) {
    // size 8: (from, count) -> the runs (index, n, length)
    using Run = std::tuple<int, int, int>;
    const struct {
        Ring<int>::Position from;
        int count;
        std::vector<Run> runs;
    } cases[] = {
        {0, 8, {{0, 0, 8}}},
        {3, 4, {{3, 0, 4}}},
        {6, 5, {{6, 0, 2}, {0, 2, 3}}},
        {13, 3, {{5, 0, 3}}},
        {15, 8, {{7, 0, 1}, {0, 1, 7}}},
        {4, 0, {}},
        {1 << 30, 2, {{0, 0, 2}}},
        {(1LL << 33) + 7, 2, {{7, 0, 1}, {0, 1, 1}}},
    };
    TestRing t(8);
    for (const auto& c : cases) {
        std::vector<Run> runs;
        t.ring.for_each_run(c.from, c.count,
                            [&](int index, int n, int length) { runs.emplace_back(index, n, length); });
        EXPECT_EQ(runs, c.runs) << c.from << " " << c.count;
    }
}

TEST(RingBuffer, ItemsOfEachChannelLieSideBySideAndWrapWithTheirPosition) {
    TestRing t(4, 3, 2); // four items of three elements, two channels
    EXPECT_EQ(t.ring.size(), 4);
    EXPECT_EQ(t.ring.item(5, 0).data(), t.storage.data() + 3);
    EXPECT_EQ(t.ring.item(5, 1).data(), t.storage.data() + 12 + 3);
    EXPECT_EQ(t.ring.item(7, 1).size(), 3U);
    EXPECT_EQ(t.ring.channel(1).data(), t.storage.data() + 12);
    EXPECT_EQ(t.ring.channel(1).size(), 12U);
    TestRing odd(5); // sizes round up to a power of two
    EXPECT_EQ(odd.ring.size(), 8);
}

TEST(RingBuffer, AReaderIsNamedByItsIdAndItsHandleMovesOnlyItsOwnPlace) {
    TestRing t(8);
    t.ring.publish(5);
    const auto display = t.ring.reader(DISPLAY);
    display.advance(3);
    EXPECT_STREQ(display.name(), "display");
    EXPECT_STREQ(t.ring.reader_name(RECORDER), "recorder");
    EXPECT_EQ(display.waiting(), 2);
    EXPECT_EQ(t.ring.position(RECORDER), 0);
}

TEST(RingBuffer, OnlyReadersThatHoldTheWriterLimitItsRoom) {
    // Written, the recorder's and the display's positions, their roles -> room, drained
    const struct {
        int written, recorder, display;
        ReaderRole recorder_role, display_role;
        int room;
        bool drained;
    } cases[] = {
        {0, 0, 0, ReaderRole::HOLDS, ReaderRole::PEEKS, 8, true},
        {5, 2, 0, ReaderRole::HOLDS, ReaderRole::PEEKS, 5, false},
        {8, 0, 0, ReaderRole::HOLDS, ReaderRole::PEEKS, 0, false}, // full: every item is waited for
        {8, 8, 0, ReaderRole::HOLDS, ReaderRole::PEEKS, 8, true},  // the display is lapped, not waited for
        {30, 25, 29, ReaderRole::HOLDS, ReaderRole::HOLDS, 3, false},
        {30, 25, 22, ReaderRole::HOLDS, ReaderRole::HOLDS, 0, false},
        {30, 0, 0, ReaderRole::OFF, ReaderRole::PEEKS, 8, true}, // live input: nobody holds the writer
    };
    for (const auto& c : cases) {
        TestRing t(8);
        t.ring.set_role(RECORDER, c.recorder_role);
        t.ring.set_role(DISPLAY, c.display_role);
        t.ring.publish(c.written);
        t.ring.move_to(RECORDER, c.recorder);
        t.ring.move_to(DISPLAY, c.display);
        EXPECT_EQ(t.ring.room(), c.room) << c.written << " " << c.recorder << " " << c.display;
        EXPECT_EQ(t.ring.drained(), c.drained) << c.written << " " << c.recorder << " " << c.display;
    }
}

TEST(RingBuffer, AHoldingReaderMayKeepTheWriterNearerThanARing) {
    // The recorder lets the writer run 3 ahead of it, the display a whole ring of 8.
    // Written, the recorder's and the display's positions -> room
    const struct {
        int written, recorder, display, room;
    } cases[] = {
        {5, 4, 0, 2}, {5, 5, 0, 3}, {5, 5, 1, 3}, {10, 9, 2, 0}, {10, 9, 9, 2}, {10, 10, 4, 2},
    };
    for (const auto& c : cases) {
        TestRing t(8);
        t.ring.set_role(RECORDER, ReaderRole::HOLDS);
        t.ring.set_role(DISPLAY, ReaderRole::HOLDS);
        t.ring.hold_within(RECORDER, 3);
        t.ring.publish(c.written);
        t.ring.move_to(RECORDER, c.recorder);
        t.ring.move_to(DISPLAY, c.display);
        EXPECT_EQ(t.ring.room(), c.room) << c.written << " " << c.recorder << " " << c.display;
    }
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.hold_within(RECORDER, 20); // no further than a ring
    EXPECT_EQ(t.ring.room(), 8);
    t.ring.hold_within(RECORDER, 3);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS); // a new run lets it go a ring ahead again
    EXPECT_EQ(t.ring.room(), 8);
}

TEST(RingBuffer, AWriterHeldByTwoReadersIsWokenOnceBothHaveMadeItsRoom) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.set_role(DISPLAY, ReaderRole::HOLDS);
    t.ring.hold_within(RECORDER, 3);
    t.ring.publish(5);
    t.ring.move_to(RECORDER, 4); // room 2: the recorder lets it write up to 7, the display up to 8
    std::atomic<bool> written{false};
    std::thread writer([&] {
        EXPECT_TRUE(t.ring.await_room(3, NEVER));
        EXPECT_GE(t.ring.position(RECORDER), 5);
        EXPECT_GE(t.ring.position(DISPLAY), 1);
        t.ring.publish(3);
        written = true;
    });
    t.ring.advance(DISPLAY, 4); // enough for the display, not for the recorder
    EXPECT_EQ(t.ring.room(), 2);
    t.ring.advance(RECORDER, 1);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(t.ring.written(), 8);
}

TEST(RingBuffer, APeekingReaderKnowsWhenItHasBeenLapped) {
    TestRing t(8);
    t.ring.set_role(DISPLAY, ReaderRole::PEEKS);
    t.ring.publish(8);
    EXPECT_FALSE(t.ring.lapped(DISPLAY));
    t.ring.publish(1);
    EXPECT_TRUE(t.ring.lapped(DISPLAY)); // item 0 now holds item 8
    t.ring.move_to(DISPLAY, 1);
    EXPECT_FALSE(t.ring.lapped(DISPLAY));

    // A copy of item 3 is good while the writer has begun no more than the ring's size past it.
    EXPECT_FALSE(t.ring.overtaken(3));
    t.ring.begin(2); // items 9 and 10
    EXPECT_FALSE(t.ring.overtaken(3));
    t.ring.begin(1); // item 11 lies where item 3 was
    EXPECT_TRUE(t.ring.overtaken(3));
    t.ring.publish(3);
    EXPECT_TRUE(t.ring.overtaken(3));
    EXPECT_FALSE(t.ring.overtaken(4));
}

TEST(RingBuffer, APublishAcrossTheEndWakesAReaderWhoseMarkItReachesAndNoOther) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.set_role(DISPLAY, ReaderRole::PEEKS);
    t.ring.publish(6);
    t.ring.move_to(RECORDER, 6);
    t.ring.move_to(DISPLAY, 6);
    std::atomic<int> woken{0};
    std::thread recorder([&] { // wants four items: up to 10, across the end
        EXPECT_TRUE(t.ring.await_data(RECORDER, 4, NEVER));
        EXPECT_GE(t.ring.written(), 10);
        woken |= 1;
    });
    std::thread display([&] { // wants six
        EXPECT_TRUE(t.ring.await_data(DISPLAY, 6, NEVER));
        EXPECT_GE(t.ring.written(), 12);
        woken |= 2;
    });
    for (int item = 6; item < 10; ++item) {
        t.ring.item(item)[0] = item;
        t.ring.publish(1);
    }
    recorder.join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(t.ring.item(6)[0], 6);
    EXPECT_EQ(t.ring.item(9)[0], 9); // at index 1
    t.ring.publish(2);
    display.join();
    EXPECT_EQ(woken, 3);
}

TEST(RingBuffer, ANudgeEndsAReadersWaitForABatchNowOrElseItsNextWaitAtOnce) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.set_role(DISPLAY, ReaderRole::PEEKS);
    std::thread recorder([&] { EXPECT_TRUE(t.ring.await_data(RECORDER, 4, NEVER)); });
    while (!t.ring.has_sleepers())
        std::this_thread::yield();
    t.ring.publish(1); // short of the four it waits for
    t.ring.nudge(RECORDER);
    recorder.join();
    EXPECT_EQ(t.ring.waiting(RECORDER), 1);

    // One that comes while the reader is awake ends its next wait, and that one only; it is nobody else's.
    const auto stopped = [] { return true; };
    t.ring.nudge(RECORDER);
    EXPECT_FALSE(t.ring.await_data(DISPLAY, 4, stopped));
    EXPECT_TRUE(t.ring.await_data(RECORDER, 4, stopped));
    EXPECT_FALSE(t.ring.await_data(RECORDER, 4, stopped));
}

TEST(RingBuffer, AWriterWaitsForTheHoldingReaderOnlyAndIsWokenWhenItHasRead) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.set_role(DISPLAY, ReaderRole::PEEKS); // never moves, and never holds anyone
    t.ring.publish(7);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        EXPECT_TRUE(t.ring.await_room(4, NEVER)); // needs the recorder at 3
        EXPECT_GE(t.ring.position(RECORDER), 3);
        t.ring.publish(4);
        done = true;
    });
    t.ring.advance(RECORDER, 2); // not yet enough
    t.ring.advance(RECORDER, 1);
    writer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(t.ring.written(), 11);
}

TEST(RingBuffer, EveryWaitEndsOnAStop) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.publish(8);
    std::atomic<bool> stop{false};
    const auto stopped = [&] { return stop.load(); };
    bool writer_result = true, reader_result = true;
    std::thread writer([&] { writer_result = t.ring.await_room(1, stopped); });
    std::thread reader([&] {
        t.ring.move_to(DISPLAY, 8);
        reader_result = t.ring.await_data(DISPLAY, 1, stopped);
    });
    stop = true;
    RingWaitPoint::wake_everyone();
    writer.join();
    reader.join();
    EXPECT_FALSE(writer_result);
    EXPECT_FALSE(reader_result);
    // A wait that is asked after the stop does not sleep at all.
    EXPECT_FALSE(t.ring.await_room(1, stopped));
}

TEST(RingBuffer, AWaitWithADeadlineIsWokenByAPublishAndOtherwiseGivesUpAtItsDeadline) {
    TestRing t(8);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.publish(3);
    t.ring.move_to(RECORDER, 3);
    // Nothing comes: the wait ends at its deadline, not before, and says that the data is not there.
    const auto start = RingClock::now();
    EXPECT_FALSE(t.ring.await_data(RECORDER, 2, NEVER, start + std::chrono::milliseconds(20)));
    EXPECT_GE(RingClock::now() - start, std::chrono::milliseconds(20));
    // A deadline that has passed: what is there is enough, or the wait does not sleep.
    EXPECT_FALSE(t.ring.await_data(RECORDER, 1, NEVER, start));
    t.ring.publish(1);
    EXPECT_TRUE(t.ring.await_data(RECORDER, 1, NEVER, start));
    // A publish across the end wakes it long before its deadline.
    bool result = false;
    std::thread reader(
        [&] { result = t.ring.await_data(RECORDER, 6, NEVER, RingClock::now() + std::chrono::hours(1)); });
    t.ring.publish(2);
    t.ring.publish(4);
    reader.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(t.ring.written(), 10);
    // And a stop ends it as well.
    std::atomic<bool> stop{false};
    std::thread stopped([&] {
        result = t.ring.await_data(
            RECORDER, 20, [&] { return stop.load(); }, RingClock::now() + std::chrono::hours(1));
    });
    stop = true;
    RingWaitPoint::wake_everyone();
    stopped.join();
    EXPECT_FALSE(result);
}

/// Counts a sleeper's work as a supervisor does: 1 at work, 0 asleep.
class TestTally final : public WorkTally {
public:
    void add(int change) override { count += change; }
    std::atomic<int> count{1};
};

TEST(RingBuffer, AFollowerIsWokenByItsLeaderForABatchAndForWhatIsLeftBeforeTheLeaderSleeps) {
    {
        // One woken at once is woken by the leader's move that reaches its mark.
        TestRing t(8);
        t.ring.follow(DISPLAY, RECORDER);
        t.ring.publish(8);
        std::thread display([&] { EXPECT_TRUE(t.ring.await_data(DISPLAY, 2, NEVER)); });
        t.ring.advance(RECORDER, 2);
        display.join();
    }
    TestRing t(16);
    t.ring.follow(DISPLAY, RECORDER);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    t.ring.set_role(DISPLAY, ReaderRole::HOLDS);
    t.ring.wake_in_batches(DISPLAY, 4);
    t.ring.publish(16); // the writer's moves wake nobody who follows
    TestTally tally;
    std::atomic<int> woken{0};
    std::atomic<bool> go_on{false}; // so that the display is not asleep again when its wake is looked at
    std::thread display([&] {
        WorkTally::of_this_thread() = &tally;
        // News past what the recorder had passed: the first item, then the fifth.
        for (const int mark : {1, 5}) {
            EXPECT_TRUE(t.ring.await_passed(DISPLAY, mark, NEVER));
            EXPECT_GE(t.ring.passed(DISPLAY), mark);
            ++woken;
            while (!go_on)
                std::this_thread::yield();
        }
        WorkTally::of_this_thread() = nullptr;
    });
    const auto asleep = [&] {
        while (tally.count != 0)
            std::this_thread::yield();
    };
    asleep();
    t.ring.advance(RECORDER, 3); // past the mark, short of the batch
    t.ring.wake_batches();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(woken, 0);
    EXPECT_EQ(tally.count, 0);
    t.ring.advance(RECORDER, 1); // the batch is in, but the leader's run of moves may go on
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(woken, 0);
    t.ring.wake_batches(); // at the end of the run: the call itself counts the display at work again
    EXPECT_EQ(tally.count, 1);
    while (woken != 1)
        std::this_thread::yield();
    go_on = true;
    asleep();
    t.ring.advance(RECORDER, 1); // one item past the mark of five
    t.ring.wake_batches();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(woken, 1);
    t.ring.wake_reached(); // the leader, before it sleeps: what is left is not stranded below the batch
    EXPECT_EQ(tally.count, 1);
    display.join();
    EXPECT_EQ(woken, 2);
    // With nothing past its mark, the leader's wake leaves a sleeper asleep until its deadline.
    t.ring.wake_reached();
    EXPECT_FALSE(t.ring.await_passed(DISPLAY, 6, NEVER, RingClock::now() + std::chrono::milliseconds(5)));
}

TEST(RingBuffer, AWriterAndAHoldingReaderPassEveryItemInOrderThroughASmallRing) {
    TestRing t(4);
    t.ring.set_role(RECORDER, ReaderRole::HOLDS);
    constexpr int ITEMS = 200000;
    std::thread writer([&] {
        for (int item = 0; item < ITEMS;) {
            ASSERT_TRUE(t.ring.await_room(1, NEVER));
            const int count = std::min(t.ring.room(), ITEMS - item);
            for (int n = 0; n < count; ++n)
                t.ring.item(item + n)[0] = item + n;
            t.ring.publish(count);
            item += count;
        }
    });
    long long sum = 0;
    for (int item = 0; item < ITEMS;) {
        ASSERT_TRUE(t.ring.await_data(RECORDER, 1, NEVER));
        const int count = int(t.ring.waiting(RECORDER));
        for (int n = 0; n < count; ++n) {
            ASSERT_EQ(t.ring.item(item + n)[0], item + n);
            sum += t.ring.item(item + n)[0];
        }
        t.ring.advance(RECORDER, count);
        item += count;
    }
    writer.join();
    EXPECT_EQ(sum, (long long)ITEMS * (ITEMS - 1) / 2);
    EXPECT_TRUE(t.ring.drained());
    t.ring.rewind();
    EXPECT_EQ(t.ring.written(), 0);
    EXPECT_EQ(t.ring.position(RECORDER), 0);
    EXPECT_EQ(t.ring.room(), 4);
}

TEST(RingBuffer, StorageComesFromTheStagesMemoryBlock) {
    MemoryBlock block("rings");
    Ring<float> ring{"timf", {"reader"}};
    ring.reserve(block, 7, 1000, 2, 3);
    ASSERT_NE(block.memalloc(), 0U);
    EXPECT_EQ(ring.size(), 1024);
    EXPECT_EQ(ring.storage().size(), 1024U * 2 * 3);
    ring.item(1023, 2)[1] = 1; // the last element
    block.memcheck(1);
    block.chk_free();
    EXPECT_TRUE(ring.storage().empty());
}

// Each channel gets an array of its own type and length; one the run does not reserve stays empty, and all
// are emptied with the block.
TEST(RingBuffer, ARingOfChannelsHoldsTheArraysItReserves) {
    struct Channels {
        std::span<float> values;
        std::span<std::int16_t> shorts;
        std::span<std::int32_t> powers;
    };
    MemoryBlock block("rings");
    ChannelRing<Channels, 1> ring{"timf2", {"reader"}};
    ring.shape(100);
    ring.reserve_channel(block, 1, &Channels::values, 4 * ring.size());
    ring.reserve_channel(block, 2, &Channels::powers, ring.size());
    ASSERT_NE(block.memalloc(), 0U);
    EXPECT_EQ(ring.values.size(), 4U * 128);
    EXPECT_EQ(ring.powers.size(), 128U);
    EXPECT_TRUE(ring.shorts.empty());
    ring.values.back() = 1;
    ring.powers.back() = 1;
    block.memcheck(1);
    block.chk_free();
    EXPECT_TRUE(ring.values.empty() && ring.powers.empty());
}

TEST(RingBuffer, AWriterThatFillsInTwoPassesPublishesBehindWhatItHasBegun) {
    // Positions only: the items live in storage of another type. The first pass begins 5 items, the second
    // settles them in two steps; the holding reader sees only what is settled, the writer's room counts
    // from what is begun.
    RingPositions<1> ring{"two passes", {"reader"}};
    ring.shape(6);
    ring.set_role(0, ReaderRole::HOLDS);
    EXPECT_EQ(ring.size(), 8);
    EXPECT_TRUE(ring.storage().empty());
    ring.begin(5);
    ring.publish(2);
    EXPECT_EQ(ring.begun(), 5);
    EXPECT_EQ(ring.waiting(0), 2);
    EXPECT_EQ(ring.room() - (ring.begun() - ring.written()), 3);
    ring.publish(3);
    EXPECT_EQ(ring.begun(), 5);
    EXPECT_EQ(ring.waiting(0), 5);
    ring.advance(0, 4);
    EXPECT_EQ(ring.room(), 7);
    ring.rewind();
    EXPECT_EQ(ring.begun(), 0);
}

TEST(RingBuffer, TheReceiversPositionsLeaveTheTransmittersRingsOut) {
    // The receiver's positions stand still once its rings do, whatever the microphone does meanwhile.
    RingPositions<1> receiver{"receiver", {"reader"}};
    RingPositions<1> transmitter{"transmitter", {"reader"}, RingGroup::TRANSMITTER};
    const auto before = RingWaitPoint::all_positions();
    transmitter.publish(1);
    transmitter.advance(0, 1);
    EXPECT_EQ(RingWaitPoint::all_positions(), before);
    receiver.publish(1);
    EXPECT_NE(RingWaitPoint::all_positions(), before);
}

} // namespace
} // namespace nivora
