// veltrane: command-line client of libveltrane.so. Registers and unregisters the
// library, and computes the free energy, enthalpy and melting temperature of duplexes,
// one from the command line or many from a tab-separated file. It reaches the library
// only through its four exports and the registry, as any client would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_writer.h"
#include "cli/duplex_io.h"
#include "cli/help_examples.h"
#include "cli/line_reader.h"
#include "cli/report_forms.h"
#include "cli/strand_arguments.h"
#include "veltrane/client.h"
#include "veltrane/veltrane.h"

#ifndef VELTRANE_REL_LIBDIR
#define VELTRANE_REL_LIBDIR "../lib"
#endif
#ifndef VELTRANE_LIBRARY_FILE
#define VELTRANE_LIBRARY_FILE "libveltrane.so"
#endif

namespace {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;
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

int fail(const std::string& text) {
    std::fprintf(stderr, "veltrane: %s\n", text.c_str());
    return 1;
}

// The text the library kept for the last call (its messages are kept, not written), without
// its final line end.
std::string kept_text(IMeltReaction* reaction) {
    std::string kept;
    TComPtr<IMeltBatch2> batch;
    if (reaction->QueryInterface(IID_IMeltBatch2, batch.put_void()) == S_OK) {
        kept.resize(batch->get_error_text(nullptr, 0));
        if (!kept.empty()) batch->get_error_text(&kept[0], static_cast<uint32_t>(kept.size() + 1));
    }
    while (!kept.empty() && (kept.back() == '\n' || kept.front() == '\n'))
        kept.erase(kept.back() == '\n' ? kept.size() - 1 : 0, 1);
    return kept;
}

// The program's own sentence for conditions the library refused: the library's text (kept, not
// written) tells which rule refused them.
int fail_refused_conditions(IMeltReaction* reaction) {
    const std::string kept = kept_text(reaction);
    const auto said = [&kept](const char* words) { return kept.find(words) != std::string::npos; };
    if (said("no free cation"))
        return fail(
            "no free cation: [Na+] is 0 and the dNTP bind all of the Mg2+; no melting "
            "temperature exists under these conditions");
    if (said("[Na+],[Mg++]")) return fail("no Na+ and no Mg2+: one of them is needed");
    if (said("[COlig]")) return fail("no strand concentration: --oligo must be above 0");
    return fail(
        "the conditions were refused: a concentration is negative or not a number, or "
        "the strand factor is not 1, 2 or 4");
}

int run_registration(const std::string& library, bool do_register) {
    TLibrary lib;
    std::string error;
    const std::string path = library.empty() ? default_library() : library;
    if (!lib.open(path, error)) return fail(error);
    if (do_register) return lib.register_server() == S_OK ? 0 : 1;
    const HRESULT hr = lib.unregister_server();
    if (hr == S_FALSE)
        return fail(
            "the library was not registered, or not completely; the entries found were removed");
    if (hr != S_OK) return fail("the registry store could not be changed; nothing was removed");
    return 0;
}

// A concentration option: its text as given, read into a field of the conditions.
struct TConcentrationOption {
    CLI::Option* option = nullptr;
    std::string text;
    float TReactionConditions::*field = nullptr;
};

struct TTmOptions {
    TReactionConditions conditions = veltrane::client::default_conditions();
    int factor = veltrane::client::default_conditions().OligCFactor;
    CLI::Option* factor_option = nullptr;
    int mchip = 0;
    std::string prm;
    std::string batch;
    std::string format = "text";
    std::string salt_model = "default";
    CLI::Option* salt_model_option = nullptr;
    bool partner = false;
    bool net = false;  // tm --net: both strands folded, the net melting temperature
    std::vector<std::string> strands;
    std::deque<TConcentrationOption> concentrations;  // --na .. --bot (stable addresses)
};

bool factor_given(const TTmOptions& o) { return o.factor_option->count() > 0; }

// Writes a warning of the library about the conditions, one line each.
void warn(const std::string& prefix, const char* text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        std::fprintf(stderr, "veltrane: warning: %s%s\n", prefix.c_str(), line.c_str());
}

// The quantity of IMeltConditions that a concentration option sets.
int32_t quantity_of(float TReactionConditions::*field) {
    if (field == &TReactionConditions::Na) return VELTRANE_QUANTITY_NA;
    if (field == &TReactionConditions::Mg) return VELTRANE_QUANTITY_MG;
    if (field == &TReactionConditions::dNTP) return VELTRANE_QUANTITY_DNTP;
    if (field == &TReactionConditions::OligTop) return VELTRANE_QUANTITY_TOP;
    if (field == &TReactionConditions::OligBot) return VELTRANE_QUANTITY_BOT;
    return VELTRANE_QUANTITY_OLIGO;
}

// Reads the concentrations given on the command line into o.conditions as the library reads
// them: refuses what no solution can hold, warns about what no melting experiment uses.
int read_concentrations(IMeltConditions* reader, TTmOptions& o) {
    for (const TConcentrationOption& c : o.concentrations) {
        if (c.option->count() == 0) continue;
        float value = 0;
        char message[512] = "";
        const int32_t verdict = reader->read_concentration(quantity_of(c.field), c.text.c_str(),
                                                           &value, message, sizeof message);
        if (verdict == VELTRANE_CONDITIONS_REFUSED)
            return fail(c.option->get_name() + ": " + message);
        if (verdict == VELTRANE_CONDITIONS_WARNING) warn(c.option->get_name() + ": ", message);
        o.conditions.*c.field = value;
    }
    return 0;
}

// Refuses a strand factor other than 1, 2 and 4.
int check_factor(const TTmOptions& o) {
    if (factor_given(o) && o.factor != 1 && o.factor != 2 && o.factor != 4)
        return fail(
            "--factor " + std::to_string(o.factor) +
            ": the strand factor is 1 (one self-complementary strand), 2 (one strand in excess) "
            "or 4 (equal strands)");
    return 0;
}

// Sets the reaction's conditions from the options (over a parameter file when given).
int apply_conditions(IMeltReaction* reaction, IMeltConditions* reader, const TTmOptions& o) {
    TReactionConditions c = o.conditions;
    c.OligCFactor = static_cast<uint8_t>(o.factor);
    if (!o.prm.empty()) {
        // The command line's values first, so that the file is judged with them (a file with
        // Na 0 and --mg on the command line has its cation); they override the file after.
        reaction->set_conditions(&c);
        // Exactly the file named, read by the library's rule.
        std::vector<char> message(4096, '\0');
        const int32_t verdict = reader->read_parameter_file(o.prm.c_str(), message.data(),
                                                            static_cast<uint32_t>(message.size()));
        if (verdict == VELTRANE_CONDITIONS_REFUSED)
            return fail(std::string("--prm: ") + message.data());
        if (verdict == VELTRANE_CONDITIONS_WARNING) warn("--prm: ", message.data());
        // Options given on the command line override the file.
        TReactionConditions file;
        reaction->get_conditions(&file);
        bool any = false;
        for (const TConcentrationOption& opt : o.concentrations) {
            if (opt.option->count() == 0) continue;
            any = true;
            file.*opt.field = c.*opt.field;
        }
        if (factor_given(o)) {
            any = true;
            file.OligCFactor = c.OligCFactor;
        }
        if (any && !reaction->set_conditions(&file)) return fail_refused_conditions(reaction);
    } else if (!reaction->set_conditions(&c)) {
        return fail_refused_conditions(reaction);
    }
    // A library that does not know a factor sets another one: say so rather than report
    // values for a factor that was not used.
    TReactionConditions used;
    if (factor_given(o) && reaction->get_conditions(&used)->OligCFactor != o.factor)
        return fail("this library does not take the strand factor " + std::to_string(o.factor));
    // One strand's concentration alone is not used: refuse it rather than ignore it.
    reaction->get_conditions(&used);
    if ((used.OligTop > 0) != (used.OligBot > 0))
        return fail(std::string(used.OligTop > 0 ? "--top without --bot" : "--bot without --top") +
                    ": the strand concentrations are used only as a pair; give both, or --oligo "
                    "for the total");
    if (o.salt_model_option->count() > 0) {
        const int32_t model = o.salt_model == "owczarzy2008" ? VELTRANE_SALT_MODEL_OWCZARZY2008
                                                             : VELTRANE_SALT_MODEL_DEFAULT;
        TComPtr<IMeltReaction2> reaction2;
        if (reaction->QueryInterface(IID_IMeltReaction2, reaction2.put_void()) != S_OK) {
            if (model != VELTRANE_SALT_MODEL_DEFAULT)
                return fail("this library offers no choice of salt model");
        } else if (reaction2->set_salt_model(model) != S_OK) {
            return fail("the library refused the salt model " + o.salt_model);
        }
    }
    if (o.mchip != 0) reaction->setMChip_corrections(static_cast<uint8_t>(o.mchip));
    return 0;
}

// The reaction's IMeltBatch3, which reads both strand forms, chooses the strand factor and gives
// the free energy at the conditions; null (with a message) when the library is older than this
// program.
TComPtr<IMeltBatch3> batch_interface(IMeltReaction* reaction) {
    TComPtr<IMeltBatch3> batch;
    if (reaction->QueryInterface(IID_IMeltBatch3, batch.put_void()) != S_OK)
        fail("this library does not offer IMeltBatch3; it is older than this program");
    return batch;
}

// The conditions of the reaction in words, as every report names them; without the strands
// and the salt model for a folding, which depends on the salt alone.
std::string conditions_words(IMeltReaction* reaction, const TTmOptions& o, bool folding) {
    TReactionConditions c;
    reaction->get_conditions(&c);
    return conditions_text(c.Na, c.Mg, c.dNTP, c.Olig, c.OligTop, c.OligBot, o.salt_model.c_str(),
                           o.mchip, !folding);
}

// How strand 2 is given, and whether the library chooses the factor (unless --factor fixed it).
uint32_t duplex_flags(const TTmOptions& o) {
    return (o.partner ? VELTRANE_DUPLEX_PARTNER : VELTRANE_DUPLEX_ALIGNED) |
           (factor_given(o) ? 0u : VELTRANE_DUPLEX_AUTO_FACTOR);
}

// The values of a batch record as the reports show them.
TDuplexValues values_of(const TDuplexRecord& r, float dG_conditions) {
    TDuplexValues v;
    v.valid = r.valid;
    v.dG = dG_conditions;
    v.dGdH[0] = r.dG;
    v.dGdH[1] = r.dH;
    v.corrected[0] = r.dG_corrected;
    v.corrected[1] = r.dH_corrected;
    v.dS = r.dS;
    v.Tm = r.Tm;
    v.messages = r.messages;
    return v;
}

TFormat format_of(const std::string& name) {
    return name == "json" ? TFormat::json : name == "tsv" ? TFormat::tsv : TFormat::text;
}

// Writes text to standard output now; false with a message when it could not be written.
bool write_out(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    fail(std::string("cannot write the output: ") + std::strerror(errno ? errno : EIO));
    return false;
}

// The reason the library gave for refusing a duplex (the "Reason=" line of its closing
// message), with the option that mends a partner strand given in the aligned form.
std::string refusal_reason(const std::vector<std::string>& messages, const TTmOptions& o) {
    static const std::string label = "\nReason=";
    for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
        const std::size_t at = m->find(label);
        if (at == std::string::npos) continue;
        std::string reason = m->substr(at + label.size());
        const std::string hint = VELTRANE_PARTNER_HINT;
        if (!o.partner && reason.size() >= hint.size() &&
            reason.compare(reason.size() - hint.size(), hint.size(), hint) == 0)
            reason += ": give it with --partner";
        return reason;
    }
    return std::string();
}

