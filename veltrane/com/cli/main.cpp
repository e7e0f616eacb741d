// veltrane: command-line client of libveltrane.so. Registers and unregisters the
// library, and computes the free energy, enthalpy and melting temperature of duplexes,
// one from the command line or many from a tab-separated file. It reaches the library
// only through its four exports and the registry, as any client would.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/duplex_io.h"
#include "veltrane/client.h"
#include "veltrane/veltrane.h"

#ifndef VELTRANE_REL_LIBDIR
// Joined to the directory of the running program by default_library, so it is relative to the
// executable, not to the working directory; a build may define it otherwise.
#define VELTRANE_REL_LIBDIR "../lib"
#endif
#ifndef VELTRANE_LIBRARY_FILE
// Also the whole result of default_library when the program's own path cannot be read.
#define VELTRANE_LIBRARY_FILE "libveltrane.so"
#endif

namespace {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;
using namespace veltrane_cli;

// The library installed beside the program: <program dir>/../lib/libveltrane.so.N.
std::string default_library() {
    std::vector<char> buf(4096);
    // readlink writes no terminating NUL and returns the byte count, or -1 on failure; one byte of
    // the buffer is held back.
    const ssize_t got = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (got <= 0) return VELTRANE_LIBRARY_FILE;
    std::string exe(buf.data(), static_cast<std::size_t>(got));
    // Keeps the trailing slash; with no slash, npos + 1 wraps to 0 and dir is empty. Example:
    // /opt/v/bin/veltrane gives /opt/v/bin/ and then /opt/v/bin/../lib/libveltrane.so.
    const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
    return dir + VELTRANE_REL_LIBDIR "/" VELTRANE_LIBRARY_FILE;
}

// Returns 1 so callers can write return fail(...) and hand the exit code straight to main.
int fail(const std::string& text) {
    std::fprintf(stderr, "veltrane: %s\n", text.c_str());
    return 1;
}

// The library writes its own messages (a line feed first, none at the end): end the line.
int fail_after_library_message() {
    std::fputc('\n', stderr);
    return 1;
}

// An empty --library means the library beside the program. Registration failure returns 1 without
// a message of its own here.
int run_registration(const std::string& library, bool do_register) {
    TLibrary lib;
    std::string error;
    const std::string path = library.empty() ? default_library() : library;
    if (!lib.open(path, error)) return fail(error);
    if (do_register) return lib.register_server() == S_OK ? 0 : 1;
    // Any result other than S_OK, including S_FALSE, ends with this message and exit code 1.
    if (lib.unregister_server() != S_OK)
        return fail("the library was not registered, or not completely; the entries found were removed");
    return 0;
}

// Fields are bound to the tm options in main; conditions start from the library's defaults, and
// factor is held as an int and narrowed to uint8_t in apply_conditions.
struct TTmOptions {
    TReactionConditions conditions = veltrane::client::default_conditions();
    int factor = veltrane::client::default_conditions().OligCFactor;
    int mchip = 0;
    std::string prm;
    std::string batch;
    bool partner = false;
    std::vector<std::string> strands;
    std::vector<CLI::Option*> condition_options;  // --na .. --bot as given on the command line
};

// Sets the reaction's conditions from the options (over a parameter file when given).
int apply_conditions(IMeltReaction* reaction, const TTmOptions& o) {
    // Without --prm, every field of c is set, defaults and given options alike.
    TReactionConditions c = o.conditions;
    c.OligCFactor = static_cast<uint8_t>(o.factor);
    if (!o.prm.empty()) {
        // reset_all loads the file; the conditions are then read back so only options actually
        // typed replace file values. Example: --prm f --na 0.1 keeps the file's Mg, dNTP and the
        // rest and sets Na to 0.1.
        if (!reaction->reset_all(o.prm.c_str())) return fail_after_library_message();
        // Options given on the command line override the file.
        TReactionConditions file;
        reaction->get_conditions(&file);
        bool any = false;
        for (const CLI::Option* opt : o.condition_options) {
            // count() is 0 for an option not on the command line, so its default does not
            // overwrite the file's value.
            if (opt->count() == 0) continue;
            any = true;
            const std::string name = opt->get_name();
            if (name == "--na") file.Na = c.Na;
            if (name == "--mg") file.Mg = c.Mg;
            if (name == "--dntp") file.dNTP = c.dNTP;
            if (name == "--oligo") file.Olig = c.Olig;
            if (name == "--factor") file.OligCFactor = c.OligCFactor;
            if (name == "--top") file.OligTop = c.OligTop;
            if (name == "--bot") file.OligBot = c.OligBot;
        }
        // When no option was given, the file's conditions stand as loaded and set_conditions is
        // not called.
        if (any && !reaction->set_conditions(&file)) return fail_after_library_message();
    } else if (!reaction->set_conditions(&c)) {
        return fail_after_library_message();
    }
    // Applied in both paths, and only when non-zero; 0 leaves the reaction's own setting. main
    // limits the value to 0..2.
    if (o.mchip != 0) reaction->setMChip_corrections(static_cast<uint8_t>(o.mchip));
    return 0;
}

int print_single(IMeltReaction* reaction, const TTmOptions& o) {
    const std::string& s1 = o.strands[0];
    // A copy, because --partner replaces it with the aligned form.
    std::string s2 = o.strands[1];
    std::string error;
    if (o.partner && !partner_to_aligned(o.strands[1], s2, error)) return fail(error);
    // The check runs after the partner conversion, so it compares aligned strands column by
    // column.
    if (s1.size() != s2.size())
        return fail("the two strands differ in length (" + std::to_string(s1.size()) + " and " +
                    std::to_string(s2.size()) + ")");
    std::size_t columns = 0;
    // A column counts unless both strands have a gap there. Example: AC-G over A--G gives 3.
    for (std::size_t k = 0; k < s1.size(); ++k) columns += !(s1[k] == '-' && s2[k] == '-');

    TComPtr<INemMessagePacket> packet;
    const TDuplexValues v = compute(reaction, s1, s2, packet.put());
    std::printf("strand1\t%s\nstrand2\t%s\n", s1.c_str(), s2.c_str());
    std::printf("columns\t%zu\n", columns);
    std::printf("valid\t%d\n", v.valid);
    std::printf("dG\t%.2f\tkcal/mol\ndH\t%.2f\tkcal/mol\n", double(v.dGdH[0]), double(v.dGdH[1]));
    std::printf("dG_corrected\t%.2f\tkcal/mol\ndH_corrected\t%.2f\tkcal/mol\n",
                double(v.corrected[0]), double(v.corrected[1]));
    std::printf("dS\t%.5f\tkcal/(mol K)\nTm\t%.2f\tC\n", double(v.dS), double(v.Tm));
    std::printf("messages\t%d\n", int(v.messages));
    // The packet may stay null, and then no message lines are printed; messages that cannot be
    // fetched are skipped.
    for (int32_t k = 0; packet && k < packet->count(); ++k) {
        TComPtr<INemMessage> m;
        if (!packet->get_message(k, m.put())) continue;
        // One byte more than the text length for the NUL that get_text writes; pop_back drops it
        // before printing.
        std::string text(static_cast<std::size_t>(m->get_text_length()) + 1, '\0');
        if (m->get_text(&text[0], static_cast<uint32_t>(text.size()))) {
            text.pop_back();
            std::printf("%s\n", text.c_str());
        }
    }
    // The report is printed either way; an invalid result still exits with 1.
    return v.valid ? 0 : 1;
}

int run_batch(IMeltReaction* reaction, const TTmOptions& o) {
    // '-' reads standard input, which is never closed here.
    std::FILE* in = o.batch == "-" ? stdin : std::fopen(o.batch.c_str(), "rb");
    if (!in) return fail("cannot open the batch file " + o.batch);
    std::string text;
    {
        std::vector<char> chunk(1 << 16);
        std::size_t got;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) text.append(chunk.data(), got);
        if (in != stdin) std::fclose(in);
    }

