#include "driver/marquon_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alignment/fasta_groups.h"
#include "alignment/format_warnings.h"
#include "alignment/multi_align.h"
#include "common/errors.h"
#include "common/fatal.h"
#include "driver/column_scorer.h"
#include "driver/getopt.h"
#include "driver/output_file.h"
#include "driver/reports.h"
#include "driver/run_settings.h"
#include "driver/svg_plot.h"
#include "driver/tsv_report.h"
#include "statistics/hypergeometric.h"
#include "statistics/multiple_testing.h"
#include "statistics/random.h"
#include "statistics/significance.h"

namespace {

// ---- options ----

// Long names are tried in this order, as prefixes: new options go at the end, so that every
// existing prefix keeps its meaning.
// Values of the long options that have no short letter.
enum TLongOnly : int {
    kFasta = 256,
    kGroups,
    kGroupColumn,
    kPlot,
    kValidate,
    kOptNull,
    kOptSeed,
    kOptCutoff,
    kOptJobs
};

const cli::option kLongOptions[] = {
    {"help", 0, nullptr, 'h'},
    {"model", 1, nullptr, 'm'},
    {"output", 1, nullptr, 'o'},
    {"print", 1, nullptr, 'p'},
    {"timer", 0, nullptr, 't'},
    {"binomest", 1, nullptr, 'b'},
    {"fasta", 1, nullptr, kFasta},
    {"groups", 1, nullptr, kGroups},
    {"group-column", 1, nullptr, kGroupColumn},
    {"plot", 1, nullptr, kPlot},
    {"validate", 0, nullptr, kValidate},
    {"null", 1, nullptr, kOptNull},
    {"seed", 1, nullptr, kOptSeed},
    {"cutoff", 1, nullptr, kOptCutoff},
    {"jobs", 1, nullptr, kOptJobs},
    {nullptr, 0, nullptr, 0},
};
const char* const kShortOptions = "hm:o:p:tb:";

const char* const kBanner =
    "Marquon v. 1.0\nThis is a program for searching for genotyping position.\n";

// Message, then the usage text, both to standard error; exit status 1.
[[noreturn]] void refuse(const std::string& message, const std::string& program) {
    std::cerr << message;
    usage(std::cerr, program, 1);
}

// A whole decimal number from 1 (or 0 when zero_ok) to max, or false.
bool parse_count(const std::string& text, unsigned long long max, bool zero_ok,
                 unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && value <= max && (zero_ok || value > 0);
}

// "binomial", "bh" or "bh:LEVEL" with 0 < LEVEL <= 1 into the settings, or false.
bool parse_cutoff(const std::string& text, TRunSettings& settings) {
    if (text == "binomial") {
        settings.bh_cutoff = false;
        return true;
    }
    if (text.compare(0, 2, "bh") != 0) return false;
    settings.bh_cutoff = true;
    settings.bh_level = 0.05;
    if (text.size() == 2) return true;
    if (text[2] != ':' || text.size() == 3) return false;
    char* end = nullptr;
    const double level = std::strtod(text.c_str() + 3, &end);
    if (*end != '\0' || !(level > 0.0 && level <= 1.0)) return false;
    settings.bh_level = level;
    return true;
}

// Parses and checks the options; prints the usage text and ends the process for -h, for no
// argument at all and for wrong options. Opens no file.
TRunSettings parse_options(int argc, char* argv[]) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "marquon";
    if (argc < 2) usage(std::cout, program, 0);

    TRunSettings settings;
    bool model_given = false, form_given = false;
    bool fasta_given = false, groups_given = false, column_given = false;
    std::string model_name, form_name;
    std::string null_name = "uniform", cutoff_name = "binomial", seed_text, jobs_text;
    cli::optind = 1;
    for (int opt; (opt = cli::getopt_long(argc, argv, kShortOptions, kLongOptions)) != -1;) {
        switch (opt) {
            case 'h':
                usage(std::cout, program, 0);
            case 'm':
                model_given = true;
                model_name = cli::optarg;
                break;
            case 'o':
                form_given = true;
                form_name = cli::optarg;
                break;
            case 'p':
                settings.report_name = cli::optarg;
                break;
            case 't':
                settings.timer = true;
                break;
            case 'b':
                settings.graph_name = cli::optarg;
                break;
            case kFasta:
                fasta_given = true;
                settings.input_name = cli::optarg;
                break;
            case kGroups:
                groups_given = true;
                settings.groups_name = cli::optarg;
                break;
            case kGroupColumn:
                column_given = true;
                settings.group_column = cli::optarg;
                break;
            case kPlot:
                settings.plot_name = cli::optarg;
                break;
            case kValidate:
                settings.validate = true;
                break;
            case kOptNull:
                null_name = cli::optarg;
                break;
            case kOptSeed:
                seed_text = cli::optarg;
                break;
            case kOptCutoff:
                cutoff_name = cli::optarg;
                break;
            case kOptJobs:
                jobs_text = cli::optarg;
                break;
            case ':':
                std::exit(1);  // the parser has named the option without its parameter
            default:
                refuse("\nError: wrong option acstrmed!", program);
        }
    }

