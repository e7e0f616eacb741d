#pragma once
// The program's own null drawn ahead on a second thread while the calling thread scores.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "statistics/random.h"

// A column whose random tables will be asked for, with its margins.
struct TPlannedColumn {
    unsigned column = 0;           // 0-based alignment index, as given to start_column
    std::vector<int> row_margins;  // the margins the tables are asked with
    std::vector<int> col_margins;
};

// Random tables of the uniform null drawn ahead, in the planned order, on a thread of its own.
// A table is handed out only when it is the one asked for (column, place in the column, margins)
// and was drawn from the state the stream is in when it is asked for; anything else (a column
// given up half-way, one not planned) redraws from that state. So every table, and every report,
// equals what the plain sampler gives, whatever the timing.
class TReadAheadSampler : public ITableSampler {
  public:
    // Draws `per_column` tables of each planned column, in order, starting from the stream of
    // `source`, which must outlive this sampler and is left where the tables handed out end.
    TReadAheadSampler(TUniformSampler& source, std::vector<TPlannedColumn> plan,
                      unsigned per_column);
    // Stops the drawing thread and hands the stream's state back to the source.
    ~TReadAheadSampler() override;
    TReadAheadSampler(const TReadAheadSampler&) = delete;
    TReadAheadSampler& operator=(const TReadAheadSampler&) = delete;

    // Moves to the column's tables.
    void start_column(unsigned column) override;
    // The next table, drawn ahead when it is the one planned, drawn here otherwise.
    void fill(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
              std::vector<float>& cells) override;
    // Tables handed out that were drawn ahead, and those drawn on demand.
    std::uint64_t tables_ahead() const { return ahead_; }
    std::uint64_t tables_on_demand() const { return on_demand_; }

  private:
    struct Shared;
    void start_drawing(std::size_t plan_index, unsigned table);
    void draw_ahead(std::size_t plan_index, unsigned table, std::uint32_t from);
    void stop_drawing();
    bool take_planned(unsigned rows, unsigned cols, const int* row_margins, const int* col_margins,
                      std::vector<float>& cells);

    TUniformSampler& source_;
    const std::vector<TPlannedColumn> plan_;
    const unsigned per_column_;
    std::unique_ptr<Shared> shared_;
    std::uint32_t state_;          // the stream's state after the last table handed out
    std::size_t plan_index_ = 0;   // planned column being asked for, when planned_
    std::size_t search_from_ = 0;  // first planned column not yet asked for
    bool planned_ = false;         // the current column is plan_[plan_index_]
    unsigned table_ = 0;           // tables of the current column handed out so far
    std::uint64_t ahead_ = 0, on_demand_ = 0;
};
