#include "driver/marquon_main.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/fatal.h"
#include "alignment/multi_align.h"
#include "driver/getopt.h"
#include "driver/reports.h"
#include "statistics/measures.h"
#include "statistics/pseudocounts.h"
#include "statistics/random.h"
#include "statistics/significance.h"

namespace {

std::string program_path = "marquon";

const cli::option kLongOptions[] = {
    {"help", 0, nullptr, 'h'},  {"model", 1, nullptr, 'm'}, {"output", 1, nullptr, 'o'},
    {"print", 1, nullptr, 'p'}, {"timer", 0, nullptr, 't'}, {"binomest", 1, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};
const char* const kShortOptions = "hm:o:p:tb:";

// Message, then the usage text, both to standard error; exit status 1.
[[noreturn]] void refuse(const std::string& message) {
    std::cerr << message;
    usage(std::cerr, 1);
}

// Prints a dot per column and a line end at every tenth of the alignment reached exactly.
class TProgress {
public:
    explicit TProgress(unsigned length) : length_(length) {}
    void column_done(unsigned i) {
        std::cout << ".";
        const float percent = static_cast<float>((i + 1) * 100u) / static_cast<float>(length_);
        if (static_cast<int>(percent) == next_mark_) {
            std::cout << "\n";
            next_mark_ += 10;
        }
        std::cout.flush();
    }

private:
    unsigned length_;
    int next_mark_ = 10;
};

// Scores every column; the scored columns' records enter `scored` in alignment order.
class TColumnScorer {
public:
    TColumnScorer(const MultiAlign& align, TModel model, ITableSampler& sampler)
        : align_(align), model_(model), sampler_(sampler) {
        if (model == TModel::MutInfo) {
            pseudocounts_ = std::make_unique<Simple_PsCounts>();
        } else {
            pseudocounts_ = std::make_unique<PowCol_PsCounts>();
            supergroups_.assign(static_cast<std::size_t>(align.group_count()), 0);
        }
        samples_.resize(kRandomTables);
    }

    void run(std::vector<AlnColInfo*>& scored) {
        const unsigned length = align_.length();
        TProgress progress(length);
        for (unsigned i = 0; i < length; ++i) {
            ColumnTable table = align_.column_table(i);
            progress.column_done(i);
            if (table.rows() <= 1 || table.cols() <= 1) continue;
            AlnColInfo* column = align_.column(i);
            sampler_.start_column(i);
            try {
                score(table, *column);
                scored.push_back(column);
            } catch (const EColumnError& error) {
                std::cerr << "\nException catched in function main(): at alignment position "
                          << column->position() + 1 << ":" << error.what();
            }
        }
    }

private:
    float statistic(const ColumnTable& table, std::vector<int>& supergroups) const {
        if (model_ == TModel::MutInfo) return mutinfo_(table.rows(), table.cols(), table.cells());
        return tree_lambda_max(table, lambda_max_, supergroups);
    }

    // Observed statistic and its p-value against kRandomTables tables of the same margins.
    void score(ColumnTable& table, AlnColInfo& column) {
        const unsigned rows = table.rows();
        const unsigned cols = table.cols();
        row_margins_.resize(rows);
        col_margins_.resize(cols);
        table.row_margins(row_margins_.data());
        table.col_margins(col_margins_.data());
        random_table_ = table;  // labels kept; the cells are refilled for every random table

        (*pseudocounts_)(rows, cols, table.cells());
        const double observed = statistic(table, supergroups_);
        for (double& sample : samples_) {
            sampler_.fill(rows, cols, row_margins_.data(), col_margins_.data(),
                          random_table_.cells());
            (*pseudocounts_)(rows, cols, random_table_.cells());
            sample = statistic(random_table_, no_supergroups_);
        }
        column.set_statistics(observed, samples_.data(), kRandomTables);
        if (model_ == TModel::LambdaMax) column.set_supergroups(supergroups_);
    }

    const MultiAlign& align_;
    TModel model_;
    ITableSampler& sampler_;
    MMutInfo mutinfo_;       // the measure of "mutinfo"
    MLambdaMax lambda_max_;  // the measure of the "lambdam" tree
    std::unique_ptr<IPseudocounts> pseudocounts_;
    std::vector<int> supergroups_;     // filled for the observed table under "lambdam"
    std::vector<int> no_supergroups_;  // stays empty: random tables record no supergroups
    std::vector<int> row_margins_, col_margins_;
    ColumnTable random_table_;
    std::vector<double> samples_;
};

int run(int argc, char* argv[]);

}  // namespace

void usage(std::ostream& out, int status) {
    out << "\nThis is a program for searching for genotyping positions"
        << "\nin multiple alignment divided into phylogenetic groups."
        << "\nUsage: %" << program_path << " [options] <alignment>."
        << "\nOPTIONS\n\t-h --help\tDisplay this usage information."
        << "\n\t-m --model <arg>\tStatistical model for alignment scoring."
        << "\n\t\tmutinfo\t- the mutual information"
        << "\n\t\tlambdam\t- the tree lambda-max method."
        << "\n\t-o --output <FORM>\t-sets up the otput format:"
        << "\n\t\ttable\t- output in the table form"
        << "\n\t\txml\t- in the XML form"
        << "\n\t-p --print <OutFile>\tOutputs results in a file."
        << "\n\t-t --timer\tOutputs progress indicator in STDOUT."
        << "\n\t-b --binomest <fname>\tDump in the file <fname> binomial estimator graph.";
    out.flush();
    std::exit(status);
}

int marquon_main(int argc, char* argv[]) {
    try {
        return run(argc, argv);
    } catch (const EFatalError& error) {
        fatal_exit(error.what());
    }
}

namespace {

int run(int argc, char* argv[]) {
    if (argc > 0 && argv[0] != nullptr) program_path = argv[0];
    if (argc < 2) usage(std::cout, 0);

    bool model_given = false, form_given = false, timer = false;
    std::string model_name, form_name, binomest_name;
    std::ofstream print_file;
    std::ostream* out = &std::cout;

    cli::optind = 1;
    for (int opt; (opt = cli::getopt_long(argc, argv, kShortOptions, kLongOptions)) != -1;) {
        switch (opt) {
            case 'h': usage(std::cout, 0);
            case 'm':
                model_given = true;
                model_name = cli::optarg;
                break;
            case 'o':
                form_given = true;
                form_name = cli::optarg;
                break;
            case 'p':
                if (print_file.is_open()) print_file.close();
                print_file.open(cli::optarg, std::ios::out | std::ios::trunc);
                if (!print_file) fatal_exit(std::string("\nUnable to open output file: ") + cli::optarg);
                out = &print_file;
                break;
            case 't': timer = true; break;
            case 'b': binomest_name = cli::optarg; break;
            case ':': std::exit(1);  // the parser has named the option without its parameter
            default: refuse("\nError: wrong option acstrmed!");
        }
    }

    if (argc - cli::optind != 1) refuse("\nError: extra parameter acstrmed!");
    const std::string input_name = argv[cli::optind];
    if (input_name.empty()) refuse("\nThe input file isn't accounted!");

    TModel model = TModel::MutInfo;
    TReportForm form = TReportForm::Table;
    if (model_given) {
        if (model_name == "mutinfo") {
            model = TModel::MutInfo;
            form = TReportForm::Table;
        } else if (model_name == "lambdam") {
            model = TModel::LambdaMax;
            form = TReportForm::Detailed;
        } else {
            refuse("\nUnsupported model accounted: " + model_name);
        }
    }
    if (form_given) {
        if (form_name == "table") form = TReportForm::Table;
        else if (form_name == "xml") form = TReportForm::Xml;
        else fatal_exit("\nUnknown output format: " + form_name);
    }

    if (form != TReportForm::Xml) {
        *out << "Marquon v. 1.0\nThis is a program for searching for genotyping position.\n";
        out->flush();
    }

    const MultiAlign align(input_name);
    const unsigned length = align.length();
    TUniformSampler sampler;  // the run's one random stream
    TColumnScorer scorer(align, model, sampler);
    if (timer) std::cout << "\nStarting progress indication:\n";
    std::vector<AlnColInfo*> scored;
    scorer.run(scored);

    std::vector<int> graph_k;
    std::vector<double> graph_p;
    double cutoff = 0.0;
    if (binomest_name.empty()) {
        cutoff = binomial_estimator(scored, length);
    } else {
        graph_k.assign(std::max(length, 1u), 0);
        graph_p.assign(std::max(length, 1u), 0.0);
        cutoff = binomial_estimator(scored, length, graph_k.data(), graph_p.data());
        binomest_dump(binomest_name, length, graph_k.data(), graph_p.data());
    }

    std::sort(scored.begin(), scored.end(), [](const AlnColInfo* a, const AlnColInfo* b) {
        return a->position() < b->position();
    });
    write_report(*out, form, model, input_name, align, scored, cutoff);

    if (print_file.is_open()) print_file.close();
    std::cout << "\nOK!";
    std::cout.flush();
    return 0;
}

}  // namespace
