#include "params/SimpleParams.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "datafiles/scanners.h"

namespace NearestNeighbour {

namespace {

constexpr int kLinePiece = 1024;  // a line is read in pieces of at most 1023 characters

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Letters, digits and "_#@$" make up a parameter name.
bool is_ident(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '#' || c == '@' ||
           c == '$';
}

// Case-insensitive comparison of the name [name, name + len) with a table row's name.
bool same_name(const char* name, std::size_t len, const char* row) {
    if (row == nullptr || std::strlen(row) != len) return false;
    for (std::size_t k = 0; k < len; ++k)
        if (std::tolower(static_cast<unsigned char>(name[k])) !=
            std::tolower(static_cast<unsigned char>(row[k])))
            return false;
    return true;
}

// True when text begins with word, without regard to case.
bool begins_with(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word)
        if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
    return true;
}

// Copies the text after the first double quote up to the next lone one; "" stands for one quote.
void copy_quoted(const char* text, char* out) {
    const char* q = std::strchr(text, '"');
    if (q == nullptr) return;
    for (++q; *q != '\0'; ++q) {
        if (*q == '"') {
            if (q[1] != '"') break;
            ++q;
        }
        *out++ = *q;
    }
    *out = '\0';
}

// Stores the value written after a parameter name into a row's target.
void store_value(const TPrmEntry& row, const char* after_name) {
    if (row.type == PRM_BOOL && *after_name == '\0') {
        *static_cast<unsigned char*>(row.target) = 1;
        return;
    }
    const char* p = after_name;
    while (*p != '\0' && !is_ident(*p) && *p != '-' && *p != '+') ++p;
    switch (row.type) {
        case PRM_INT:
            *static_cast<std::int32_t*>(row.target) = read_int(p);
            break;
        case PRM_BOOL: {
            const bool yes = *p == '\0' || begins_with(p, "YES") || begins_with(p, "+") ||
                             begins_with(p, "Y") || begins_with(p, "TRUE");
            *static_cast<unsigned char*>(row.target) = yes ? 1 : 0;
            break;
        }
        case PRM_QUOTED:
            copy_quoted(after_name, static_cast<char*>(row.target));
            break;
        case PRM_LINE:
            std::strcpy(static_cast<char*>(row.target), p);
            break;
        case PRM_FLOAT:
            *static_cast<float*>(row.target) = read_float(p);
            break;
        default:
            break;
    }
}

// Handles one line (or one 1023-character piece of a longer line).
void read_line(char* line, const TPrmEntry* table) {
    std::size_t len = std::strlen(line);
    while (len > 0 && is_space(line[len - 1])) line[--len] = '\0';
    const char* p = line;
    while (is_space(*p)) ++p;
    if (*p == '\0' || (p[0] == '/' && p[1] == '/')) return;
    const char* name = p;
    while (is_ident(*p)) ++p;
    const std::size_t name_len = static_cast<std::size_t>(p - name);
    if (name_len == 0 || table == nullptr) return;
    for (const TPrmEntry* row = table; row->type != PRM_END; ++row)
        if (same_name(name, name_len, row->name)) store_value(*row, p);
}

}  // namespace

std::string prm_path(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', start);
    return path.substr(0, dot) + ".prm";
}

int read_prm(const char* path, const TPrmEntry* table) {
    if (path == nullptr) return 0;
    // Closed also when a value raises a fatal condition (an integer without its value).
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(prm_path(path).c_str(), "r"),
                                                            &std::fclose);
    if (f == nullptr) return 0;
    char line[kLinePiece];
    while (std::fgets(line, kLinePiece, f.get()) != nullptr) read_line(line, table);
    return 1;
}

}  // namespace NearestNeighbour
