#include "driver/column_scorer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "statistics/rounds.h"
#include "statistics/significance.h"

namespace {

// One column through a scorer: skipped, scored, or dropped with its error.
TColumnOutcome score_one(TColumnScorer& scorer, const MultiAlign& align, unsigned i) {
    TColumnOutcome outcome;
    const ColumnTable table = align.column_table(i);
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
    std::vector<char> done;
    std::vector<std::exception_ptr> failures;
};

}  // namespace

TScoringSettings scoring_settings(const TRunSettings& settings) {
    TScoringSettings scoring;
    scoring.model = settings.model;
    if (settings.null == TNull::Hypergeometric) {
        scoring.double_precision = true;
        scoring.stop_after = settings.stop_after;
        scoring.rounds = settings.rounds;
        scoring.rounds_error = settings.rounds_error;
        scoring.bh_level = settings.bh_level;
        if (settings.rounds) scoring.stop_after = 0;
    }
    return scoring;
}

TColumnScorer::TColumnScorer(const MultiAlign& align, const TScoringSettings& settings,
                             ITableSampler& sampler)
    : align_(align),
      settings_(settings),
      whole_(settings.model == TModel::MutInfo && settings.double_precision),
      sampler_(sampler) {
    if (settings.model == TModel::MutInfo) {
        pseudocounts_ = std::make_unique<Simple_PsCounts>();
    } else {
        pseudocounts_ = std::make_unique<PowCol_PsCounts>();
        supergroups_.assign(static_cast<std::size_t>(align.group_count()), 0);
    }
    samples_.resize(kRandomTables);
}

float TColumnScorer::statistic(const ColumnTable& table, std::vector<int>& supergroups) const {
    if (settings_.model == TModel::MutInfo)
        return mutinfo_(table.rows(), table.cols(), table.cells());
    return tree_lambda_max(table, lambda_max_, supergroups);
}

// The score of the random table just drawn, measured as the observed one is compared.
double TColumnScorer::random_statistic(unsigned rows, unsigned cols) {
    if (whole_) return whole_mutinfo_(random_table_.cells());
    (*pseudocounts_)(rows, cols, random_table_.cells());
    return statistic(random_table_, no_supergroups_);
}

ColumnTable TColumnScorer::prepare(unsigned i) {
    ColumnTable table = align_.column_table(i);
    const unsigned rows = table.rows();
    const unsigned cols = table.cols();
    row_margins_.resize(rows);
    col_margins_.resize(cols);
    table.row_margins(row_margins_.data());
    table.col_margins(col_margins_.data());
    random_table_ = table;  // labels kept; the cells are refilled for every random table
    (*pseudocounts_)(rows, cols, table.cells());
    if (whole_) whole_mutinfo_.set_margins(rows, cols, row_margins_.data(), col_margins_.data());
    return table;
}

void TColumnScorer::score(unsigned i) {
    const ColumnTable table = prepare(i);
    AlnColInfo& column = *align_.column(i);
    const unsigned rows = table.rows();
    const unsigned cols = table.cols();
    sampler_.start_column(i);
    const double observed = statistic(table, supergroups_);
    double compared = observed;  // the statistic the random scores are compared with
    if (whole_) compared = MWholeMutInfo::of_cells(rows, cols, table.cells());
    TSequentialStop rule(compared, settings_.stop_after);
    unsigned drawn = 0;
    while (drawn < kRandomTables) {
        sampler_.fill(rows, cols, row_margins_.data(), col_margins_.data(), random_table_.cells());
        const double sample = random_statistic(rows, cols);
        samples_[drawn++] = sample;
        if (rule.stops_at(sample)) break;
    }
    set_statistics(column, compared, samples_.data(), drawn, rule);
    if (whole_) column.set_statistic(observed);  // the report keeps the measure's own value
    if (settings_.model == TModel::LambdaMax) column.set_supergroups(supergroups_);
}

void TColumnScorer::begin(unsigned i, TColumnDraws& draws) {
    const ColumnTable table = prepare(i);
    draws.observed = statistic(table, supergroups_);
    draws.compared = whole_ ? MWholeMutInfo::of_cells(table.rows(), table.cols(), table.cells())
                            : draws.observed;
    if (settings_.model == TModel::LambdaMax) draws.supergroups = supergroups_;
    sampler_.start_column(i);
    sampler_.save_column(draws.stream);
}

