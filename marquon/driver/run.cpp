#include "driver/run.h"

#include <algorithm>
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

// Flushes standard output and raises the error of a failed write there (a full disk, a closed
// pipe), so that a lost report or progress never ends in "OK!".
void check_standard_output() {
    std::cout.flush();
    if (!std::cout) throw EFatalError("\nUnable to write to standard output");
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
        const unsigned jobs =
            settings.jobs > 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
        for (unsigned k = 0; k < std::max(1u, std::min(jobs, length)); ++k) {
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
