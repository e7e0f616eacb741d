/*
 * Turns the command line into a TCommandLine. cli::getopt_long walks the arguments against the
 * long-option table and the short letters, and each option's text lands either in a local or
 * straight in the settings. Only after the loop are the texts checked and decoded (input form,
 * model, report form, null, cut-off and counts), so the outcome does not depend on the order the
 * options came in. Help and version end the parse at once. Options that change nothing in the run
 * asked for become warnings, which the caller prints.
 */
#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "driver/getopt.h"

namespace {

// Values of the long options that have no short letter.
enum TLongOnly : int {
    // Starts at 256, past every single-byte letter, so a long-only value cannot equal a short
    // letter or the parser's '?' and ':' returns.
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
    kOptStopAfter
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
    {nullptr, 0, nullptr, 0},
};
// A colon after a letter marks a required argument, so m, o, p and b take one while h and t take
// none. There are no double colons, which would mean an optional argument.
const char* const kShortOptions = "hm:o:p:tb:";
const char* const kVersionText = MARQUON_VERSION;

// Reads a whole decimal number from `low` to `high` into value; the message ending of what is
// wrong with it ("" when nothing is).
std::string parse_count(const std::string& text, unsigned long long low, unsigned long long high,
                        unsigned long long& value) {
    // Built up front for the out-of-range messages: low 1 and high 1024 give " (out of range 1 to
    // 1024)".
    const std::string range =
        " (out of range " + std::to_string(low) + " to " + std::to_string(high) + ")";
    if (text.empty()) return "(empty)";
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // Anything but plain digits after an optional minus is returned whole, with no range note:
    // "+5", " 5", "5x" and a lone "-" all come back as themselves.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return text;
    // A well-formed negative number is always out of range, since low is unsigned: "-3" for jobs
    // gives "-3 (out of range 1 to 1024)".
    if (negative) return text + range;
    errno = 0;
    value = std::strtoull(digits.c_str(), nullptr, 10);
    // errno catches digits beyond unsigned long long, e.g. "18446744073709551616" for a seed.
    // value may already hold a number when the message is returned, so callers must check the
    // message first.
    if (errno != 0 || value < low || value > high) return text + range;
    return std::string();
}

// "binomial", "bh" or "bh:LEVEL" with 0 < LEVEL <= 1 into the settings; throws EFatalError
// for an unknown rule or a level outside (0, 1].
void parse_cutoff(const std::string& text, TRunSettings& settings) {
    if (text == "binomial") {
        settings.bh_cutoff = false;
        return;
    }
    // Any other word, such as "bhx" or "binom", is refused here, before bh_cutoff is touched.
    if (text != "bh" && text.compare(0, 3, "bh:") != 0)
        throw EFatalError("\nUnknown cut-off: " + text);
    settings.bh_cutoff = true;
    // Plain "bh" keeps whatever bh_level the settings already hold.
    if (text.size() == 2) return;
    char* end = nullptr;
    const double level = std::strtod(text.c_str() + 3, &end);
    // "bh:" with nothing after it, trailing text such as "bh:0.05x", and levels such as "bh:0" are
    // refused. The negated test also refuses "bh:nan", since every comparison with NaN is false.
    // "bh:1" passes.
    if (text.size() == 3 || *end != '\0' || !(level > 0.0 && level <= 1.0))
        throw EFatalError("\nWrong cut-off level: " + text +
                          " (the level of bh:LEVEL must lie in (0, 1])");
    settings.bh_level = level;
}

// True when the name ends in ".svg", in any case.
bool ends_with_svg(const std::string& name) {
    // Names shorter than four characters cannot end in ".svg"; the name ".svg" itself is accepted.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // Each char goes through unsigned char first, since std::tolower on a negative char value is
    // undefined.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".svg";
}

}  // namespace

