#pragma once

#include "core/base/ring.h"
#include "core/base/ring_waits.h"
#include "core/memory/memory_block.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// A ring between two stages: one writer and a small fixed set of named readers.
//
// Positions count items since the ring was rewound and never wrap, so a reader a whole ring behind cannot be
// mistaken for one level with the writer. An item is `stride` elements, a transform or a sample; a ring of
// several channels keeps each channel's items side by side and moves them with one position.
//
// A reader that holds the writer back (a recording, the chain in fast playback) is never overwritten: the
// writer finds no room until it has read. One that does not (live input, a display that peeks) may be lapped
// and asks whether it was. Which readers hold the writer is set when the run starts. A holding reader may
// also keep the writer nearer than a ring ahead of it, so that what it reads next is still in the caches.
//
// Waits have no timer. A sleeper posts the position it needs; a publish or a read wakes exactly those whose
// mark it reaches, and costs one load of the count of sleepers when nobody sleeps. Positions are stored and
// loaded sequentially consistently, which the handshake with a sleeper needs (see ring_waits.h). Every wait
// ends when its stop condition holds, once RingWaitPoint::wake_everyone() has been called after it was set.
namespace nivora {

enum class ReaderRole : std::uint8_t {
    OFF,   ///< not reading in this run
    PEEKS, ///< reads what is there and may be lapped
    HOLDS, ///< the writer waits for it
};

template <class RingType>
class RingReader;

/// A reader as a ring is built with it: the id that its stage is handed it by, and the name that waits and
/// reports show. A ring's ids count from 0 in the order of its table.
struct ReaderName {
    int id;
    const char* name;
};

template <class T, int MAX_READERS = 4>
class Ring {
public:
    using Position = std::int64_t;
    using Reader = RingReader<Ring>;

