// Fuzz target of duplex scoring and realignment through IMeltReaction::compute_duplex over the
// shipped energy data. The input is cut into two strands of equal length over the letters the
// scoring knows (and a few it must refuse). A computation never crashes, and a result reported
// valid has finite values and a finite melting temperature. Through IMeltBatch2, strand 2 given
// as the partner strand (reversed and complemented here, letter by letter) reads as the aligned
// strand 2: the same record and the same choice of factor.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "fuzz/fuzz_support.h"
#include "nemtor/TNemtor.h"

namespace {

using NearestNeighbour::TMeltReactionImpl;
using NearestNeighbour::TNemtor;
using veltrane_fuzz::data_directory;
using veltrane_fuzz::require;

// Strand letters: mostly bases, inosine and gaps, with upper case and a letter to refuse.
char letter(std::uint8_t b) { return "acgtacgtacgti--AGn"[b % 18]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TNemtor model(data_directory());  // loaded once for the whole run
    const std::size_t n = size / 2;
    std::string s1(n, 'a'), s2(n, 'a');
    for (std::size_t k = 0; k < n; ++k) {
        s1[k] = letter(data[k]);
        s2[k] = letter(data[n + k]);
    }
    TMeltReactionImpl* r = new TMeltReactionImpl(&model);
    INemMessagePacket* packet = nullptr;
    const int32_t ok =
        r->compute_duplex(s1.data(), s2.data(), static_cast<uint32_t>(n), 0, 0, &packet);
    require(packet != nullptr, "every computation hands out a packet");
    require(ok == r->is_valid(), "compute_duplex answers as is_valid");
    float v[2], c[2], dS = 0;
    require(r->get_dGdH(v) == ok && r->get_corrected_dGdH(c) == ok,
            "the values follow the validity");
    const float tm = r->getTm(&dS);
    if (ok) {
        require(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(c[0]) &&
                    std::isfinite(c[1]),
                "valid values are finite");
        require(std::isfinite(tm) && std::isfinite(dS), "a valid melting temperature is finite");
    } else {
        require(tm == -273.15f && dS == 0.0f, "an invalid result has no melting temperature");
    }
    packet->Release();

    if (s2.find('-') == std::string::npos) {
        std::string partner(s2.rbegin(), s2.rend());
        for (char& ch : partner) {
            const char low = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
            ch = low == 'a' ? 't' : low == 't' ? 'a' : low == 'c' ? 'g' : low == 'g' ? 'c' : low;
        }
        const auto len = static_cast<uint32_t>(n);
        TDuplexRecord aligned_record{}, partner_record{};
        TDuplexChoice aligned_choice{}, partner_choice{};
        require(r->compute_duplexes2(1, VELTRANE_DUPLEX_AUTO_FACTOR, s1.data(), &len, s2.data(),
                                     &len, &aligned_record, &aligned_choice, nullptr) == S_OK &&
                    r->compute_duplexes2(1, VELTRANE_DUPLEX_PARTNER | VELTRANE_DUPLEX_AUTO_FACTOR,
                                         s1.data(), &len, partner.data(), &len, &partner_record,
                                         &partner_choice, nullptr) == S_OK,
                "batch calls succeed");
        require(std::memcmp(&aligned_record, &partner_record, sizeof aligned_record) == 0 &&
                    std::memcmp(&aligned_choice, &partner_choice, sizeof aligned_choice) == 0,
                "the partner form reads as the aligned form");
    }
    r->Release();
    return 0;
}
