// veltrane: command-line client of libveltrane.so. Registers and unregisters the
// library, and computes the free energy, enthalpy and melting temperature of duplexes,
// one from the command line or many from a tab-separated file, and folds single strands. It
// reaches the library only through its four exports and the registry, as any client would.
// This file wires the commands and their options to the files that do each job.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/condition_options.h"
#include "cli/fold_command.h"
#include "cli/help_examples.h"
#include "cli/program_output.h"
#include "cli/registration_command.h"
#include "cli/strand_arguments.h"
#include "cli/tm_command.h"
#include "veltrane/veltrane.h"

#ifndef VELTRANE_REL_LIBDIR
#define VELTRANE_REL_LIBDIR "../lib"
#endif
#ifndef VELTRANE_LIBRARY_FILE
#define VELTRANE_LIBRARY_FILE "libveltrane.so"
#endif

namespace {

using namespace veltrane_cli;

// The library installed beside the program: <program dir>/../lib/libveltrane.so.N.
std::string default_library() {
    std::vector<char> buf(4096);
    const ssize_t got = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (got <= 0) return VELTRANE_LIBRARY_FILE;
    std::string exe(buf.data(), static_cast<std::size_t>(got));
    const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
    return dir + VELTRANE_REL_LIBDIR "/" VELTRANE_LIBRARY_FILE;
}

// The program's commands: the options read, the command run; the exit status.
int run(int argc, char** argv) {
    CLI::App app{"veltrane: free energy, enthalpy and melting temperature of short DNA duplexes"};
    app.require_subcommand(1);

    std::string library;
    CLI::App* reg =
        app.add_subcommand("register", "Register the library (writes its registry entries)");
    reg->add_option("--library", library, "Library file (default: " + default_library() + ")");
    CLI::App* unreg = app.add_subcommand("unregister", "Remove the library's registry entries");
    unreg->add_option("--library", library, "Library file (default: " + default_library() + ")");

    TTmOptions o;
    CLI::App* tm = app.add_subcommand(
        "tm",
        "Duplex thermodynamics. STRAND2 is aligned under STRAND1 as the complement of the partner\n"
        "(Watson-Crick pairs show as equal letters, '-' for gaps); with --partner give the "
        "partner\n"
        "strand itself, 5' to 3'. With STRAND1 alone its perfect complement is the partner.\n"
        "Concentrations are in mol/l, or carry a unit: " +
            std::string(VELTRANE_CONCENTRATION_UNITS) + ".");
    tm->add_option("strands", o.strands, "STRAND1 [STRAND2]");
    tm->add_option(
        "--batch", o.batch,
        "File of lines id<TAB>strand1<TAB>strand2 ('-' for standard input; '#' lines skipped)");
    tm->add_flag("--partner", o.partner, "STRAND2 is the partner strand written 5' to 3'");
    add_condition_options(tm, o);
    tm->add_option("--format", o.format,
                   "Report form: text, tsv (header and one row) or json; batch: tsv or json")
        ->check(CLI::IsMember({"text", "tsv", "json"}))
        ->capture_default_str();
    tm->add_flag("--net", o.net,
                 "Fold both strands on their own (strand 1 and the partner) and report their "
                 "structures and energies and the net melting temperature Tm_net beside Tm");
    tm->footer(kHelpExamples);

    TTmOptions fold_conditions;
    TFoldOptions f;
    CLI::App* fold = app.add_subcommand(
        "fold",
        "Minimum-free-energy secondary structure of one strand (a c g t, 5' to 3') at the\n"
        "conditions given: its dot-bracket structure, dG at 37 C, dH, dS and its own melting\n"
        "temperature Tm (NA when the strand does not fold). Concentrations as for tm.");
    fold->add_option("strands", f.strands, "STRAND");
    fold->add_option("--batch", f.batch,
                     "File of lines id<TAB>strand ('-' for standard input; '#' lines skipped)");
    add_condition_options(fold, fold_conditions);
    fold->add_option("--format", f.format,
                     "Report form: text, tsv (header and one row) or json; batch: tsv or json")
        ->check(CLI::IsMember({"text", "tsv", "json"}))
        ->capture_default_str();

    // Strands are positional whatever their first character: everything after `tm` that
    // is not one of its options goes behind a "--".
    std::vector<std::string> words(argv, argv + argc);
    for (std::size_t k = 1; k < words.size(); ++k) {
        if (words[k].empty() || words[k][0] == '-') continue;  // the program's own options
        if (words[k] != "tm" && words[k] != "fold") break;
        std::vector<std::string> unknown;
        std::vector<std::string> rest = strands_positional(
            words[k] == "tm" ? *tm : *fold,
            {words.begin() + static_cast<std::ptrdiff_t>(k) + 1, words.end()}, &unknown);
        if (!unknown.empty()) {
            fail("unknown option " + unknown.front() + " (see veltrane " + words[k] + " --help)");
            return static_cast<int>(CLI::ExitCodes::ExtrasError);
        }
        words.resize(k + 1);
        words.insert(words.end(), rest.begin(), rest.end());
        break;
    }
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(&w[0]);
    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        std::cout.flush();
        if (!std::cout) return fail("cannot write the output");
        return rc;
    }

    const std::string path = library.empty() ? default_library() : library;
    if (reg->parsed()) return run_registration(path, true);
    if (unreg->parsed()) return run_registration(path, false);
    if (fold->parsed()) return run_fold(fold_conditions, f);
    return run_tm(o);
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever fails inside ends here with a message and status 1, never in std::terminate.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