    /// A ring of `group` is rewound with the others of its group (RingWaitPoint::rewind_group).
    Ring(const char* name, std::initializer_list<const char*> readers, RingGroup group = RingGroup::OWN)
        : name_(name), wait_point_(
                           this, [](void* ring) { static_cast<Ring*>(ring)->wake_all(); },
                           [](void* ring) { static_cast<Ring*>(ring)->rewind(); },
                           [](const void* ring, std::vector<Position>& into) {
                               static_cast<const Ring*>(ring)->list_positions(into);
                           },
                           group) {
        assert(readers.size() <= MAX_READERS);
        int n = 0;
        for (const char* reader : readers)
            readers_[n++].name = reader;
        reader_count_ = n;
    }
    /// A ring whose readers are given with their ids, so that the ids and the names cannot drift apart.
    template <std::size_t READERS>
    Ring(const char* name, const ReaderName (&readers)[READERS], RingGroup group = RingGroup::OWN)
        : Ring(name, std::initializer_list<const char*>{}, group) {
        static_assert(READERS <= MAX_READERS);
        for (const ReaderName& reader : readers) {
            assert(reader.id == reader_count_);
            readers_[reader_count_++].name = reader.name;
        }
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Storage. The ring is sized before a run and keeps its storage until the next.

    /// Registers the storage of `items` items (rounded up to a power of two) of `stride` elements for each
    /// of `channels` channels in `block`.
    void reserve(MemoryBlock& block, int id, int items, int stride = 1, int channels = 1) {
        set_shape(items, stride, channels);
        block.add_memalloc(id, data_, std::int64_t{size_} * stride_ * channels_);
    }

    /// Positions, readers and waits alone, for items whose storage lies elsewhere: in one type or another,
    /// chosen when the run starts.
    void shape(int items) { set_shape(items, 1, 1); }

    /// Storage of the caller's own, of at least size x stride x channels elements.
    void attach(std::span<T> storage, int items, int stride = 1, int channels = 1) {
        set_shape(items, stride, channels);
        assert(storage.size() >= std::size_t(size_) * stride_ * channels_);
        data_ = storage;
    }

    const char* name() const { return name_; }
    const char* reader_name(int reader) const { return readers_[reader].name; }
    int size() const { return size_; } ///< items in each channel
    int mask() const { return size_ - 1; }
    int stride() const { return stride_; }
    int channels() const { return channels_; }
    std::span<T> storage() const { return data_; }

    int index(Position position) const { return int(position & (size_ - 1)); }

    /// The elements of the item at `position` in `channel`.
    std::span<T> item(Position position, int channel = 0) const {
        return data_.subspan((std::size_t(channel) * size_ + index(position)) * stride_, stride_);
    }

    /// All items of one channel, in ring order.
    std::span<T> channel(int channel) const {
        return data_.subspan(std::size_t(channel) * size_ * stride_, std::size_t(size_) * stride_);
    }

    /// Calls use(index, n, length) for each run of consecutive item indices that the `count` items from
    /// `from` on cover, n counting from the first: one run, or two when they cross the ring's end.
    template <class Use>
    void for_each_run(Position from, int count, Use use) const {
        for_each_ring_run(index(from), count, size_, use);
    }

    // Readers' roles, before a run starts.

    void set_role(int reader, ReaderRole role) {
        readers_[reader].role.store(role, std::memory_order_relaxed);
        readers_[reader].reach.store(0, std::memory_order_relaxed);
    }
    ReaderRole role(int reader) const { return readers_[reader].role.load(std::memory_order_relaxed); }

    /// A holding reader lets the writer run at most `items` ahead of it instead of a whole ring. The writer
    /// may change it between its waits.
    void hold_within(int reader, int items) {
        readers_[reader].reach.store(std::clamp(items, 0, size_), std::memory_order_relaxed);
    }

    // The writer.

    Position written() const { return writer_.written.load(); }

    /// Items that can be written without reaching into what a holding reader has still to read, or further
    /// ahead of it than it lets the writer run.
    int room() const {
        const Position limit = held_limit();
        return limit == NOBODY ? size_ : int(limit - writer_.written.load(std::memory_order_relaxed));
    }

    /// Before the writer puts anything into the next `count` items: a peeking reader's copy made after this
    /// can tell that it may have been written over.
    void begin(int count) { writer_.begun.fetch_add(count, std::memory_order_acq_rel); }

    /// How far the writer has begun to fill: ahead of written() while items are filled, so a writer that
    /// fills in two passes (and publishes after the second) can tell where the first one stands.
    Position begun() const { return writer_.begun.load(); }

    /// The next `count` items are in place.
    void publish(int count) {
        const Position reached = writer_.written.load(std::memory_order_relaxed) + count;
        writer_.begun.store(std::max(writer_.begun.load(std::memory_order_relaxed), reached),
                            std::memory_order_relaxed);
        writer_.written.store(reached);
        if (sleepers_.load() == 0)
            return;
        for (int n = 0; n < reader_count_; ++n)
            if (readers_[n].leader < 0)
                wake_reader(n, reached, readers_[n].wake_batch.load(std::memory_order_relaxed));
    }

    /// Sleeps until `count` items of room are free; false when `stop()` held first.
    template <class Stop>
    bool await_room(int count, Stop stop) {
        const Position mark = writer_.written.load(std::memory_order_relaxed) + count;
        return writer_.sleeper.sleep_until(
            mark, sleepers_, [&] { return room() >= count; }, stop);
    }

    /// The same, but gives up at `deadline`.
    template <class Stop>
    bool await_room(int count, Stop stop, RingClock::time_point deadline) {
        const Position mark = writer_.written.load(std::memory_order_relaxed) + count;
        return writer_.sleeper.sleep_until(
            mark, sleepers_, [&] { return room() >= count; }, stop, deadline);
    }

    // A reader.

    /// The handle of reader `reader`, for a stage that reads this ring and no other.
    Reader reader(int id) { return Reader(*this, id); }

    Position position(int reader) const { return readers_[reader].position.load(); }
    Position waiting(int reader) const { return written() - position(reader); }

    /// Moves the reader on by `count` items; a writer that waits for the room that this makes is woken.
    void advance(int reader, int count) { move_to(reader, position(reader) + count); }

    /// The writer sleeps until every holding reader has made room, so it is woken only by the move that
    /// gives it all the room it waits for: the others' positions are loaded after this one is stored.
    void move_to(int reader, Position position) {
        ReaderState& r = readers_[reader];
        r.position.store(position);
        if (sleepers_.load() == 0)
            return;
        if (r.role.load(std::memory_order_relaxed) == ReaderRole::HOLDS)
            writer_.sleeper.wake_if(held_limit(), [](Position at, Position mark) { return at >= mark; });
        if (r.followed)
            for (int n = 0; n < reader_count_; ++n)
                if (readers_[n].leader == reader &&
                    readers_[n].wake_batch.load(std::memory_order_relaxed) == 1)
                    wake_reader(n, position, 1);
    }

    /// Reader `follower` reads only what reader `leader` has passed, so it waits for the leader's moves, not
    /// for the writer's: set before the ring is used, for good.
    void follow(int follower, int leader) {
        assert(follower != leader && readers_[leader].leader < 0);
        readers_[follower].leader = leader;
        readers_[leader].followed = true;
    }

    /// How far the reader may read: to where its leader stands, or else to what the writer has published.
    Position passed(int reader) const {
        const int leader = readers_[reader].leader;
        return leader < 0 ? written() : position(leader);
    }

    /// The reader, asleep, is woken only once `items` have passed its mark, not at the mark itself, unless
    /// whoever moves it on calls wake_reached() first: on a single processor each wake is a switch of
    /// threads. A follower woken so is woken by its leader's calls rather than by its moves: by
    /// wake_batches() after a run of moves, since a wake in the middle of one would be followed by another
    /// for the rest. The mover may change it between its waits.
    void wake_in_batches(int reader, int items) {
        readers_[reader].wake_batch.store(std::max(items, 1), std::memory_order_relaxed);
    }

    /// After a run of moves by the writer or a leader: wakes every reader whose batch is in.
    void wake_batches() {
        if (sleepers_.load() == 0)
            return;
        for (int n = 0; n < reader_count_; ++n)
            wake_reader(n, passed(n), readers_[n].wake_batch.load(std::memory_order_relaxed));
    }

    /// The writer, or a leader, before it sleeps itself or stops moving for a while: wakes every reader whose
    /// mark has been passed short of its batch, so that nothing is left waiting below a batch's end. The
    /// sleeper is counted at work again before the caller stops counting its own.
    void wake_reached() {
        if (sleepers_.load() == 0)
            return;
        for (int n = 0; n < reader_count_; ++n)
            wake_reader(n, passed(n), 1);
    }

    /// Sleeps until what the reader may read has reached `mark`, an absolute position: for a reader that
    /// waits for news past what it has seen rather than for items past its own position. Gives up at
    /// `deadline`. Returns whether the mark was reached.
    template <class Stop>
    bool await_passed(int reader, Position mark, Stop stop, RingClock::time_point deadline) {
        return readers_[reader].sleeper.sleep_until(
            mark, sleepers_, [&] { return passed(reader) >= mark; }, stop, deadline);
    }

    /// The same, with no deadline; false when `stop()` held first.
    template <class Stop>
    bool await_passed(int reader, Position mark, Stop stop) {
        return readers_[reader].sleeper.sleep_until(
            mark, sleepers_, [&] { return passed(reader) >= mark; }, stop);
    }

    /// Sleeps until the writer (or the reader's leader) has passed `count` items for the reader, or until
    /// the reader is nudged; false when `stop()` held first.
    template <class Stop>
    bool await_data(int reader, int count, Stop stop) {
        ReaderState& r = readers_[reader];
        const Position mark = position(reader) + count;
        return r.take_nudge(r.sleeper.sleep_until(
            mark, sleepers_, [&] { return passed(reader) >= mark || r.nudged(); }, stop));
    }

    /// The same, but gives up at `deadline`: for a reader that must do something of its own by then.
    template <class Stop>
    bool await_data(int reader, int count, Stop stop, RingClock::time_point deadline) {
        ReaderState& r = readers_[reader];
        const Position mark = position(reader) + count;
        return r.take_nudge(r.sleeper.sleep_until(
            mark, sleepers_, [&] { return passed(reader) >= mark || r.nudged(); }, stop, deadline));
    }

    /// A peeking reader that has fallen more than a ring behind has lost what lay between.
    bool lapped(int reader) const { return written() - position(reader) > size_; }

    /// The first item that the ring still holds: where a lapped reader takes up again.
    Position oldest() const { return std::max<Position>(0, written() - size_); }

    /// After a peeking reader has copied the item at `position`: whether the writer had begun to fill it
    /// again before the copy was done. Unlike a load, the read cannot be done before the copy.
    bool overtaken(Position position) const {
        return writer_.begun.fetch_add(0, std::memory_order_acq_rel) - position > size_;
    }

    // The whole ring.

    /// Every holding reader has read all that was written.
    bool drained() const {
        const Position least = least_held();
        return least == NOBODY || least == written();
    }

    /// Back to the start, or with everyone at `to`: empty there; only while no thread uses the ring.
    void rewind(Position to = 0) {
        writer_.written.store(to, std::memory_order_relaxed);
        writer_.begun.store(to, std::memory_order_relaxed);
        for (ReaderState& reader : readers_) {
            reader.position.store(to, std::memory_order_relaxed);
            reader.nudges_taken.store(reader.nudges.load(), std::memory_order_relaxed);
        }
    }

    /// Appends the writer's positions and every reader's.
    void list_positions(std::vector<Position>& into) const {
        into.push_back(written());
        into.push_back(begun());
        for (int n = 0; n < reader_count_; ++n)
            into.push_back(position(n));
    }

    /// Whether anyone is asleep on the ring, or about to be.
    bool has_sleepers() const { return sleepers_.load() != 0; }

    /// Asks reader `reader` to take what there is, though less than it sleeps for: its sleep in await_data
    /// ends now, or else its next one does at once. For a reader that sleeps for a batch, by whoever is
    /// about to wait for it or has no more to give it.
    void nudge(int reader) {
        readers_[reader].nudges.fetch_add(1);
        readers_[reader].sleeper.wake();
    }

    /// Wakes the writer, if it sleeps on the ring, to look at its stop condition again.
    void wake_writer() { writer_.sleeper.wake(); }

    /// Wakes everyone asleep on the ring to look at their stop condition.
    void wake_all() {
        writer_.sleeper.wake();
        for (ReaderState& reader : readers_)
            reader.sleeper.wake();
    }

private:
    static constexpr Position NOBODY = INT64_MAX;

    struct alignas(64) Writer {
        std::atomic<Position> written{0};
        mutable std::atomic<Position> begun{0}; ///< at least `written`; ahead of it while items are filled
        RingSleeper sleeper;                    ///< waits for room
    };

    struct alignas(64) ReaderState {
        std::atomic<Position> position{0};
        std::atomic<ReaderRole> role{ReaderRole::OFF};
        std::atomic<int> reach{0}; ///< how far the writer may run ahead of a holding reader; 0 for a ring
        RingSleeper sleeper;       ///< waits for data
        std::atomic<int> wake_batch{1}; ///< items past its mark that wake it
        const char* name = "";
        std::atomic<unsigned> nudges{0};       ///< asked to take what there is
        std::atomic<unsigned> nudges_taken{0}; ///< of those, the ones its waits have ended on

        bool nudged() const { return nudges.load() != nudges_taken.load(std::memory_order_relaxed); }
        /// After a wait: a nudge that it ended on, or that it finds, is taken.
        bool take_nudge(bool ready) {
            if (ready)
                nudges_taken.store(nudges.load(), std::memory_order_relaxed);
            return ready;
        }
        int leader = -1;       ///< the reader whose position bounds this one's reading; -1: the writer
        bool followed = false; ///< whether another reader follows this one
    };

    /// Wakes the reader if `reached` lies `batch` - 1 items or more past its mark.
    void wake_reader(int reader, Position reached, int batch) {
        readers_[reader].sleeper.wake_if(
            reached, [batch](Position at, Position mark) { return at - mark >= batch - 1; });
    }

    void set_shape(int items, int stride, int channels) {
        size_ = round_up_to_power_of_2(items < 1 ? 1 : items);
        stride_ = stride;
        channels_ = channels;
        data_ = {};
    }

    Position least_held() const {
        Position least = NOBODY;
        for (int n = 0; n < reader_count_; ++n)
            if (readers_[n].role.load(std::memory_order_relaxed) == ReaderRole::HOLDS)
                least = std::min(least, position(n));
        return least;
    }

    /// The position up to which the holding readers let the writer write.
    Position held_limit() const {
        Position limit = NOBODY;
        for (int n = 0; n < reader_count_; ++n) {
            const ReaderState& r = readers_[n];
            if (r.role.load(std::memory_order_relaxed) != ReaderRole::HOLDS)
                continue;
            const int reach = r.reach.load(std::memory_order_relaxed);
            limit = std::min(limit, position(n) + (reach == 0 ? size_ : reach));
        }
        return limit;
    }

    const char* name_;
    std::span<T> data_;
    int size_ = 1;
    int stride_ = 1;
    int channels_ = 1;
    int reader_count_ = 0;
    Writer writer_;
    std::array<ReaderState, MAX_READERS> readers_;
    alignas(64) std::atomic<int> sleepers_{0};
    RingWaitPoint wait_point_;
};

/// One reader of one ring: what a stage holds, so that it reads its own place in the ring it was given and
/// can be handed no other.
template <class RingType>
class RingReader {
public:
    using Position = typename RingType::Position;

