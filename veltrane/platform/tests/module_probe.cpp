// Shared library used by the tests: answers the path module_path() finds from inside it.
#include <cstring>
#include <string>

#include "platform/platform.h"

extern "C" __attribute__((visibility("default"))) int platform_probe_module_path(char* buf,
                                                                                 unsigned size) {
    std::string path;
    if (!Platform::module_path(path) || path.size() + 1 > size) return 0;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return 1;
}