// The values of a fold record and its dot-bracket text, as the reports show them.
TFoldValues fold_values(const TFoldRecord& r, const char* structure) {
    TFoldValues v;
    v.valid = r.valid;
    v.structure = structure;
    v.dG = r.dG;
    v.dH = r.dH;
    v.dS = r.dS;
    v.Tm = r.Tm;
    return v;
}

// The reaction's IMeltFold; null (with a message) when the library is older than this program.
TComPtr<IMeltFold> fold_interface(IMeltReaction* reaction) {
    TComPtr<IMeltFold> fold;
    if (reaction->QueryInterface(IID_IMeltFold, fold.put_void()) != S_OK)
        fail("this library does not offer IMeltFold; it is older than this program");
    return fold;
}

// Folds both strands of the duplex the reaction computed last (strand 2 aligned) and fills the
// net fields of v; the library's result.
HRESULT add_net(IMeltFold* fold, const std::string& strand1, const std::string& aligned2,
                TDuplexValues& v) {
    const auto n = static_cast<uint32_t>(strand1.size());
    std::string st1(n + 1, '\0'), st2(n + 1, '\0');
    TFoldRecord f1{}, f2{};
    float tm = 0;
    const HRESULT hr =
        fold->getTm_net_folded(strand1.data(), aligned2.data(), n, &tm, &f1, &f2, &st1[0], &st2[0]);
    v.net = true;
    v.Tm_net = hr == S_OK ? tm : NAN;
    v.fold1 = fold_values(f1, st1.c_str());
    v.fold2 = fold_values(f2, st2.c_str());
    return hr;
}

