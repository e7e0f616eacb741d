/*
 * Scores the alignment's columns one at a time and reports each outcome in column order. For each
 * column, TColumnScorer computes the statistic of the observed table. It then draws random tables
 * from the sampler, given the observed row and column margins, until kRandomTables are drawn or
 * the stop rule ends the series, and records the result on the column. score_columns runs one
 * scorer per sampler. With a single sampler it uses a plain loop; otherwise worker threads take
 * the next column under a lock while the calling thread waits for each column in order, passes it
 * to the callback, and rethrows the first failure it reaches. TColumnReporter is such a callback,
 * writing progress and per-column warnings.
 */
#include "driver/column_scorer.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "statistics/significance.h"

namespace {

// One column through a scorer: skipped, scored, or dropped with its error.
TColumnOutcome score_one(TColumnScorer& scorer, const MultiAlign& align, unsigned i) {
    TColumnOutcome outcome;
    const ColumnTable table = align.column_table(i);
    // Columns whose table has at most one row or one column return the default outcome and never
    // reach the scorer.
    if (table.rows() <= 1 || table.cols() <= 1) return outcome;
    try {
        scorer.score(i);
        outcome.state = TColumnOutcome::Scored;
    } catch (const EColumnError& error) {
        outcome.state = TColumnOutcome::Failed;
        outcome.error = error.what();
    }
    return outcome;
}

// The columns shared out among scoring threads, and what each became.
struct TSharedColumns {
    std::mutex lock;
    std::condition_variable finished;
    unsigned next = 0;  // next column to take
    bool stop = false;  // take no more columns
    // done[i] becomes 1 once column i has an outcome or is not one to score; the waiting caller
    // reads it.
    std::vector<char> done;
    // failures[i] holds any exception that escaped while column i was scored.
    std::vector<std::exception_ptr> failures;
};

}  // namespace

TScoringSettings scoring_settings(const TRunSettings& settings) {
    TScoringSettings scoring;
    scoring.model = settings.model;
    // Only the hypergeometric null turns on double precision and takes the run's stop_after;
    // otherwise both keep TScoringSettings' defaults.
    if (settings.null == TNull::Hypergeometric) {
        scoring.double_precision = true;
        scoring.stop_after = settings.stop_after;
    }
    return scoring;
}

TColumnScorer::TColumnScorer(const MultiAlign& align, const TScoringSettings& settings,
                             ITableSampler& sampler)
    : align_(align),
      settings_(settings),
      whole_(settings.model == TModel::MutInfo && settings.double_precision),
      sampler_(sampler) {
    // whole_ is set only for MutInfo in double precision, the case scored through whole_mutinfo_
    // rather than mutinfo_.
    if (settings.model == TModel::MutInfo) {
        pseudocounts_ = std::make_unique<Simple_PsCounts>();
    } else {
        pseudocounts_ = std::make_unique<PowCol_PsCounts>();
        // One entry per alignment group, given to tree_lambda_max for each observed table.
        supergroups_.assign(static_cast<std::size_t>(align.group_count()), 0);
    }
    // Room for the longest series, so samples_ is not resized while scoring.
    samples_.resize(kRandomTables);
}

float TColumnScorer::statistic(const ColumnTable& table, std::vector<int>& supergroups) const {
    if (settings_.model == TModel::MutInfo)
        return mutinfo_(table.rows(), table.cols(), table.cells());
    // Every model other than MutInfo goes through tree_lambda_max, which is handed the supergroups
    // vector to write to.
    return tree_lambda_max(table, lambda_max_, supergroups);
}

// The score of the random table just drawn, measured as the observed one is compared.
double TColumnScorer::random_statistic(unsigned rows, unsigned cols) {
    // In whole mode the drawn cells go straight to whole_mutinfo_; otherwise the pseudocount step
    // runs on them first.
    if (whole_) return whole_mutinfo_(random_table_.cells());
    (*pseudocounts_)(rows, cols, random_table_.cells());
    // Random tables are given no_supergroups_, leaving supergroups_ as the observed table set it.
    return statistic(random_table_, no_supergroups_);
}

