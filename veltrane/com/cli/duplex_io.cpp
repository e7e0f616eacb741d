#include "cli/duplex_io.h"

#include <charconv>

namespace veltrane_cli {

const char* const kBatchHeader = "id\tvalid\tdG\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tmessages\n";

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;          // table text held before writing
constexpr std::size_t kFlushAt = kBufferBytes - 256;  // room left for one more row
}  // namespace

bool partner_to_aligned(std::string_view partner, std::string& aligned, std::string& error) {
    aligned.assign(partner.size(), '\0');
    for (std::size_t k = 0; k < partner.size(); ++k) {
        char c = partner[partner.size() - 1 - k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        switch (c) {
            case 'a': c = 't'; break;
            case 't': c = 'a'; break;
            case 'c': c = 'g'; break;
            case 'g': c = 'c'; break;
            case '-':
                error = "the partner strand holds a gap; give the aligned strand 2 without --partner";
                return false;
            default: break;  // i pairs with itself; anything else is for the library to refuse
        }
        aligned[k] = c;
    }
    return true;
}

bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error) {
    const std::size_t t1 = line.find('\t');
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    id = line.substr(0, t1);
    if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) {
        error = "expected three tab-separated fields: id, strand 1, strand 2";
        return false;
    }
    strand1 = line.substr(t1 + 1, t2 - t1 - 1);
    strand2 = line.substr(t2 + 1);
    if (strand1.size() != strand2.size()) {
        error = "the two strands differ in length";
        return false;
    }
    return true;
}

TDuplexValues compute(IMeltReaction* reaction, const std::string& strand1,
                      const std::string& strand2, INemMessagePacket** packet) {
    TDuplexValues v;
    INemMessagePacket* p = nullptr;
    reaction->compute_duplex(strand1.data(), strand2.data(), static_cast<uint32_t>(strand1.size()),
                             0, 0, &p);
    v.valid = reaction->get_dGdH(v.dGdH);
    reaction->get_corrected_dGdH(v.corrected);
    v.Tm = reaction->getTm(&v.dS);
    if (p) v.messages = p->count();
    if (packet)
        *packet = p;
    else if (p)
        p->Release();
    return v;
}

TTableWriter::TTableWriter(std::FILE* out) : out_(out) { buf_.reserve(kBufferBytes); }

TTableWriter::~TTableWriter() { flush(); }

void TTableWriter::header() { buf_ += kBatchHeader; }

void TTableWriter::fixed(float value, int decimals) {
    char tmp[64];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
    buf_.append(tmp, r.ptr);
}

void TTableWriter::row(std::string_view id, const TDuplexValues& v) {
    buf_.append(id);
    buf_ += v.valid ? "\t1\t" : "\t0\t";
    fixed(v.dGdH[0], 2);
    buf_ += '\t';
    fixed(v.dGdH[1], 2);
    buf_ += '\t';
    fixed(v.corrected[0], 2);
    buf_ += '\t';
    fixed(v.corrected[1], 2);
    buf_ += '\t';
    fixed(v.dS, 5);
    buf_ += '\t';
    fixed(v.Tm, 2);
    buf_ += '\t';
    char tmp[16];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v.messages);
    buf_.append(tmp, r.ptr);
    buf_ += '\n';
    if (buf_.size() > kFlushAt) flush();
}

void TTableWriter::malformed_row(std::string_view id) {
    buf_.append(id);
    buf_ += "\t0\tNA\tNA\tNA\tNA\tNA\tNA\t0\n";
    if (buf_.size() > kFlushAt) flush();
}

bool TTableWriter::flush() {
    const bool ok = buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), out_) == buf_.size();
    buf_.clear();
    return ok && std::fflush(out_) == 0;
}

}  // namespace veltrane_cli