int print_single(IMeltReaction* reaction, const TTmOptions& o) {
    TComPtr<IMeltBatch3> batch = batch_interface(reaction);
    if (!batch) return 1;
    TSingleResult r;
    r.strand1 = o.strands[0];
    std::string strand2;  // as given
    if (o.strands.size() == 1) {
        if (o.partner) return fail("--partner needs the partner strand as STRAND2");
        strand2 = r.strand1;  // one primer: its perfect complement is the partner
    } else {
        strand2 = o.strands[1];
    }
    if (r.strand1.size() != strand2.size() && letter_count(r.strand1) == letter_count(strand2)) {
        // As many letters, not as many bytes: a letter outside ASCII, which is no base.
        const std::string& odd = letter_count(r.strand1) != r.strand1.size() ? r.strand1 : strand2;
        std::size_t at = 0;
        while (static_cast<unsigned char>(odd[at]) < 0x80) ++at;
        std::size_t end = at + 1;
        while (end < odd.size() && (static_cast<unsigned char>(odd[end]) & 0xC0) == 0x80) ++end;
        return fail(std::string(&odd == &r.strand1 ? "strand 1" : "strand 2") + ": '" +
                    odd.substr(at, end - at) + "' at column " + std::to_string(at + 1) +
                    " is not one of A, C, G, T, I or '-'");
    }
    if (r.strand1.size() != strand2.size())
        return fail("the two strands differ in length (" + std::to_string(letter_count(r.strand1)) +
                    " and " + std::to_string(letter_count(strand2)) + " letters)");
    const auto n = static_cast<uint32_t>(strand2.size());
    r.strand2 = strand2;
    if (o.partner && o.strands.size() == 2 &&
        batch->aligned_strand(strand2.data(), n, &r.strand2[0]) != S_OK)
        return fail("the partner strand holds a gap; give the aligned strand 2 without --partner");

    TDuplexRecord record;
    TDuplexChoice choice;
    TComPtr<INemMessagePacket> packet;
    float dG = NAN;
    // One strand alone: the library pairs it with its perfect complement (and refuses inosine).
    const uint32_t flags =
        duplex_flags(o) | (o.strands.size() == 1 ? VELTRANE_DUPLEX_COMPLEMENT : 0);
    const HRESULT hr = batch->compute_duplexes3(1, flags, r.strand1.data(), &n, strand2.data(), &n,
                                                &record, &choice, &dG, packet.put());
    if (hr != S_OK) return fail("the library could not compute the duplex");
    r.columns = record.columns;
    r.factor = choice.factor;
    r.self_complementary = !factor_given(o) && choice.self_complementary;
    r.values = values_of(record, dG);
    r.messages = message_texts(packet.get());
    if (!r.values.valid) r.values.reason = refusal_reason(r.messages, o);
    const std::string conditions = conditions_words(reaction, o, false);
    r.values.conditions = conditions;
    HRESULT net = S_OK;
    if (o.net) {
        TComPtr<IMeltFold> fold = fold_interface(reaction);
        if (!fold) return 1;
        net = add_net(fold.get(), r.strand1, r.strand2, r.values);
    }
    if (!write_out(single_report(r, format_of(o.format)))) return 1;
    // Input the library refused: say why on standard error too, in the library's words.
    if (choice.refused && !r.values.reason.empty()) fail(r.values.reason);
    if (!r.values.valid) return 1;
    // The duplex itself is valid (status 0); only its net value is missing, which the report
    // shows as NA.
    if (net == E_INVALIDARG)
        std::fputs(
            "veltrane: warning: no net melting temperature: a strand holds letters other "
            "than a c g t\n",
            stderr);
    else if (net != S_OK)
        std::fputs("veltrane: warning: no net melting temperature between 0 and 100 C\n", stderr);
    return 0;
}