    RingReader(RingType& ring, int reader) : ring_(&ring), reader_(reader) {}

    RingType& ring() const { return *ring_; }
    const char* name() const { return ring_->reader_name(reader_); }
    ReaderRole role() const { return ring_->role(reader_); }
    /// Before a run starts.
    void set_role(ReaderRole role) const { ring_->set_role(reader_, role); }

    Position position() const { return ring_->position(reader_); }
    /// Items written that this reader has still to read.
    Position waiting() const { return ring_->waiting(reader_); }
    void advance(int count) const { ring_->advance(reader_, count); }
    void move_to(Position position) const { ring_->move_to(reader_, position); }
    bool lapped() const { return ring_->lapped(reader_); }
    /// A peeking reader that has fallen more than a ring behind takes up again at the oldest item held.
    void skip_lost() const {
        if (lapped())
            move_to(ring_->oldest());
    }
    /// A holding reader lets the writer run at most `items` ahead of it (Ring::hold_within).
    void hold_within(int items) const { ring_->hold_within(reader_, items); }

    /// Ring::await_data, with or without a deadline.
    template <class Stop, class... Deadline>
    bool await_data(int count, Stop stop, Deadline... deadline) const {
        return ring_->await_data(reader_, count, stop, deadline...);
    }
    /// Asks this reader to take what there is (Ring::nudge).
    void nudge() const { ring_->nudge(reader_); }