    // The input: one alignment argument, or a FASTA file and its group table (no argument).
    settings.fasta_input = fasta_given || groups_given || column_given;
    if (settings.fasta_input) {
        if (!fasta_given || settings.input_name.empty())
            fatal_exit("\nError: --groups and --group-column need --fasta FILE (aligned FASTA)");
        if (!groups_given || settings.groups_name.empty())
            fatal_exit("\nError: --fasta needs --groups FILE (a table: sequence_id<TAB>group)");
        if (column_given && settings.group_column.empty())
            fatal_exit("\nError: --group-column needs a column name");
        if (argc - cli::optind != 0)
            fatal_exit("\nError: the alignment is given with --fasta; unexpected argument: " +
                       std::string(argv[cli::optind]));
    } else {
        if (argc - cli::optind != 1) refuse("\nError: extra parameter acstrmed!", program);
        settings.input_name = argv[cli::optind];
        if (settings.input_name.empty()) refuse("\nThe input file isn't accounted!", program);
    }

    if (model_given) {
        if (model_name == "mutinfo") {
            settings.model = TModel::MutInfo;
            settings.form = TReportForm::Table;
        } else if (model_name == "lambdam") {
            settings.model = TModel::LambdaMax;
            settings.form = TReportForm::Detailed;
        } else {
            refuse("\nUnsupported model accounted: " + model_name, program);
        }
    }
    if (form_given) {
        if (form_name == "table")
            settings.form = TReportForm::Table;
        else if (form_name == "xml")
            settings.form = TReportForm::Xml;
        else if (form_name == "tsv")
            settings.form = TReportForm::Tsv;
        else
            fatal_exit("\nUnknown output format: " + form_name);
    }
    if (null_name == "hypergeometric")
        settings.null = TNull::Hypergeometric;
    else if (null_name != "uniform")
        fatal_exit("\nUnknown null distribution: " + null_name);
    if (!parse_cutoff(cutoff_name, settings)) fatal_exit("\nUnknown cut-off: " + cutoff_name);
    settings.seed = THypergeometricSampler::kDefaultSeed;
    if (!seed_text.empty() && !parse_count(seed_text, ~0ull, true, settings.seed))
        fatal_exit("\nWrong seed: " + seed_text);
    unsigned long long jobs = std::max(1u, std::thread::hardware_concurrency());
    if (!jobs_text.empty() && !parse_count(jobs_text, 1024, false, jobs))
        fatal_exit("\nWrong number of jobs: " + jobs_text);
    settings.jobs = static_cast<unsigned>(jobs);
    return settings;
}

// True when both paths are given and name one file.
bool one_file(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && (a == b || same_file(a, b));
}

// Refuses output paths that would overwrite an input, or each other.
void check_output_paths(const TRunSettings& s) {
    for (const std::string* name : {&s.report_name, &s.graph_name, &s.plot_name})
        if (one_file(*name, s.input_name) || one_file(*name, s.groups_name))
            throw EFatalError("\nThe output file is the input file: " + *name);
    if (one_file(s.report_name, s.graph_name))
        throw EFatalError("\nThe report and the graph are one file: " + s.report_name);
    if (one_file(s.plot_name, s.report_name) || one_file(s.plot_name, s.graph_name))
        throw EFatalError("\nThe plot and another output are one file: " + s.plot_name);
}

// The alignment of the run: the grouped file, or the FASTA file and its table turned into the
// grouped text (so that the run is the grouped-format run of the same data).
std::unique_ptr<MultiAlign> read_alignment(const TRunSettings& s) {
    if (!s.fasta_input) return std::make_unique<MultiAlign>(s.input_name);
    std::istringstream text(fasta_groups_text(s.input_name, s.groups_name, s.group_column));
    return std::make_unique<MultiAlign>(text, s.input_name, std::cerr);
}

// ---- the run ----

// Flushes standard output and raises the error of a failed write there (a full disk, a closed
// pipe), so that a lost report or progress never ends in "OK!".
void check_standard_output() {
    std::cout.flush();
    if (!std::cout) throw EFatalError("\nUnable to write to standard output");
}