// The batch input: standard input for "-", else the named file; closed when it goes.
struct TBatchInput {
    int fd = -1;
    bool own = false;
    TBatchInput() = default;
    TBatchInput(const TBatchInput&) = delete;
    TBatchInput& operator=(const TBatchInput&) = delete;
    ~TBatchInput() {
        if (own) close(fd);
    }
};

// Opens the batch input named `path` (not a folder) into `input`: 0, or the failure's status.
int open_batch(const std::string& path, TBatchInput& input) {
    const bool from_stdin = path == "-";
    input.fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0)
        return fail("cannot open the batch file " + path + ": " + std::strerror(errno));
    input.own = !from_stdin;
    struct stat st {};
    if (fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode))
        return fail("cannot read the batch file " + path + ": " + std::strerror(EISDIR));
    return 0;
}

// The next line of a batch input that holds a record (the CR of a CRLF line end dropped, blank
// lines and '#' comments passed over); line_no counts every line read.
bool next_record(TLineReader& in, std::string_view& line, std::size_t& line_no) {
    while (in.next(line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') return true;
    }
    return false;
}

// Writes out what is left of a batch's results; 0, or the status of a write or read failure.
int finish_batch(TBatchWriter& out, const TLineReader& in, const std::string& path) {
    if (!out.flush())
        return fail(std::string("cannot write the result table: ") + std::strerror(out.error()));
    if (in.error() != 0)
        return fail("cannot read the batch file " + path + ": " + std::strerror(in.error()));
    return 0;
}

int run_batch(IMeltReaction* reaction, const TTmOptions& o) {
    TBatchInput input;
    if (const int status = open_batch(o.batch, input)) return status;
    const int fd = input.fd;

    TBatchWriter out(stdout, format_of(o.format) == TFormat::json ? TFormat::json : TFormat::tsv,
                     o.net ? TBatchWriter::TRows::net : TBatchWriter::TRows::duplex);
    // Results go out whenever the input pauses, so a reader at the other end of a pipe
    // sees each one without waiting for the input to end.
    TLineReader in(fd, [&out] { out.flush(); });
    TComPtr<IMeltBatch3> batch = batch_interface(reaction);
    if (!batch) return 1;
    out.set_conditions(conditions_words(reaction, o, false));
    TComPtr<IMeltFold> fold;
    if (o.net && !(fold = fold_interface(reaction))) return 1;
    const uint32_t flags = duplex_flags(o);
    out.header();
    std::string error;
    std::size_t line_no = 0;
    std::string_view line;
    while (out.error() == 0 && next_record(in, line, line_no)) {
        std::string_view id, s1, s2;
        if (!split_batch_line(line, id, s1, s2, error)) {
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, error.c_str());
            out.malformed_row(id, error);
            continue;
        }
        const auto n1 = static_cast<uint32_t>(s1.size()), n2 = static_cast<uint32_t>(s2.size());
        // A line id<TAB>strand: the strand's perfect complement is the partner.
        const bool alone = s2.data() == s1.data();
        const uint32_t line_flags =
            alone ? (flags & ~VELTRANE_DUPLEX_PARTNER) | VELTRANE_DUPLEX_COMPLEMENT : flags;
        TDuplexRecord record;
        TComPtr<INemMessagePacket> packet;
        float dG = NAN;
        if (batch->compute_duplexes3(1, line_flags, s1.data(), &n1, s2.data(), &n2, &record,
                                     nullptr, &dG, packet.put()) != S_OK) {
            out.flush();
            return fail("the library could not compute the duplex of line " +
                        std::to_string(line_no));
        }
        TDuplexValues values = values_of(record, dG);
        values.conditions = out.conditions();
        if (!values.valid) values.reason = refusal_reason(message_texts(packet.get()), o);
        if (fold) {
            std::string aligned(s2);
            if (alone || !o.partner || batch->aligned_strand(s2.data(), n2, &aligned[0]) == S_OK)
                add_net(fold.get(), std::string(s1), aligned, values);
            else
                values.net = true, values.Tm_net = NAN;  // a gapped partner: no duplex
        }
        out.row(id, values);
    }
    return finish_batch(out, in, o.batch);
}