void TColumnScorer::draw(unsigned i, TColumnDraws& draws, unsigned tables) {
    const ColumnTable table = prepare(i);
    const unsigned rows = table.rows();
    const unsigned cols = table.cols();
    const double threshold = tie_threshold(draws.compared);
    sampler_.resume_column(draws.stream);
    for (; draws.drawn < tables; ++draws.drawn) {
        sampler_.fill(rows, cols, row_margins_.data(), col_margins_.data(), random_table_.cells());
        const double sample = random_statistic(rows, cols);
        if (!(sample < threshold)) ++draws.reached;
        if (draws.reached == 0) draws.samples.push_back(sample);
    }
    if (draws.reached > 0) std::vector<double>().swap(draws.samples);  // no tail needed now
    sampler_.save_column(draws.stream);
}

void TColumnScorer::finish(unsigned i, TColumnDraws& draws) const {
    AlnColInfo& column = *align_.column(i);
    if (draws.reached == 0) {
        // No table reaches: the normal tail of the scores, as for a column drawn at once.
        set_statistics(column, draws.compared, draws.samples.data(), draws.drawn);
    } else {
        // The share reaching, computed as set_statistics computes it.
        column.set_p_value(1.0 - static_cast<double>(draws.drawn - draws.reached) / draws.drawn);
        column.set_statistic(draws.compared);
        column.set_tables(draws.drawn);
    }
    if (whole_) column.set_statistic(draws.observed);
    if (settings_.model == TModel::LambdaMax) column.set_supergroups(draws.supergroups);
    std::vector<double>().swap(draws.samples);
}

namespace {

// Tables of the first round of a column, and the growth of its tables from round to round.
constexpr unsigned kFirstRound = 50;
constexpr double kRoundGrowth = 1.25;

// The columns drawn in rounds: each round draws the open columns' tables up to the round's
// count (in threads, any column on any thread: a column's tables follow from its own stream),
// then bounds every column's p-value of all 10,000 tables and takes the Benjamini-Hochberg
// decisions at both ends of the bounds; a column whose decision is the same at both ends, or
// that has all its tables, is settled. Columns are reported in column order once settled.
std::vector<TColumnOutcome> score_in_rounds(const MultiAlign& align,
                                            const TScoringSettings& settings,
                                            const std::vector<ITableSampler*>& samplers,
                                            const TColumnDone& done) {
    const unsigned length = align.length();
    std::vector<TColumnOutcome> outcomes(length);
    std::vector<unsigned> active;  // the columns with a table to score
    for (unsigned i = 0; i < length; ++i) {
        const ColumnTable table = align.column_table(i);
        if (table.rows() > 1 && table.cols() > 1) active.push_back(i);
    }
    enum TState : char { Open, Settled, Failed };
    std::vector<TState> state(active.size(), Open);
    std::vector<TColumnDraws> draws(active.size());
    std::vector<char> final_column(length, 1);  // reported once every column before is final
    for (const unsigned i : active) final_column[i] = 0;
    std::vector<std::unique_ptr<TColumnScorer>> scorers;
    for (ITableSampler* sampler : samplers)
        scorers.push_back(std::make_unique<TColumnScorer>(align, settings, *sampler));

    const std::vector<unsigned> schedule = round_schedule(kFirstRound, kRoundGrowth, kRandomTables);
    // The error of the run shared out over every column and round (Bonferroni).
    const double alpha =
        settings.rounds_error / (static_cast<double>(std::max<std::size_t>(active.size(), 1)) *
                                 static_cast<double>(schedule.size()));
    const double resolution = 1.0 / kRandomTables;
    const TFullDrawBounds bounds(kRandomTables, alpha);
    unsigned reported = 0;
    for (std::size_t round = 0; round < schedule.size(); ++round) {
        std::vector<std::size_t> work;
        for (std::size_t k = 0; k < active.size(); ++k)
            if (state[k] == Open) work.push_back(k);
        if (work.empty()) break;
        // Draws the work in threads; each column's error, if any, is kept in its place.
        std::vector<std::string> errors(work.size());
        std::vector<std::exception_ptr> failures(scorers.size());
        std::atomic<std::size_t> next{0};
        auto run = [&](std::size_t s) {
            try {
                for (std::size_t w; (w = next++) < work.size();) {
                    const std::size_t k = work[w];
                    try {
                        if (round == 0) scorers[s]->begin(active[k], draws[k]);
                        scorers[s]->draw(active[k], draws[k], schedule[round]);
                    } catch (const EColumnError& error) {
                        errors[w] = error.what();
                        state[k] = Failed;
                    }
                }
            } catch (...) {
                failures[s] = std::current_exception();
                next = work.size();
            }
        };
        if (scorers.size() == 1 || work.size() == 1) {
            run(0);
        } else {
            std::vector<std::thread> threads;
            for (std::size_t s = 0; s < scorers.size(); ++s) threads.emplace_back(run, s);
            for (std::thread& t : threads) t.join();
        }
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        for (std::size_t w = 0; w < work.size(); ++w) {
            const std::size_t k = work[w];
            if (state[k] != Failed) {
                const TCountBounds b = bounds(draws[k].drawn, draws[k].reached);
                draws[k].low = std::max(b.low * resolution, resolution);
                draws[k].high = std::max(b.high * resolution, resolution);
                continue;
            }
            outcomes[active[k]].state = TColumnOutcome::Failed;
            outcomes[active[k]].error = errors[w];
            final_column[active[k]] = 1;
        }
        // The decisions over the columns still scored, at both ends of their bounds.
        std::vector<std::size_t> scored;
        std::vector<double> low, high;
        for (std::size_t k = 0; k < active.size(); ++k)
            if (state[k] != Failed) {
                scored.push_back(k);
                low.push_back(draws[k].low);
                high.push_back(draws[k].high);
            }
        const std::vector<TDecision> decisions = bh_decisions(low, high, settings.bh_level);
        for (std::size_t j = 0; j < scored.size(); ++j) {
            const std::size_t k = scored[j];
            if (state[k] != Open) continue;
            if (decisions[j] == TDecision::Open && draws[k].drawn < kRandomTables) continue;
            state[k] = Settled;
            scorers[0]->finish(active[k], draws[k]);
            outcomes[active[k]].state = TColumnOutcome::Scored;
            final_column[active[k]] = 1;
        }
        for (; reported < length && final_column[reported]; ++reported)
            if (done) done(reported, outcomes[reported]);
    }
    for (; reported < length; ++reported)
        if (done) done(reported, outcomes[reported]);
    return outcomes;
}

}  // namespace

