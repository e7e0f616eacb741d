#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "driver/getopt.h"

namespace {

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
    kOptJobs,
    kReference,
    kVersion,
    kQuiet,
    kOptStopAfter,
    kPanel,
    kPanelFrom,
    kPanelPurity,
    kRounds,
    kRoundsError
};

// Long names are tried in this order, as prefixes: new options go at the end, so that every
// existing prefix keeps its meaning.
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
    {"reference", 1, nullptr, kReference},
    {"version", 0, nullptr, kVersion},
    {"quiet", 0, nullptr, kQuiet},
    {"stop-after", 1, nullptr, kOptStopAfter},
    // "panel" after its longer forms: a row whose name begins the text wins.
    {"panel-from", 1, nullptr, kPanelFrom},
    {"panel-purity", 1, nullptr, kPanelPurity},
    {"panel", 1, nullptr, kPanel},
    {"rounds-error", 1, nullptr, kRoundsError},  // before "rounds", as above
    {"rounds", 0, nullptr, kRounds},
    {nullptr, 0, nullptr, 0},
};
const char* const kShortOptions = "hm:o:p:tb:";
const char* const kVersionText = MARQUON_VERSION;

// A whole decimal number from 1 (or 0 when zero_ok) to max, or false.
bool parse_count(const std::string& text, unsigned long long max, bool zero_ok,
                 unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && value <= max && (zero_ok || value > 0);
}

// A number P with 0 < P <= 1 into share, or false.
bool parse_share(const std::string& text, double& share) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value > 0.0 && value <= 1.0)) return false;
    share = value;
    return true;
}

// "binomial", "bh" or "bh:LEVEL" with 0 < LEVEL <= 1 into the settings, or false.
bool parse_cutoff(const std::string& text, TRunSettings& settings) {
    if (text == "binomial") {
        settings.bh_cutoff = false;
        return true;
    }
    if (text.compare(0, 2, "bh") != 0) return false;
    settings.bh_cutoff = true;
    if (text.size() == 2) return true;
    if (text[2] != ':') return false;
    return parse_share(text.substr(3), settings.bh_level);
}

// True when the name ends in ".svg", in any case.
bool ends_with_svg(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".svg";
}

}  // namespace

