#include "driver/column_scorer.h"

#include "common/errors.h"
#include "statistics/significance.h"

namespace {

// A dot per column and a line end at every tenth of the alignment reached exactly; a mark
// skipped over is never printed.
class TProgress {
  public:
    TProgress(unsigned length, std::ostream& out) : length_(length), out_(out) {}
    void column_done(unsigned i) {
        out_ << ".";
        const float percent = static_cast<float>((i + 1) * 100u) / static_cast<float>(length_);
        if (static_cast<int>(percent) == next_mark_) {
            out_ << "\n";
            next_mark_ += 10;
        }
        out_.flush();
    }

  private:
    unsigned length_;
    std::ostream& out_;
    int next_mark_ = 10;
};

}  // namespace

TColumnScorer::TColumnScorer(const MultiAlign& align, TModel model, ITableSampler& sampler)
    : align_(align), model_(model), sampler_(sampler) {
    if (model == TModel::MutInfo) {
        pseudocounts_ = std::make_unique<Simple_PsCounts>();
    } else {
        pseudocounts_ = std::make_unique<PowCol_PsCounts>();
        supergroups_.assign(static_cast<std::size_t>(align.group_count()), 0);
    }
    samples_.resize(kRandomTables);
}

void TColumnScorer::run(std::vector<AlnColInfo*>& scored, std::ostream& progress,
                        std::ostream& warnings) {
    const unsigned length = align_.length();
    TProgress dots(length, progress);
    for (unsigned i = 0; i < length; ++i) {
        const ColumnTable table = align_.column_table(i);
        dots.column_done(i);
        if (table.rows() <= 1 || table.cols() <= 1) continue;
        AlnColInfo* column = align_.column(i);
        try {
            score(i);
            scored.push_back(column);
        } catch (const EColumnError& error) {
            warnings << "\nException catched in function main(): at alignment position "
                     << column->position() + 1 << ":" << error.what();
        }
    }
}

float TColumnScorer::statistic(const ColumnTable& table, std::vector<int>& supergroups) const {
    if (model_ == TModel::MutInfo) return mutinfo_(table.rows(), table.cols(), table.cells());
    return tree_lambda_max(table, lambda_max_, supergroups);
}

void TColumnScorer::score(unsigned i) {
    ColumnTable table = align_.column_table(i);
    AlnColInfo& column = *align_.column(i);
    const unsigned rows = table.rows();
    const unsigned cols = table.cols();
    row_margins_.resize(rows);
    col_margins_.resize(cols);
    table.row_margins(row_margins_.data());
    table.col_margins(col_margins_.data());
    random_table_ = table;  // labels kept; the cells are refilled for every random table

    sampler_.start_column(i);
    (*pseudocounts_)(rows, cols, table.cells());
    const double observed = statistic(table, supergroups_);
    for (double& sample : samples_) {
        sampler_.fill(rows, cols, row_margins_.data(), col_margins_.data(), random_table_.cells());
        (*pseudocounts_)(rows, cols, random_table_.cells());
        sample = statistic(random_table_, no_supergroups_);
    }
    set_statistics(column, observed, samples_.data(), kRandomTables);
    if (model_ == TModel::LambdaMax) column.set_supergroups(supergroups_);
}
