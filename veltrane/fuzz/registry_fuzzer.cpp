// Fuzz target of the registry store's reader and writer (shared by the library and the client
// helper): any text either is refused with a reason or parses to a store that the writer puts
// back into text parsing to the same store; escaping undoes itself on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry_writer.h"
#include "veltrane/registry_store.h"

namespace {

namespace reg = veltrane::registry;
using veltrane_fuzz::require;

bool same_store(const reg::TStore& a, const reg::TStore& b) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || x->second.key != y->second.key ||
            x->second.has_value != y->second.has_value || x->second.value != y->second.value)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string back;
    require(reg::unescape(reg::escape(text), back) && back == text, "escaping undoes itself");

    reg::TStore store;
    std::string error;
    if (!reg::parse(text, store, error)) {
        require(!error.empty() && store.empty(), "a refused store has a reason and no keys");
        return 0;
    }
    const std::string written = reg::serialise(store);
    reg::TStore again;
    require(reg::parse(written, again, error), "a written store parses");
    require(same_store(store, again), "a written store reads back the same keys and values");
    require(reg::serialise(again) == written, "writing is stable");
    return 0;
}
