/*
 * Runs the dimer command. It opens the reaction with the condition options, gets the library's
 * dimer search and its reason interface, and then searches either the one pair given on the
 * command line or every record of a batch. Each search fills a TDimerValues with the duplex
 * values, both aligned strands and the start and end positions, plus the library's reason when no
 * valid duplex was found. The batch path keeps its own buffered standard output, a tab-separated
 * table or JSON lines, flushed past 1 MiB and handed to the line reader as its flush.
 */
#include "cli/dimer_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/batch_input.h"
#include "cli/dimer_report.h"
#include "cli/duplex_io.h"
#include "cli/program_output.h"

namespace veltrane_cli {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;

namespace {

// Any name other than end1 or end2 selects the search at any position.
int32_t dimer_mode(const std::string& name) {
    return name == "end1"   ? VELTRANE_DIMER_END1
           : name == "end2" ? VELTRANE_DIMER_END2
                            : VELTRANE_DIMER_ANY;
}

// The reaction's IMeltDimer and its IMeltBatch3 (the reason a pairing is not valid); false (with
// a message) when the library is older than this program.
bool dimer_interfaces(IMeltReaction* reaction, TComPtr<IMeltDimer>& dimer,
                      TComPtr<IMeltBatch3>& batch) {
    // Both interfaces are needed before any search; the message is printed here, and run_dimer
    // then exits with 1.
    if (reaction->QueryInterface(IID_IMeltDimer, dimer.put_void()) != S_OK) {
        fail("this library does not search dimers (no IMeltDimer); it is older than this program");
        return false;
    }
    if (reaction->QueryInterface(IID_IMeltBatch3, batch.put_void()) != S_OK) {
        fail("this library does not offer IMeltBatch3; it is older than this program");
        return false;
    }
    return true;
}

// Searches strand1 against strand2 (empty: itself) into v; false when the library could not.
bool search_one(IMeltDimer* dimer, IMeltBatch3* batch, std::string_view strand1,
                std::string_view strand2, const std::string& mode, TDimerValues& v) {
    // The reset keeps no field of the previous batch record in this one.
    v = TDimerValues();
    v.strand1 = std::string(strand1);
    // The report shows strand 1 twice for a self-search, while the library is given null and 0.
    v.strand2 = std::string(strand2.empty() ? strand1 : strand2);
    v.mode = mode;
    const auto n1 = static_cast<uint32_t>(strand1.size());
    const auto n2 = static_cast<uint32_t>(strand2.size());
    // Room for each aligned strand: both lengths plus a terminator, so 4 and 6 bases give 11
    // bytes.
    const std::size_t capacity = std::size_t(n1) + (n2 ? n2 : n1) + 1;
    std::string a1(capacity, '\0'), a2(capacity, '\0');
    TDimerRecord record;
    if (dimer->search_dimer(strand1.data(), n1, n2 ? strand2.data() : nullptr, n2, dimer_mode(mode),
                            &record, &a1[0], &a2[0], static_cast<uint32_t>(capacity),
                            nullptr) != S_OK)
        return false;
    v.values = values_of(record.duplex);
    // c_str stops at the first NUL, which drops the unused tail of the buffer.
    v.aligned1 = a1.c_str();
    v.aligned2 = a2.c_str();
    v.start1 = record.start1;
    v.end1 = record.end1;
    v.start2 = record.start2;
    v.end2 = record.end2;
    // The reason is fetched only for a pairing that is not valid.
    if (!v.values.valid) v.reason = last_reason(batch);
    return true;
}

int run_dimer_batch(IMeltDimer* dimer, IMeltBatch3* batch, const TDimerOptions& d) {
    TBatchInput input;
    if (const int status = open_batch(d.batch, input)) return status;
    // Only JSON is kept; any other format is written as the tab-separated table.
    const TFormat format = format_of(d.format) == TFormat::json ? TFormat::json : TFormat::tsv;
    std::string out;
    int error = 0;
    // The first failure sticks: later calls clear the buffer without writing.
    const auto flush = [&out, &error] {
        if (!out.empty() && error == 0 &&
            std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
            error = errno ? errno : EIO;
        if (error == 0 && std::fflush(stdout) != 0) error = errno ? errno : EIO;
        out.clear();
    };
    TLineReader in(input.fd, flush);
    if (format == TFormat::tsv) out += kDimerHeader;
    std::size_t line_no = 0;
    std::string_view line;
    std::string why;
    TDimerValues v;
    // Reading stops at the first write failure.
    while (error == 0 && next_record(in, line, line_no)) {
        std::string_view id, s1, s2;
        // A malformed line is named on standard error and still gets a row, so the output keeps
        // one row per record.
        if (!split_dimer_line(line, id, s1, s2, why)) {
            std::fprintf(stderr, "veltrane: line %zu: %s\n", line_no, why.c_str());
            append_dimer_malformed_row(out, format, id, why);
            continue;
        }
        // A search failure ends the whole batch, after the rows so far are written.
        if (!search_one(dimer, batch, s1, s2, d.mode, v)) {
            flush();
            return fail("the library could not search the pair of line " + std::to_string(line_no));
        }
        append_dimer_row(out, format, id, v);
        if (out.size() > (1u << 20)) flush();
    }
    flush();
    if (error != 0) return fail(std::string("cannot write the output: ") + std::strerror(error));
    // Checked after the write error, so a write failure is the one reported.
    if (in.error() != 0) return fail("cannot read " + d.batch + ": " + std::strerror(in.error()));
    return 0;
}

}  // namespace

int run_dimer(TTmOptions& o, const TDimerOptions& d) {
    // Without --batch, exactly one or two strands are taken.
    if (d.batch.empty() && d.strands.size() != 1 && d.strands.size() != 2)
        return fail("dimer needs STRAND1 [STRAND2], or --batch FILE (see veltrane dimer --help)");
    if (!d.batch.empty() && !d.strands.empty())
        return fail("give either STRAND1 [STRAND2] or --batch FILE, not both");
    TLibrary lib;
    TComPtr<IMeltReaction> reaction;
    if (const int rc = open_reaction(o, lib, reaction)) return rc;
    TComPtr<IMeltDimer> dimer;
    TComPtr<IMeltBatch3> batch;
    if (!dimer_interfaces(reaction.get(), dimer, batch)) return 1;
    if (!d.batch.empty()) return run_dimer_batch(dimer.get(), batch.get(), d);
    TDimerValues v;
    if (!search_one(dimer.get(), batch.get(), d.strands[0],
                    d.strands.size() == 2 ? d.strands[1] : "", d.mode, v))
        return fail("the library could not search the pair");
    // The report is written even for a pairing that is not valid; the exit status then carries its
    // reason.
    if (!write_out(dimer_report(v, format_of(d.format)))) return 1;
    if (!v.values.valid) return fail(v.reason.empty() ? "no stable duplex" : v.reason);
    return 0;
}

}  // namespace veltrane_cli