// One pass: read, score, estimate, report. Output files are opened once the input has been
// read, and replace what their paths held only after every output has been written and checked.
int run(const TRunSettings& settings, const TRunHooks& hooks) {
    check_output_paths(settings);
    const bool to_stdout = settings.report_name.empty();
    // The XML and tab-separated reports have no banner; the tab-separated one is the table alone,
    // with progress and "OK!" on standard error.
    const bool banner = settings.form != TReportForm::Xml && settings.form != TReportForm::Tsv;
    std::ostream& progress = settings.form == TReportForm::Tsv ? std::cerr : std::cout;
    if (to_stdout && banner) {
        std::cout << kBanner;
        std::cout.flush();
    }

    const std::unique_ptr<MultiAlign> read_align = read_alignment(settings);
    const MultiAlign& align = *read_align;
    if (settings.validate && !settings.fasta_input) std::cerr << format_warnings(align);
    const unsigned length = align.length();

    std::optional<TOutputFile> report_file, graph_file;
    if (!to_stdout && hooks.writes_files) {
        report_file.emplace(settings.report_name,
                            "\nUnable to open output file: ", "\nUnable to write output file: ");
        if (banner) report_file->stream() << kBanner;
    }
    if (!settings.graph_name.empty() && hooks.writes_files)
        graph_file.emplace(settings.graph_name, "\nUnable to open output file ",
                           "\nUnable to write output file ");
    std::optional<TOutputFile> plot_file;
    if (!settings.plot_name.empty() && hooks.writes_files)
        plot_file.emplace(settings.plot_name,
                          "\nUnable to open output file: ", "\nUnable to write output file: ");
    std::ostream& out = report_file ? report_file->stream() : std::cout;

    // The uniform null is one stream for the whole run: its columns cannot be shared out.
    TUniformSampler uniform;
    std::vector<std::unique_ptr<THypergeometricSampler>> streams;
    std::vector<ITableSampler*> samplers;
    if (settings.null == TNull::Uniform) {
        samplers.push_back(&uniform);
    } else {
        for (unsigned k = 0; k < std::max(1u, std::min(settings.jobs, length)); ++k) {
            streams.push_back(std::make_unique<THypergeometricSampler>(settings.seed));
            samplers.push_back(streams.back().get());
        }
    }
    if (settings.timer) progress << "\nStarting progress indication:\n";
    TColumnReporter reporter(align, progress, std::cerr);
    const TColumnDone done = [&reporter](unsigned i, const TColumnOutcome& outcome) {
        reporter(i, outcome);
    };
    if (hooks.score_all)
        hooks.score_all(align, settings.model, samplers, settings.null != TNull::Uniform, done);
    else
        score_columns(align, settings.model, samplers, {}, done);
    std::vector<AlnColInfo*>& scored = reporter.scored();

    double cutoff = 0.0;
    double least = 1.0;  // smallest probability of the binomial estimator
    if (!graph_file) {
        cutoff = binomial_estimator(scored, length, nullptr, nullptr, &least);
    } else {
        std::vector<int> graph_k(std::max(length, 1u), 0);
        std::vector<double> graph_p(std::max(length, 1u), 0.0);
        cutoff = binomial_estimator(scored, length, graph_k.data(), graph_p.data(), &least);
        binomest_dump(graph_file->stream(), length, graph_k.data(), graph_p.data());
    }
    if (settings.bh_cutoff) {
        std::vector<double> pvalues;
        for (const AlnColInfo* column : scored) pvalues.push_back(column->p_value());
        cutoff = bh_cutoff(pvalues, settings.bh_level, length);
    } else if (!scored.empty() && least >= 1.0) {
        std::cerr << "\nWarning binomial_estimator(): no p-value level is less likely than "
                     "certain under chance; the marks are not evidence against chance!";
    }

    std::sort(scored.begin(), scored.end(), [](const AlnColInfo* a, const AlnColInfo* b) {
        return a->position() < b->position();
    });
    write_report(out, std::cout, settings.form, settings.model, settings.input_name, align, scored,
                 cutoff);
    if (plot_file) {
        const TPlotTitle title{settings.input_name, settings.model == TModel::MutInfo
                                                        ? "Mutual Information"
                                                        : "Lambda Tree Max"};
        write_svg_plot(plot_file->stream(), title, align, scored, cutoff,
                       p_resolution(kRandomTables));
    }

    check_standard_output();
    if (graph_file) graph_file->close();
    if (report_file) report_file->close();
    if (plot_file) plot_file->close();
    if (graph_file) graph_file->commit();
    if (report_file) report_file->commit();
    if (plot_file) plot_file->commit();
    progress << "\nOK!";
    check_standard_output();
    return 0;
}

}  // namespace

void usage(std::ostream& out, const std::string& program, int status) {
    out << "\nThis is a program for searching for genotyping positions"
        << "\nin multiple alignment divided into phylogenetic groups."
        << "\nUsage: %" << program << " [options] <alignment>."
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

int marquon_main(int argc, char* argv[], const TRunHooks& hooks) {
    try {
        return run(parse_options(argc, argv), hooks);
    } catch (const EFatalError& error) {
        fatal_exit(error.what());
    }
}
