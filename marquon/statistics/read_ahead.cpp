#include "statistics/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// A ring of drawn tables between the drawing thread and the caller. The drawer writes slot
// (n mod capacity) for the n-th table and then publishes n+1 as `drawn`; the caller reads slots
// below `drawn` and returns them by raising `taken`. Counts move in batches to keep the lock
// cold, and a side that waits sleeps until a good stretch is ready (`*_wants`), so that the
// drawer, the slower side, wakes the caller seldom.
struct TReadAheadSampler::Shared {
    struct Slot {
        std::size_t plan_index = 0;
        unsigned table = 0;
        std::uint32_t before = 0, after = 0;  // stream state around the draw
        std::vector<float> cells;
    };
    std::vector<Slot> ring;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t drawn = 0;         // tables published by the drawer
    std::size_t taken = 0;         // tables the caller is done with
    bool stop = false;             // the drawer is to stop
    bool finished = false;         // the drawer has stopped (plan done, told to, or a draw failed)
    std::size_t caller_wants = 0;  // when waiting: the `drawn` that wakes the caller
    std::size_t drawer_wants = 0;  // when waiting: the `taken` that wakes the drawer
    std::size_t next_read = 0;     // caller: next slot to read
    std::size_t readable = 0;      // caller: `drawn` as last seen
    std::thread drawer;
};

namespace {

// Tables published or returned at a time.
constexpr std::size_t kBatch = 32;
// Tables a waiting side lets pile up before it is woken, at most half the ring.
constexpr std::size_t kStretch = 512;
// The ring holds up to this many bytes of cells, and between kBatch*2 and 2048 tables.
constexpr std::size_t kRingBytes = std::size_t{8} << 20;

}  // namespace

TReadAheadSampler::TReadAheadSampler(TUniformSampler& source, std::vector<TPlannedColumn> plan,
                                     unsigned per_column)
    : source_(source),
      plan_(std::move(plan)),
      per_column_(per_column),
      shared_(std::make_unique<Shared>()),
      state_(source.random().state()) {
    std::size_t largest = 1;
    for (const TPlannedColumn& p : plan_)
        largest = std::max(largest, p.row_margins.size() * p.col_margins.size());
    const std::size_t capacity =
        std::clamp(kRingBytes / (largest * sizeof(float)), 2 * kBatch, std::size_t{2048});
    shared_->ring.resize(capacity);
    for (Shared::Slot& slot : shared_->ring) slot.cells.resize(largest);
    if (!plan_.empty() && per_column_ > 0) start_drawing(0, 0);
}

TReadAheadSampler::~TReadAheadSampler() {
    stop_drawing();
    source_.random().set_state(state_);
}

void TReadAheadSampler::start_drawing(std::size_t plan_index, unsigned table) {
    Shared& s = *shared_;
    s.drawn = s.taken = s.next_read = s.readable = 0;
    s.stop = false;
    s.finished = false;
    try {
        s.drawer = std::thread(
            [this, plan_index, table, from = state_] { draw_ahead(plan_index, table, from); });
    } catch (const std::system_error&) {
        s.finished = true;  // no thread to be had: every table is drawn on demand
    }
}

