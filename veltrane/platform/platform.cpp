// Module path, message boxes and interlocked counters.
#include "platform/platform.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>

namespace Platform {

namespace {

// An object with internal linkage: its address always lies inside this module.
const char kModuleAnchor = 0;

}  // namespace

bool module_path(std::string& out) {
    Dl_info info{};
    struct link_map* map = nullptr;
    if (dladdr1(&kModuleAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return false;
    // The program itself has an empty link-map name; the kernel knows its file.
    const char* file = (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
                           ? map->l_name
                           : "/proc/self/exe";
    char* real = realpath(file, nullptr);
    if (real == nullptr) return false;
    out = real;
    std::free(real);
    return true;
}

std::string message_box_line(const std::string& text, const std::string& caption, bool error) {
    auto is_break = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_break(text[begin])) ++begin;
    while (end > begin && is_break(text[end - 1])) --end;
    std::string line = error ? "[error] " : "[info] ";
    line += caption;
    line += ": ";
    for (std::size_t i = begin; i < end; ++i) line += is_break(text[i]) ? ' ' : text[i];
    line += '\n';
    return line;
}

void message_box(const std::string& text, const std::string& caption, bool error) {
    const std::string line = message_box_line(text, caption, error);
    // One write per box, so that boxes from several processes do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::int32_t interlocked_increment(std::atomic<std::int32_t>& count) {
    return count.fetch_add(1) + 1;
}

std::int32_t interlocked_decrement(std::atomic<std::int32_t>& count) {
    return count.fetch_sub(1) - 1;
}

}  // namespace Platform