void TColumnScorer::score(unsigned i) {
    ColumnTable table = align_.column_table(i);
    AlnColInfo& column = *align_.column(i);
    const unsigned rows = table.rows();
    const unsigned cols = table.cols();
    // The margins and the random_table_ copy are taken before the pseudocount step runs on table's
    // cells below.
    row_margins_.resize(rows);
    col_margins_.resize(cols);
    table.row_margins(row_margins_.data());
    table.col_margins(col_margins_.data());
    random_table_ = table;  // labels kept; the cells are refilled for every random table

    // The sampler is told the column before its first fill.
    sampler_.start_column(i);
    (*pseudocounts_)(rows, cols, table.cells());
    const double observed = statistic(table, supergroups_);
    double compared = observed;  // the statistic the random scores are compared with
    if (whole_) {
        whole_mutinfo_.set_margins(rows, cols, row_margins_.data(), col_margins_.data());
        compared = MWholeMutInfo::of_cells(rows, cols, table.cells());
    }
    // The rule is built on compared, the value each random sample is measured against.
    TSequentialStop rule(compared, settings_.stop_after);
    unsigned drawn = 0;
    // At most kRandomTables samples; drawn counts them, and stops_at can end the series earlier.
    while (drawn < kRandomTables) {
        sampler_.fill(rows, cols, row_margins_.data(), col_margins_.data(), random_table_.cells());
        const double sample = random_statistic(rows, cols);
        samples_[drawn++] = sample;
        if (rule.stops_at(sample)) break;
    }
    // Only the first drawn samples are passed on, the count the rule actually used.
    set_statistics(column, compared, samples_.data(), drawn, rule);
    if (whole_) column.set_statistic(observed);  // the report keeps the measure's own value
    if (settings_.model == TModel::LambdaMax) column.set_supergroups(supergroups_);
}

std::vector<TColumnOutcome> score_columns(const MultiAlign& align, const TScoringSettings& settings,
                                          const std::vector<ITableSampler*>& samplers,
                                          const std::vector<bool>& mine, const TColumnDone& done) {
    const unsigned length = align.length();
    std::vector<TColumnOutcome> outcomes(length);
    // An empty mine means every column is one to score.
    auto is_mine = [&](unsigned i) { return mine.empty() || mine[i]; };
    if (samplers.size() <= 1) {
        // With no samplers, at(0) throws std::out_of_range; with one, every column is scored on
        // this thread.
        TColumnScorer scorer(align, settings, *samplers.at(0));
        for (unsigned i = 0; i < length; ++i) {
            if (is_mine(i)) outcomes[i] = score_one(scorer, align, i);
            // done sees every column, including the ones not scored, which keep the default
            // outcome.
            if (done) done(i, outcomes[i]);
        }
        return outcomes;
    }

    TSharedColumns shared;
    shared.done.assign(length, 0);
    shared.failures.resize(length);
    auto work = [&](ITableSampler* sampler) {
        TColumnScorer scorer(align, settings, *sampler);
        for (;;) {
            unsigned i = 0;
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                // Columns not to be scored are marked done here, so the waiting caller passes over
                // them.
                while (shared.next < length && !is_mine(shared.next))
                    shared.done[shared.next++] = 1;
                // stop ends a worker after any failure or when the caller leaves; a column already
                // taken still finishes.
                if (shared.stop || shared.next >= length) break;
                i = shared.next++;
            }
            TColumnOutcome outcome;
            std::exception_ptr failure;
            // Any exception is captured, not only EColumnError, so it can be rethrown on the
            // calling thread in column order.
            try {
                outcome = score_one(scorer, align, i);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                outcomes[i] = std::move(outcome);
                shared.failures[i] = failure;
                shared.done[i] = 1;
                // Columns handed out before the failure still finish, so the caller reports every
                // earlier column before it rethrows.
                if (failure) shared.stop = true;
            }
            shared.finished.notify_all();
        }
        shared.finished.notify_all();
    };
    std::vector<std::thread> threads;
    // Stops and joins the threads on every way out of this function.
    struct Joiner {
        std::vector<std::thread>& threads;
        TSharedColumns& shared;
        // Setting stop and joining here means a rethrow below, an exception from done, or a failed
        // thread start still waits for every started thread before shared and outcomes go away.
        ~Joiner() {
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                shared.stop = true;
            }
            for (std::thread& t : threads) t.join();
        }
    } joiner{threads, shared};
    // One thread per sampler, each with its own scorer, so no sampler or scorer buffer is used by
    // two threads.
    for (ITableSampler* sampler : samplers) threads.emplace_back(work, sampler);

    // Columns are taken in order, so every column before a failed one is finished in time.
    for (unsigned i = 0; i < length; ++i) {
        {
            std::unique_lock<std::mutex> hold(shared.lock);
            // The predicate covers spurious wakeups and notifications sent before this wait began.
            shared.finished.wait(hold, [&] { return shared.done[i] != 0; });
            // Columns after i are never passed to done once a failure is rethrown.
            if (shared.failures[i]) std::rethrow_exception(shared.failures[i]);
        }
        // done runs outside the lock, in column order, and only on the calling thread.
        if (done) done(i, outcomes[i]);
    }
    return outcomes;
}

