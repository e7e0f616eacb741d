#include "driver/marquon_main.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "alignment/multi_align.h"
#include "common/errors.h"
#include "common/fatal.h"
#include "driver/column_scorer.h"
#include "driver/getopt.h"
#include "driver/output_file.h"
#include "driver/reports.h"
#include "driver/run_settings.h"
#include "statistics/random.h"
#include "statistics/significance.h"

namespace {

// ---- options ----

// Long names are tried in this order, as prefixes: new options go at the end, so that every
// existing prefix keeps its meaning.
const cli::option kLongOptions[] = {
    {"help", 0, nullptr, 'h'},  {"model", 1, nullptr, 'm'}, {"output", 1, nullptr, 'o'},
    {"print", 1, nullptr, 'p'}, {"timer", 0, nullptr, 't'}, {"binomest", 1, nullptr, 'b'},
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

// Parses and checks the options; prints the usage text and ends the process for -h, for no
// argument at all and for wrong options. Opens no file.
TRunSettings parse_options(int argc, char* argv[]) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "marquon";
    if (argc < 2) usage(std::cout, program, 0);

    TRunSettings settings;
    bool model_given = false, form_given = false;
    std::string model_name, form_name;
    cli::optind = 1;
    for (int opt; (opt = cli::getopt_long(argc, argv, kShortOptions, kLongOptions)) != -1;) {
        switch (opt) {
            case 'h': usage(std::cout, program, 0);
            case 'm':
                model_given = true;
                model_name = cli::optarg;
                break;
            case 'o':
                form_given = true;
                form_name = cli::optarg;
                break;
            case 'p': settings.report_name = cli::optarg; break;
            case 't': settings.timer = true; break;
            case 'b': settings.graph_name = cli::optarg; break;
            case ':': std::exit(1);  // the parser has named the option without its parameter
            default: refuse("\nError: wrong option acstrmed!", program);
        }
    }

    if (argc - cli::optind != 1) refuse("\nError: extra parameter acstrmed!", program);
    settings.input_name = argv[cli::optind];
    if (settings.input_name.empty()) refuse("\nThe input file isn't accounted!", program);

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
        if (form_name == "table") settings.form = TReportForm::Table;
        else if (form_name == "xml") settings.form = TReportForm::Xml;
        else fatal_exit("\nUnknown output format: " + form_name);
    }
    return settings;
}

// Refuses output paths that would overwrite the input, or each other.
void check_output_paths(const TRunSettings& s) {
    for (const std::string* name : {&s.report_name, &s.graph_name})
        if (!name->empty() && (*name == s.input_name || same_file(*name, s.input_name)))
            throw EFatalError("\nThe output file is the input file: " + *name);
    if (!s.report_name.empty() &&
        (s.report_name == s.graph_name || same_file(s.report_name, s.graph_name)))
        throw EFatalError("\nThe report and the graph are one file: " + s.report_name);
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
int run(const TRunSettings& settings) {
    check_output_paths(settings);
    const bool to_stdout = settings.report_name.empty();
    if (to_stdout && settings.form != TReportForm::Xml) {
        std::cout << kBanner;
        std::cout.flush();
    }

    const MultiAlign align(settings.input_name);
    const unsigned length = align.length();

    std::optional<TOutputFile> report_file, graph_file;
    if (!to_stdout) {
        report_file.emplace(settings.report_name, "\nUnable to open output file: ",
                            "\nUnable to write output file: ");
        if (settings.form != TReportForm::Xml) report_file->stream() << kBanner;
    }
    if (!settings.graph_name.empty())
        graph_file.emplace(settings.graph_name, "\nUnable to open output file ",
                           "\nUnable to write output file ");
    std::ostream& out = to_stdout ? std::cout : report_file->stream();

    TUniformSampler sampler;  // the run's one random stream
    TColumnScorer scorer(align, settings.model, sampler);
    if (settings.timer) std::cout << "\nStarting progress indication:\n";
    std::vector<AlnColInfo*> scored;
    scorer.run(scored, std::cout, std::cerr);

    double cutoff = 0.0;
    if (!graph_file) {
        cutoff = binomial_estimator(scored, length);
    } else {
        std::vector<int> graph_k(std::max(length, 1u), 0);
        std::vector<double> graph_p(std::max(length, 1u), 0.0);
        cutoff = binomial_estimator(scored, length, graph_k.data(), graph_p.data());
        binomest_dump(graph_file->stream(), length, graph_k.data(), graph_p.data());
    }

    std::sort(scored.begin(), scored.end(), [](const AlnColInfo* a, const AlnColInfo* b) {
        return a->position() < b->position();
    });
    write_report(out, std::cout, settings.form, settings.model, settings.input_name, align, scored,
                 cutoff);

    check_standard_output();
    if (graph_file) graph_file->close();
    if (report_file) report_file->close();
    if (graph_file) graph_file->commit();
    if (report_file) report_file->commit();
    std::cout << "\nOK!";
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

int marquon_main(int argc, char* argv[]) {
    try {
        return run(parse_options(argc, argv));
    } catch (const EFatalError& error) {
        fatal_exit(error.what());
    }
}