TCommandLine parse_options(int argc, char* argv[]) {
    TCommandLine command;
    if (argc < 2) {
        command.action = TCommandLine::TAction::Help;
        return command;
    }
    TRunSettings& settings = command.settings;
    bool model_given = false, form_given = false;
    bool fasta_given = false, groups_given = false, column_given = false, reference_given = false;
    std::string model_name, form_name;
    std::string null_name = "uniform", cutoff_name = "binomial", seed_text, jobs_text;
    std::string stop_text, panel_from_text, purity_text;
    bool panel_given = false;
    std::string rounds_error_text;
    cli::optind = 1;
    for (int opt; (opt = cli::getopt_long(argc, argv, kShortOptions, kLongOptions)) != -1;) {
        switch (opt) {
            case 'h':
                command.action = TCommandLine::TAction::Help;
                return command;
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
            case kReference:
                reference_given = true;
                settings.reference_id = cli::optarg;
                break;
            case kVersion:
                command.action = TCommandLine::TAction::Version;
                return command;
            case kQuiet:
                settings.quiet = true;
                break;
            case kOptStopAfter:
                stop_text = cli::optarg;
                break;
            case kPanel:
                panel_given = true;
                settings.panel_name = cli::optarg;
                break;
            case kPanelFrom:
                panel_from_text = cli::optarg;
                break;
            case kPanelPurity:
                purity_text = cli::optarg;
                break;
            case kRounds:
                settings.rounds = true;
                break;
            case kRoundsError:
                rounds_error_text = cli::optarg;
                break;
            case ':':
                throw EFatalError("");  // the parser has named the option without its parameter
            default:
                throw EUsageError("\nError: wrong option acstrmed!");
        }
    }

    // The input: one alignment argument, or a FASTA file and its group table (no argument).
    settings.fasta_input = fasta_given || groups_given || column_given;
    if (settings.fasta_input) {
        if (!fasta_given || settings.input_name.empty())
            throw EFatalError(
                "\nError: --groups and --group-column need --fasta FILE (aligned FASTA)");
        if (!groups_given || settings.groups_name.empty())
            throw EFatalError(
                "\nError: --fasta needs --groups FILE (a table: sequence_id<TAB>group)");
        if (column_given && settings.group_column.empty())
            throw EFatalError("\nError: --group-column needs a column name");
        if (argc - cli::optind != 0)
            throw EFatalError(
                "\nError: the alignment is given with --fasta; unexpected argument: " +
                std::string(argv[cli::optind]));
    } else {
        if (argc - cli::optind != 1) throw EUsageError("\nError: extra parameter acstrmed!");
        settings.input_name = argv[cli::optind];
        if (settings.input_name.empty()) throw EUsageError("\nThe input file isn't accounted!");
    }

    if (reference_given && settings.reference_id.empty())
        throw EFatalError("\nError: --reference needs a sequence id");
    if (!settings.plot_name.empty() && !ends_with_svg(settings.plot_name))
        throw EFatalError("\nError: the plot is an SVG file; its name ends in .svg: " +
                          settings.plot_name);

    if (model_given) {
        if (model_name == "mutinfo") {
            settings.model = TModel::MutInfo;
            settings.form = TReportForm::Table;
        } else if (model_name == "lambdam") {
            settings.model = TModel::LambdaMax;
            settings.form = TReportForm::Detailed;
        } else {
            throw EUsageError("\nUnsupported model accounted: " + model_name);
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
            throw EFatalError("\nUnknown output format: " + form_name);
    }
    if (null_name == "hypergeometric")
        settings.null = TNull::Hypergeometric;
    else if (null_name != "uniform")
        throw EFatalError("\nUnknown null distribution: " + null_name);
    if (!parse_cutoff(cutoff_name, settings))
        throw EFatalError("\nUnknown cut-off: " + cutoff_name);
    if (!seed_text.empty() && !parse_count(seed_text, ~0ull, true, settings.seed))
        throw EFatalError("\nWrong seed: " + seed_text);
    unsigned long long jobs = 0;
    if (!jobs_text.empty()) {
        if (!parse_count(jobs_text, 1024, false, jobs))
            throw EFatalError("\nWrong number of jobs: " + jobs_text);
        settings.jobs = static_cast<unsigned>(jobs);
    }
    unsigned long long stop_after = 0;
    if (!stop_text.empty()) {
        if (!parse_count(stop_text, ~0u, true, stop_after))
            throw EFatalError("\nWrong number of tables to stop after: " + stop_text);
        settings.stop_after = static_cast<unsigned>(stop_after);
    }
    if (panel_given && settings.panel_name.empty())
        throw EFatalError("\nError: --panel needs a file name");
    if (!panel_given && (!panel_from_text.empty() || !purity_text.empty()))
        throw EFatalError("\nError: --panel-from and --panel-purity need --panel FILE");
    if (panel_from_text == "all")
        settings.panel_from = TPanelFrom::All;
    else if (!panel_from_text.empty() && panel_from_text != "marked")
        throw EFatalError("\nUnknown panel candidates: " + panel_from_text);
    if (!purity_text.empty() && !parse_share(purity_text, settings.panel_purity))
        throw EFatalError("\nWrong panel purity: " + purity_text);
    if (!rounds_error_text.empty() &&
        (!parse_share(rounds_error_text, settings.rounds_error) || settings.rounds_error >= 1.0))
        throw EFatalError("\nWrong error of the rounds: " + rounds_error_text);
    if (!rounds_error_text.empty() && !settings.rounds)
        throw EFatalError("\nError: --rounds-error needs --rounds");
    if (settings.rounds && (settings.null != TNull::Hypergeometric || !settings.bh_cutoff))
        throw EFatalError("\nError: --rounds needs --null hypergeometric and --cutoff bh");
    if (settings.rounds && !stop_text.empty())
        throw EFatalError(
            "\nError: --rounds and --stop-after are two ways to stop a column; "
            "give one");
    return command;
}

void usage(std::ostream& out, const std::string& program) {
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
}

void version(std::ostream& out) { out << "marquon " << kVersionText << "\n"; }

const cli::option* long_options() { return kLongOptions; }