void TReadAheadSampler::draw_ahead(std::size_t plan_index, unsigned table, std::uint32_t from) {
    Shared& s = *shared_;
    TUniformSampler sampler;
    sampler.random().set_state(from);
    const std::size_t capacity = s.ring.size();
    std::size_t n = 0;     // tables drawn whole
    std::size_t room = 0;  // tables that may be drawn before the caller returns slots
    const std::size_t stretch = std::min(kStretch, capacity / 2);
    // Publishes the tables drawn so far, waiting for room in the ring when asked to; false
    // when told to stop.
    auto publish = [&](bool wait_for_room) {
        std::unique_lock<std::mutex> hold(s.lock);
        s.drawn = n;
        if (s.caller_wants != 0 && n >= s.caller_wants) s.changed.notify_all();
        if (wait_for_room && !s.stop && s.taken + capacity <= n) {
            s.drawer_wants = n + stretch - capacity;
            s.changed.wait(hold, [&] { return s.stop || s.taken >= s.drawer_wants; });
            s.drawer_wants = 0;
        }
        room = s.taken + capacity;
        return !s.stop;
    };
    bool go = true;
    try {
        for (std::size_t p = plan_index; go && p < plan_.size(); ++p) {
            const TPlannedColumn& column = plan_[p];
            const auto rows = static_cast<unsigned>(column.row_margins.size());
            const auto cols = static_cast<unsigned>(column.col_margins.size());
            for (unsigned t = p == plan_index ? table : 0; t < per_column_; ++t) {
                if (n >= room && !(go = publish(true))) break;
                Shared::Slot& slot = s.ring[n % capacity];
                slot.plan_index = p;
                slot.table = t;
                slot.before = sampler.random().state();
                sampler.fill(rows, cols, column.row_margins.data(), column.col_margins.data(),
                             slot.cells);
                slot.after = sampler.random().state();
                ++n;
                if (n % kBatch == 0 && !(go = publish(false))) break;
            }
        }
    } catch (...) {
        // The caller draws the failing table itself and meets the same error there.
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.drawn = n;
    s.finished = true;
    s.changed.notify_all();
}

void TReadAheadSampler::stop_drawing() {
    Shared& s = *shared_;
    if (!s.drawer.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stop = true;
    }
    s.changed.notify_all();
    s.drawer.join();
}

void TReadAheadSampler::start_column(unsigned column) {
    table_ = 0;
    // Planned columns come in order; a column asked for out of the plan is drawn on demand.
    std::size_t found = search_from_;
    while (found < plan_.size() && plan_[found].column != column) ++found;
    planned_ = found < plan_.size();
    if (planned_) {
        plan_index_ = found;
        search_from_ = found + 1;
    }
}

bool TReadAheadSampler::take_planned(unsigned rows, unsigned cols, const int* row_margins,
                                     const int* col_margins, std::vector<float>& cells) {
    if (!planned_ || table_ >= per_column_) return false;
    const TPlannedColumn& column = plan_[plan_index_];
    if (column.row_margins.size() != rows || column.col_margins.size() != cols ||
        !std::equal(column.row_margins.begin(), column.row_margins.end(), row_margins) ||
        !std::equal(column.col_margins.begin(), column.col_margins.end(), col_margins))
        return false;
    Shared& s = *shared_;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.next_read == s.readable) {
            std::unique_lock<std::mutex> hold(s.lock);
            s.taken = s.next_read;
            if (s.drawer_wants != 0 && s.taken >= s.drawer_wants) s.changed.notify_all();
            if (s.drawn <= s.next_read && !s.finished) {
                s.caller_wants = s.next_read + std::min(kStretch, s.ring.size() / 2);
                s.changed.wait(hold, [&] { return s.drawn >= s.caller_wants || s.finished; });
                s.caller_wants = 0;
            }
            s.readable = s.drawn;
        }
        if (s.next_read < s.readable) {
            const Shared::Slot& slot = s.ring[s.next_read % s.ring.size()];
            if (slot.plan_index == plan_index_ && slot.table == table_ && slot.before == state_) {
                const std::size_t n = std::size_t{rows} * cols;
                if (cells.size() < n) cells.resize(n);
                std::copy(slot.cells.begin(), slot.cells.begin() + static_cast<std::ptrdiff_t>(n),
                          cells.begin());
                state_ = slot.after;
                ++s.next_read;
                if (s.next_read % kBatch == 0) {
                    std::lock_guard<std::mutex> hold(s.lock);
                    s.taken = s.next_read;
                    if (s.drawer_wants != 0 && s.taken >= s.drawer_wants) s.changed.notify_all();
                }
                return true;
            }
        }
        if (attempt == 1) break;
        // The drawer is off the caller's path (or stopped short): restart it from here.
        stop_drawing();
        start_drawing(plan_index_, table_);
    }
    return false;
}

void TReadAheadSampler::fill(unsigned rows, unsigned cols, const int* row_margins,
                             const int* col_margins, std::vector<float>& cells) {
    if (take_planned(rows, cols, row_margins, col_margins, cells)) {
        ++table_;
        ++ahead_;
        return;
    }
    TRandom15& stream = source_.random();
    if (stream.state() != state_) stream.set_state(state_);
    source_.fill(rows, cols, row_margins, col_margins, cells);
    state_ = stream.state();
    ++table_;
    ++on_demand_;
}