TCommandLine parse_options(int argc, char* argv[]) {
    TCommandLine command;
    // With no arguments at all the program shows its usage, as under -h.
    if (argc < 2) {
        command.action = TCommandLine::TAction::Help;
        return command;
    }
    TRunSettings& settings = command.settings;
    bool model_given = false, form_given = false;
    bool fasta_given = false, groups_given = false, column_given = false, reference_given = false;
    std::string model_name, form_name;
    std::string null_name = "uniform", cutoff_name = "binomial", seed_text, jobs_text;
    std::string stop_text;
    bool seed_given = false, jobs_given = false, stop_given = false;
    // The parser's position is global, so it is reset for each parse to start again at the first
    // argument.
    cli::optind = 1;
    // The loop ends at the first argument not beginning with "-", leaving cli::optind on it; the
    // input checks below count the arguments left from there.
    for (int opt; (opt = cli::getopt_long(argc, argv, kShortOptions, kLongOptions)) != -1;) {
        switch (opt) {
            // Returns at once, so options after -h are never parsed or checked.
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
                seed_given = true;
                seed_text = cli::optarg;
                break;
            case kOptCutoff:
                cutoff_name = cli::optarg;
                break;
            case kOptJobs:
                jobs_given = true;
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
                stop_given = true;
                stop_text = cli::optarg;
                break;
            // required_argument has already printed its own message (opterr stays 1), so the
            // exception carries none.
            case ':':
                throw EFatalError("");  // the parser has named the option without its parameter
            // Covers '?' from an unknown option and any value with no case here.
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
        // In FASTA mode no positional argument may remain.
        if (argc - cli::optind != 0)
            throw EFatalError(
                "\nError: the alignment is given with --fasta; unexpected argument: " +
                std::string(argv[cli::optind]));
    } else {
        // Exactly one positional argument. Since parsing stops at it, options placed after the
        // alignment name count as extra: "marquon aln -m mutinfo" leaves three and is refused.
        if (argc - cli::optind != 1) throw EUsageError("\nError: extra parameter acstrmed!");
        settings.input_name = argv[cli::optind];
        if (settings.input_name.empty()) throw EUsageError("\nThe input file isn't accounted!");
    }

    if (reference_given && settings.reference_id.empty())
        throw EFatalError("\nError: --reference needs a sequence id");
    if (!settings.plot_name.empty() && !ends_with_svg(settings.plot_name))
        throw EFatalError("\nError: the plot is an SVG file; its name ends in .svg: " +
                          settings.plot_name);

    // The model sets its own report form. -o is decoded afterwards, so "-o tsv -m lambdam" still
    // ends with Tsv.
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
    // The null name defaults to "uniform", which keeps the settings' own null.
    if (null_name == "hypergeometric")
        settings.null = TNull::Hypergeometric;
    else if (null_name != "uniform")
        throw EFatalError("\nUnknown null distribution: " + null_name);
    parse_cutoff(cutoff_name, settings);
    std::string wrong;
    // A seed may take any unsigned long long value, 0 included.
    if (seed_given && !(wrong = parse_count(seed_text, 0, ~0ull, settings.seed)).empty())
        throw EFatalError("\nWrong seed: " + wrong);
    unsigned long long count = 0;
    // Between 1 and 1024 jobs; the checked count is narrowed only after the range test.
    if (jobs_given) {
        if (!(wrong = parse_count(jobs_text, 1, 1024, count)).empty())
            throw EFatalError("\nWrong number of jobs: " + wrong);
        settings.jobs = static_cast<unsigned>(count);
    }
    if (stop_given) {
        // count is reused here. 0 to the largest unsigned value fit, and 0 means every table is
        // drawn.
        if (!(wrong = parse_count(stop_text, 0, ~0u, count)).empty())
            throw EFatalError("\nWrong number of tables to stop after: " + wrong);
        settings.stop_after = static_cast<unsigned>(count);
    }

    // Options that change nothing in the run asked for are named, so that no one believes they
    // did.
    if (settings.null == TNull::Uniform)
        for (const auto& [given, name] : {std::pair<bool, const char*>{seed_given, "--seed"},
                                          {jobs_given, "--jobs"},
                                          {stop_given, "--stop-after"}})
            if (given)
                command.warnings.push_back(std::string("\nWarning: ") + name +
                                           " does nothing under the uniform null (it is one "
                                           "stream of random tables, drawn in full)");
    // --reference is only warned about when neither the tsv form nor a plot is asked for.
    if (reference_given && settings.form != TReportForm::Tsv && settings.plot_name.empty())
        command.warnings.push_back(
            "\nWarning: --reference does nothing here: it numbers the columns of the "
            "tab-separated report (-o tsv) and of the plot (--plot)");
    // --validate is dropped with a warning rather than refused.
    if (settings.validate && settings.fasta_input)
        command.warnings.push_back(
            "\nWarning: --validate does nothing with --fasta: it checks the grouped format, and "
            "FASTA input is checked as it is read");
    return command;
}

// The text names only the options that have short letters.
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

// Exposes the same table that parse_options hands to the parser.
const cli::option* long_options() { return kLongOptions; }