    TTableWriter out(stdout);
    out.header();
    std::string s1, s2, error;
    std::size_t pos = 0, line_no = 0;
    // Lines end at '\n'; a last line without one runs to the end of the text, and pos then passes
    // size and stops the loop.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // Counted before skipping, so error messages give the line number in the file, blank and
        // '#' lines included.
        ++line_no;
        // A trailing '\r' is removed, so files with CRLF line ends give the same fields.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        std::string_view id, f1, f2;
        // error is filled by whichever step fails, split or partner conversion.
        bool ok = split_batch_line(line, id, f1, f2, error);
        if (ok) {
            s1.assign(f1);
            if (o.partner)
                ok = partner_to_aligned(f2, s2, error);
            else
                s2.assign(f2);
        }
        if (!ok) {
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, error.c_str());
            // Each line that is neither blank nor '#' yields exactly one output row, computed or
            // not.
            out.malformed_row(id);
            continue;
        }
        // A null packet asks for no message objects; the row still carries the count in the
        // values.
        out.row(id, compute(reaction, s1, s2, nullptr));
    }
    // Output failures are only seen at the final flush, which decides the exit code.
    return out.flush() ? 0 : fail("cannot write the result table");
}

int run_tm(const TTmOptions& o) {
    if (o.batch.empty() && o.strands.size() != 2)
        return fail("tm needs STRAND1 and STRAND2, or --batch FILE (see veltrane tm --help)");
    if (!o.batch.empty() && !o.strands.empty())
        return fail("give either STRAND1 STRAND2 or --batch FILE, not both");

    // Check the registration before loading: an unregistered library cannot find its data.
    std::string path, error;
    // tm has no --library option: it always opens the path the registry gives.
    if (!veltrane::client::registered_library(path, error))
        return fail("the library is not registered; run `veltrane register` (" + error + ")");
    TLibrary lib;
    if (!lib.open(path, error)) return fail(error);
    TComPtr<IMeltReaction> reaction;
    const HRESULT hr = lib.create_reaction(reaction.put());
    if (hr != S_OK) {
        char code[16];
        // Eight zero-padded hex digits after 0x fit the 16-byte buffer with the NUL.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return fail(std::string("cannot create a reaction object (") + code + ")");
    }
    // A non-zero code from apply_conditions is already reported and is returned as it stands.
    if (const int rc = apply_conditions(reaction.get(), o)) return rc;
    return o.batch.empty() ? print_single(reaction.get(), o) : run_batch(reaction.get(), o);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"veltrane: free energy, enthalpy and melting temperature of short DNA duplexes"};
    // Exactly one of register, unregister or tm must be given.
    app.require_subcommand(1);

    // One variable serves both --library options, as only one subcommand runs.
    std::string library;
    CLI::App* reg = app.add_subcommand("register", "Register the library (writes its registry entries)");
    reg->add_option("--library", library, "Library file (default: " + default_library() + ")");
    CLI::App* unreg = app.add_subcommand("unregister", "Remove the library's registry entries");
    unreg->add_option("--library", library, "Library file (default: " + default_library() + ")");

    TTmOptions o;
    CLI::App* tm = app.add_subcommand(
        "tm",
        "Duplex thermodynamics. STRAND2 is aligned under STRAND1 as the complement of the partner\n"
        "(Watson-Crick pairs show as equal letters, '-' for gaps); with --partner give the partner\n"
        "strand itself, 5' to 3'.");
    tm->add_option("strands", o.strands, "STRAND1 STRAND2");
    tm->add_option("--batch", o.batch,
                   "File of lines id<TAB>strand1<TAB>strand2 ('-' for standard input; '#' lines skipped)");
    tm->add_flag("--partner", o.partner, "STRAND2 is the partner strand written 5' to 3'");
    // These pointers let apply_conditions tell which options were typed; --prm and --mchip are not
    // in the list because a parameter file never sets them.
    o.condition_options = {
        tm->add_option("--na", o.conditions.Na, "[Na+], mol/l")->capture_default_str(),
        tm->add_option("--mg", o.conditions.Mg, "[Mg++], mol/l")->capture_default_str(),
        tm->add_option("--dntp", o.conditions.dNTP, "dNTP concentration, mol/l")->capture_default_str(),
        tm->add_option("--oligo", o.conditions.Olig, "Total oligonucleotide concentration, mol/l")
            ->capture_default_str(),
        tm->add_option("--factor", o.factor, "Strand factor: 4 equal strands, 2 one strand in twofold excess")
            ->capture_default_str(),
        tm->add_option("--top", o.conditions.OligTop, "Strand 1 concentration, mol/l (0: not given)")
            ->capture_default_str(),
        tm->add_option("--bot", o.conditions.OligBot, "Strand 2 concentration, mol/l (0: not given)")
            ->capture_default_str(),
    };
    tm->add_option("--prm", o.prm, "Parameter file of reaction conditions (options given here override it)");
    tm->add_option("--mchip", o.mchip, "MChip correction: 0 none, 1 or 2 built-in")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();

    // Returns from main on a parse error or after printing help.
    CLI11_PARSE(app, argc, argv);

    if (reg->parsed()) return run_registration(library, true);
    if (unreg->parsed()) return run_registration(library, false);
    // Neither register nor unregister was parsed, so with exactly one subcommand required this is
    // tm.
    return run_tm(o);
}