std::vector<TColumnOutcome> score_columns(const MultiAlign& align, const TScoringSettings& settings,
                                          const std::vector<ITableSampler*>& samplers,
                                          const std::vector<bool>& mine, const TColumnDone& done) {
    if (settings.rounds && mine.empty()) return score_in_rounds(align, settings, samplers, done);
    const unsigned length = align.length();
    std::vector<TColumnOutcome> outcomes(length);
    auto is_mine = [&](unsigned i) { return mine.empty() || mine[i]; };
    if (samplers.size() <= 1) {
        TColumnScorer scorer(align, settings, *samplers.at(0));
        for (unsigned i = 0; i < length; ++i) {
            if (is_mine(i)) outcomes[i] = score_one(scorer, align, i);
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
                while (shared.next < length && !is_mine(shared.next))
                    shared.done[shared.next++] = 1;
                if (shared.stop || shared.next >= length) break;
                i = shared.next++;
            }
            TColumnOutcome outcome;
            std::exception_ptr failure;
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
        ~Joiner() {
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                shared.stop = true;
            }
            for (std::thread& t : threads) t.join();
        }
    } joiner{threads, shared};
    for (ITableSampler* sampler : samplers) threads.emplace_back(work, sampler);

    // Columns are taken in order, so every column before a failed one is finished in time.
    for (unsigned i = 0; i < length; ++i) {
        {
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.finished.wait(hold, [&] { return shared.done[i] != 0; });
            if (shared.failures[i]) std::rethrow_exception(shared.failures[i]);
        }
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
    if (done > 0 && done < all)
        line += ", about " + clock_text(spent * (all - done) / done) + " left";
    if (!what_.empty()) line += " (" + what_ + ")";
    progress_ << line << "\x1b[K";  // the rest of the terminal line cleared
    progress_.flush();
}

void TColumnReporter::operator()(unsigned i, const TColumnOutcome& outcome) {
    done_ = i + 1;
    if (style_ == TProgressStyle::Dots) {
        progress_ << ".";
        const float percent =
            static_cast<float>((i + 1) * 100u) / static_cast<float>(align_.length());
        if (static_cast<int>(percent) == next_mark_) {
            progress_ << "\n";
            next_mark_ += 10;
        }
        progress_.flush();
    } else if (style_ == TProgressStyle::Line) {
        const auto now = std::chrono::steady_clock::now();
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
    if (style_ == TProgressStyle::Line) show_line(done_);
}