TColumnReporter::TColumnReporter(const MultiAlign& align, std::ostream& progress,
                                 std::ostream& warnings, TProgressStyle style, std::string what)
    : align_(align),
      progress_(progress),
      warnings_(warnings),
      style_(style),
      what_(std::move(what)),
      start_(std::chrono::steady_clock::now()),
      shown_(start_) {}

namespace {

// A duration in whole seconds as m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds) {
    // Rounds to whole seconds, and times that are not positive show as 0:00; 3725.4 s becomes
    // 3725, shown as 1:02:05, and 125 s as 2:05.
    const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

void TColumnReporter::show_line(unsigned done) {
    const unsigned all = align_.length();
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "\rcolumns " + std::to_string(done) + " of " + std::to_string(all) + ", " +
                       clock_text(spent) + " spent";
    // The estimate assumes the pace so far: 100 of 400 columns after 60 s gives 60 * 300 / 100 =
    // 180 s, shown as 3:00.
    if (done > 0 && done < all)
        line += ", about " + clock_text(spent * (all - done) / done) + " left";
    if (!what_.empty()) line += " (" + what_ + ")";
    // The leading carriage return brings each line back over the last one.
    progress_ << line << "\x1b[K";  // the rest of the terminal line cleared
    progress_.flush();
}

void TColumnReporter::operator()(unsigned i, const TColumnOutcome& outcome) {
    // done_ counts the columns reported so far, since calls come in column order.
    done_ = i + 1;
    if (style_ == TProgressStyle::Dots) {
        progress_ << ".";
        const float percent =
            static_cast<float>((i + 1) * 100u) / static_cast<float>(align_.length());
        // The truncated percentage must equal next_mark_ for a line break, after which the mark
        // moves up by ten.
        if (static_cast<int>(percent) == next_mark_) {
            progress_ << "\n";
            next_mark_ += 10;
        }
        progress_.flush();
    } else if (style_ == TProgressStyle::Line) {
        const auto now = std::chrono::steady_clock::now();
        // The first column always draws the line; later ones only after 250 ms have passed since
        // the last draw.
        if (i == 0 || now - shown_ >= std::chrono::milliseconds(250)) {
            shown_ = now;
            show_line(done_);
        }
    }
    AlnColInfo* column = align_.column(i);
    if (outcome.state == TColumnOutcome::Scored) scored_.push_back(column);
    if (outcome.state == TColumnOutcome::Failed)
        warnings_ << "\nException catched in function main(): at alignment position "
                  << column->position() + 1 << ":" << outcome.error;
    if (outcome.state == TColumnOutcome::Failed && style_ == TProgressStyle::Line)
        warnings_ << "\n";  // the progress line goes on below the message
}

void TColumnReporter::finish() {
    // Draws the final count, since throttling may have skipped the last columns.
    if (style_ == TProgressStyle::Line) show_line(done_);
}