// Options of `veltrane fold`: the conditions as for tm, the report form, the strands.
struct TFoldOptions {
    std::string batch;
    std::string format = "text";
    std::vector<std::string> strands;
};

// Creates the reaction of a run with the conditions of o; 0, or the exit status of a failure.
int open_reaction(TTmOptions& o, TLibrary& lib, TComPtr<IMeltReaction>& reaction) {
    if (const int rc = check_factor(o)) return rc;
    // Check the registration before loading: an unregistered library cannot find its data.
    std::string path, error;
    if (!veltrane::client::registered_library(path, error))
        return fail("the library is not registered; run `veltrane register` (" + error + ")");
    if (!lib.open(path, error)) return fail(error);
    const HRESULT hr = lib.create_reaction(reaction.put());
    if (hr != S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return fail(std::string("cannot create a reaction object (") + code + ")");
    }
    TComPtr<IMeltConditions> reader;
    if (reaction->QueryInterface(IID_IMeltConditions, reader.put_void()) != S_OK)
        return fail(
            "this library does not read conditions (no IMeltConditions); it is older "
            "than this program");
    // The library's own texts are kept, not written: the program says what went wrong in its
    // own sentences, one line each.
    TComPtr<IMeltBatch2> messages;
    if (reaction->QueryInterface(IID_IMeltBatch2, messages.put_void()) == S_OK)
        messages->keep_error_text(1);
    if (const int rc = read_concentrations(reader.get(), o)) return rc;
    return apply_conditions(reaction.get(), reader.get(), o);
}

