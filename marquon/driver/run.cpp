#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alignment/fasta_groups.h"
#include "alignment/format_warnings.h"
#include "alignment/multi_align.h"
#include "common/errors.h"
#include "driver/output_file.h"
#include "driver/reports.h"
#include "driver/svg_plot.h"
#include "driver/tsv_report.h"
#include "statistics/hypergeometric.h"
#include "statistics/multiple_testing.h"
#include "statistics/random.h"
#include "statistics/significance.h"

namespace {

const char* const kBanner =
    "Marquon v. 1.0\nThis is a program for searching for genotyping position.\n";

// True when both paths are given and name one output, however they are spelled; a character
// device (/dev/null) is never one output, however often it is named.
bool one_file(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && !character_device(a) && (a == b || same_output(a, b));
}

// An output of the run by its role in the messages.
struct TOutputName {
    const std::string& name;  // empty: not asked for
    const char* role;         // "report", "graph", "plot"
};

// Refuses output paths that would overwrite an input, or each other: every output of the run is
// listed here, in the order of the options' description.
void check_output_paths(const TRunSettings& s) {
    const TOutputName outputs[] = {
        {s.report_name, "report"}, {s.graph_name, "graph"}, {s.plot_name, "plot"}};
    for (const TOutputName& output : outputs)
        if (one_file(output.name, s.input_name) || one_file(output.name, s.groups_name))
            throw EFatalError("\nThe output file is the input file: " + output.name);
    if (one_file(s.report_name, s.graph_name))
        throw EFatalError("\nThe report and the graph are one file: " + s.report_name);
    for (std::size_t later = 2; later < std::size(outputs); ++later)
        for (std::size_t i = 0; i < later; ++i)
            if (one_file(outputs[later].name, outputs[i].name))
                throw EFatalError(std::string("\nThe ") + outputs[later].role +
                                  " and another output are one file: " + outputs[later].name);
}

// The alignment of the run: the grouped file, or the FASTA file and its table turned into the
// grouped text (so that the run is the grouped-format run of the same data).
std::unique_ptr<MultiAlign> read_alignment(const TRunSettings& s) {
    if (!s.fasta_input)
        return std::make_unique<MultiAlign>(s.input_name, std::cerr, s.reference_id);
    std::istringstream text(
        fasta_groups_text(s.input_name, s.groups_name, s.group_column, std::cerr));
    return std::make_unique<MultiAlign>(text, s.input_name, std::cerr, s.reference_id);
}

// The file name without its folders, for titles.
std::string base_name(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos || name.size() == 1 ? name : name.substr(slash + 1);
}

// Flushes standard output and raises the error of a failed write there (a full disk, a closed
// pipe), so that a lost report or progress never ends in "OK!".
void check_standard_output() {
    std::cout.flush();
    if (!std::cout) throw EFatalError("\nUnable to write to standard output");
}

// True when standard output is a regular file (a report redirected with '>').
bool standard_output_is_a_file() {
    struct stat st;
    return ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// One pass: read, score, estimate, report. Output files are opened once the input has been
// read, and replace what their paths held only after every output has been written and checked.
int run(const TRunSettings& settings, const TRunHooks& hooks) {
    check_output_paths(settings);
    const bool to_stdout = settings.report_name.empty();
    // The XML and tab-separated reports have no banner; the tab-separated one is the table alone,
    // with progress and "OK!" on standard error.
    const bool banner = settings.form != TReportForm::Xml && settings.form != TReportForm::Tsv;
    // XML on standard output read by a program (a pipe, a terminal rather than a file as
    // described) stays well-formed: the progress goes to standard error.
    const bool xml_read_by_program =
        to_stdout && settings.form == TReportForm::Xml && !standard_output_is_a_file();
    std::ostream& progress =
        settings.form == TReportForm::Tsv || xml_read_by_program ? std::cerr : std::cout;
    if (to_stdout && banner) {
        std::cout << kBanner;
        std::cout.flush();
    }

    const std::unique_ptr<MultiAlign> read_align = read_alignment(settings);
    const MultiAlign& align = *read_align;
    if (align.group_count() < 2)
        throw EFatalError(
            "\nError: " + (settings.fasta_input ? settings.groups_name : settings.input_name) +
            ": one group: nothing to tell apart");
    if (settings.validate && !settings.fasta_input) std::cerr << format_warnings(align);
    const unsigned length = align.length();

    // Every output file is registered here, checked at once, and written with the others at the
    // end, all or nothing.
    TOutputSet outputs;
    TOutputFile* graph_file = nullptr;
    TOutputFile* report_file = nullptr;
    TOutputFile* plot_file = nullptr;
    if (hooks.writes_files) {
        if (!to_stdout) {
            report_file =
                &outputs.add(settings.report_name,
                             "\nUnable to open output file: ", "\nUnable to write output file: ");
            if (banner) report_file->stream() << kBanner;
        }
        if (!settings.graph_name.empty())
            graph_file = &outputs.add(settings.graph_name, "\nUnable to open output file ",
                                      "\nUnable to write output file ");
        if (!settings.plot_name.empty())
            plot_file =
                &outputs.add(settings.plot_name,
                             "\nUnable to open output file: ", "\nUnable to write output file: ");
    }
    std::ostream& out = report_file ? report_file->stream() : std::cout;

    // The uniform null is one stream for the whole run: its columns cannot be shared out.
    TUniformSampler uniform;
    std::vector<std::unique_ptr<THypergeometricSampler>> streams;
    std::vector<ITableSampler*> samplers;
    if (settings.null == TNull::Uniform) {
        samplers.push_back(&uniform);
    } else {
        const unsigned jobs =
            settings.jobs > 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
        for (unsigned k = 0; k < std::max(1u, std::min(jobs, length)); ++k) {
            streams.push_back(std::make_unique<THypergeometricSampler>(settings.seed));
            samplers.push_back(streams.back().get());
        }
    }
    if (settings.timer) progress << "\nStarting progress indication:\n";
    // In the tab-separated form, on a terminal, one line that updates in place instead of dots.
    TProgressStyle style = TProgressStyle::Dots;
    if (settings.quiet)
        style = TProgressStyle::None;
    else if (settings.form == TReportForm::Tsv && ::isatty(2) == 1)
        style = TProgressStyle::Line;
    const char* const null_name =
        settings.null == TNull::Uniform ? "uniform null" : "hypergeometric null";
    TColumnReporter reporter(align, progress, std::cerr, style, null_name);
    const TColumnDone done = [&reporter](unsigned i, const TColumnOutcome& outcome) {
        reporter(i, outcome);
    };
    const TScoringSettings scoring = scoring_settings(settings);
    if (hooks.score_all)
        hooks.score_all(align, scoring, samplers, settings.null != TNull::Uniform, done);
    else
        score_columns(align, scoring, samplers, {}, done);
    reporter.finish();
    std::vector<AlnColInfo*>& scored = reporter.scored();

    double cutoff = 0.0;
    double least = 1.0;      // smallest probability of the binomial estimator
    bool line_open = false;  // a message on standard error waits for its line feed
    if (!graph_file) {
        cutoff = binomial_estimator(scored, length, nullptr, nullptr, &least);
    } else {
        std::vector<int> graph_k(std::max(length, 1u), 0);
        std::vector<double> graph_p(std::max(length, 1u), 0.0);
        cutoff = binomial_estimator(scored, length, graph_k.data(), graph_p.data(), &least);
        binomest_dump(graph_file->stream(), length, graph_k.data(), graph_p.data());
    }
    std::sort(scored.begin(), scored.end(), [](const AlnColInfo* a, const AlnColInfo* b) {
        return a->position() < b->position();
    });
    const double resolution = p_resolution(kRandomTables);
    if (settings.bh_cutoff) {
        // The rule of the q_value field: Benjamini-Hochberg over the columns' p_value_max and the
        // M scored columns; a column is marked when its q-value, as printed, is within the level.
        const std::vector<double> q = column_qvalues(scored, resolution);
        std::vector<double> bounded, printed;
        for (std::size_t i = 0; i < scored.size(); ++i) {
            bounded.push_back(p_value_max(scored[i]->p_value(), resolution));
            printed.push_back(printed_value(q[i]));
        }
        cutoff = bh_cutoff(bounded, printed, settings.bh_level);
        std::size_t marked = 0;
        for (const AlnColInfo* column : scored) marked += cutoff >= column->p_value() ? 1 : 0;
        std::cerr << "\nBenjamini-Hochberg at level " << number_text(settings.bh_level)
                  << " over M = " << scored.size() << " tests (the scored columns of " << length
                  << "): " << marked << " marked";
        line_open = true;
    }
    std::string warning;  // about the marks, on standard error and in the XML report
    if (!settings.bh_cutoff && !scored.empty() && least >= 1.0) {
        warning =
            "Warning binomial_estimator(): no p-value level is less likely than certain under "
            "chance; the marks are not evidence against chance!";
        std::cerr << "\n" << warning;
        line_open = true;
    }

    write_report(out, std::cout, settings.form, settings.model, settings.input_name, align, scored,
                 cutoff, warning);
    if (plot_file) {
        TPlotTitle title;
        title.input_name = base_name(settings.input_name);
        title.method = settings.model == TModel::MutInfo ? "Mutual Information" : "Lambda Tree Max";
        title.null = null_name;
        title.bh = settings.bh_cutoff;
        title.bh_level = settings.bh_level;
        write_svg_plot(plot_file->stream(), title, align, scored, cutoff, resolution);
    }

    check_standard_output();
    outputs.commit();
    if (style != TProgressStyle::None)
        progress << "\nOK!";
    else if (line_open)
        std::cerr << '\n';  // without "OK!" after it, the last message still ends its line
    check_standard_output();
    return 0;
}