    /// This reader reads only what `leader` has passed (Ring::follow).
    void follow(const RingReader& leader) const { ring_->follow(reader_, leader.reader_); }
    /// How far this reader may read (Ring::passed).
    Position passed() const { return ring_->passed(reader_); }
    /// Asleep, this reader is woken for `items` at a time (Ring::wake_in_batches).
    void wake_in_batches(int items) const { ring_->wake_in_batches(reader_, items); }
    /// Ring::await_passed, with or without a deadline.
    template <class Stop, class... Deadline>
    bool await_passed(Position mark, Stop stop, Deadline... deadline) const {
        return ring_->await_passed(reader_, mark, stop, deadline...);
    }

private:
    RingType* ring_;
    int reader_;
};

/// A ring whose storage lies elsewhere.
template <int MAX_READERS = 4>
using RingPositions = Ring<std::byte, MAX_READERS>;

/// A ring whose readers are named by the ids of `Id` and reach their places only through their handles,
/// so that neither a bare number nor another ring's id can stand for one of them.
template <class Base, class Id>
class HandledRing : public Base {
public:
    using Base::Base;
    using Reader = RingReader<HandledRing>;

    Reader reader(Id id) { return Reader(*this, id); }

private:
    friend Reader;
    using Base::advance;
    using Base::await_data;
    using Base::await_passed;
    using Base::follow;
    using Base::hold_within;
    using Base::lapped;
    using Base::move_to;
    using Base::passed;
    using Base::position;
    using Base::role;
    using Base::set_role;
    using Base::waiting;
    using Base::wake_in_batches;
};

/// A ring whose items lie in the arrays of `Channels`, a struct of spans that the ring holds: one array for
/// the transforms, say, and one for their powers, each with an element type of its own. The run reserves in
/// its memory block those of the arrays that it uses; the others stay empty. All move with the ring's one
/// set of positions.
template <class Channels, int MAX_READERS = 4>
class ChannelRing : public RingPositions<MAX_READERS>, public Channels {
public:
    using RingPositions<MAX_READERS>::RingPositions;

    /// Registers the array behind one of the ring's channels, `count` elements, in `block`.
    template <class T>
    void reserve_channel(MemoryBlock& block, int id, std::span<T> Channels::*channel, std::int64_t count) {
        block.add_memalloc(id, this->*channel, count);
    }
};

} // namespace nivora