// Folds one strand; false when the library could not (a message then).
bool fold_one(IMeltFold* fold, std::string_view strand, TFoldValues& v, HRESULT& hr) {
    const auto n = static_cast<uint32_t>(strand.size());
    std::string structure(n + 1, '\0');
    TFoldRecord record{};
    hr = fold->fold(strand.data(), n, &record, &structure[0]);
    v = fold_values(record, structure.c_str());
    return hr == S_OK || hr == E_INVALIDARG;
}

int run_fold_batch(IMeltFold* fold, const TFoldOptions& f, const std::string& conditions) {
    TBatchInput input;
    if (const int status = open_batch(f.batch, input)) return status;
    const int fd = input.fd;
    TBatchWriter out(stdout, format_of(f.format) == TFormat::json ? TFormat::json : TFormat::tsv,
                     TBatchWriter::TRows::fold);
    out.set_conditions(conditions);
    TLineReader in(fd, [&out] { out.flush(); });
    out.header();
    std::size_t line_no = 0;
    std::string_view line;
    while (out.error() == 0 && next_record(in, line, line_no)) {
        const std::size_t tab = line.find('\t');
        const std::string_view id = line.substr(0, tab);
        if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) {
            const char* why = "expected two tab-separated fields: id, strand";
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, why);
            out.malformed_row(id, why);
            continue;
        }
        TFoldValues v;
        HRESULT hr;
        if (!fold_one(fold, line.substr(tab + 1), v, hr)) {
            out.flush();
            return fail("the library could not fold the strand of line " + std::to_string(line_no));
        }
        v.conditions = conditions;
        out.fold_row(id, v);
    }
    return finish_batch(out, in, f.batch);
}

// The option of a concentration field, or null.
const TConcentrationOption* option_of(const TTmOptions& o, float TReactionConditions::*field) {
    for (const TConcentrationOption& c : o.concentrations)
        if (c.field == field) return &c;
    return nullptr;
}

// True when the concentration option of field was given.
bool given(const TTmOptions& o, float TReactionConditions::*field) {
    const TConcentrationOption* c = option_of(o, field);
    return c != nullptr && c->option->count() > 0;
}

// Warns about the options a folding does not use (it depends on the salt alone).
void warn_unused_fold_options(const TTmOptions& o) {
    const auto unused = [](const std::string& name) {
        std::fprintf(stderr,
                     "veltrane: warning: %s has no effect on fold: a folding depends on the salt "
                     "alone\n",
                     name.c_str());
    };
    for (const auto field :
         {&TReactionConditions::Olig, &TReactionConditions::OligTop, &TReactionConditions::OligBot})
        if (given(o, field)) unused(option_of(o, field)->option->get_name());
    if (factor_given(o)) unused("--factor");
    if (o.mchip != 0) unused("--mchip");
    if (o.salt_model_option->count() > 0) unused("--salt-model");
}

int run_fold(TTmOptions& o, const TFoldOptions& f) {
    if (f.strands.size() > 1) {
        fail("fold takes one strand; extra argument " + f.strands[1]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    if (f.batch.empty() && f.strands.size() != 1)
        return fail("fold needs one STRAND, or --batch FILE (see veltrane fold --help)");
    if (!f.batch.empty() && !f.strands.empty())
        return fail("give either STRAND or --batch FILE, not both");
    warn_unused_fold_options(o);
    TLibrary lib;
    TComPtr<IMeltReaction> reaction;
    if (const int rc = open_reaction(o, lib, reaction)) return rc;
    TComPtr<IMeltFold> fold = fold_interface(reaction.get());
    if (!fold) return 1;
    const std::string conditions = conditions_words(reaction.get(), o, true);
    if (!f.batch.empty()) return run_fold_batch(fold.get(), f, conditions);
    TFoldValues v;
    HRESULT hr;
    if (!fold_one(fold.get(), f.strands[0], v, hr))
        return fail("the library could not fold the strand");
    v.conditions = conditions;
    if (!write_out(fold_report(f.strands[0], v, format_of(f.format)))) return 1;
    if (!v.valid) return fail("the strand cannot be folded: " + kept_text(reaction.get()));
    return 0;
}

int run_tm(TTmOptions& o) {
    if (o.strands.size() > 2) {
        fail("tm takes at most two strands; extra argument " + o.strands[2]);
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    if (o.batch.empty() && o.strands.size() != 1 && o.strands.size() != 2)
        return fail("tm needs STRAND1 [STRAND2], or --batch FILE (see veltrane tm --help)");
    if (!o.batch.empty() && !o.strands.empty())
        return fail("give either STRAND1 [STRAND2] or --batch FILE, not both");
    if (given(o, &TReactionConditions::Olig) && given(o, &TReactionConditions::OligTop) &&
        given(o, &TReactionConditions::OligBot))
        return fail(
            "--oligo has no effect with --top and --bot: the two strand concentrations "
            "replace the total; give one or the other");
    TLibrary lib;
    TComPtr<IMeltReaction> reaction;
    if (const int rc = open_reaction(o, lib, reaction)) return rc;
    return o.batch.empty() ? print_single(reaction.get(), o) : run_batch(reaction.get(), o);
}

// A default value as the option parser shows it.
std::string shown(float value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// The reaction-condition options of tm and fold, read into o.
void add_condition_options(CLI::App* sub, TTmOptions& o) {
    const TReactionConditions defaults = o.conditions;
    const auto concentration = [&](const char* name, float TReactionConditions::*field,
                                   const std::string& what) {
        o.concentrations.push_back({nullptr, std::string(), field});
        o.concentrations.back().option = sub->add_option(name, o.concentrations.back().text, what)
                                             ->type_name("FLOAT")
                                             ->default_str(shown(defaults.*field));
    };
    concentration("--na", &TReactionConditions::Na, "[Na+], mol/l (or 50mM)");
    concentration("--mg", &TReactionConditions::Mg, "[Mg++], mol/l (or 1.5mM)");
    concentration("--dntp", &TReactionConditions::dNTP, "dNTP concentration, mol/l (or 0.2mM)");
    concentration("--oligo", &TReactionConditions::Olig,
                  "Total oligonucleotide concentration, mol/l (or 250nM)");
    o.factor_option =
        sub->add_option("--factor", o.factor,
                        "Strand factor: 4 equal strands, 2 one strand in twofold excess, 1 one "
                        "self-complementary strand (default: 1 when the strands are one sequence, "
                        "else 4)")
            ->capture_default_str();
    concentration("--top", &TReactionConditions::OligTop,
                  "Strand 1 concentration, mol/l (0: not given)");
    concentration("--bot", &TReactionConditions::OligBot,
                  "Strand 2 concentration, mol/l (0: not given)");
    sub->add_option("--prm", o.prm,
                    "Parameter file of reaction conditions (options given here override it)");
    sub->add_option("--mchip", o.mchip, "MChip correction: 0 none, 1 or 2 built-in")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();
    o.salt_model_option =
        sub->add_option("--salt-model", o.salt_model,
                        "Salt correction: default (0.368 (N-1) ln[Na+ equivalent], magnesium as "
                        "sodium equivalent) or owczarzy2008 (Owczarzy et al. 2008 magnesium model, "
                        "2004 sodium model where sodium dominates)")
            ->check(CLI::IsMember({"default", "owczarzy2008"}))
            ->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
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

    if (reg->parsed()) return run_registration(library, true);
    if (unreg->parsed()) return run_registration(library, false);
    if (fold->parsed()) return run_fold(fold_conditions, f);
    return run_tm(o);
}
