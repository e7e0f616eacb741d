#include "params/SimpleParams.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// True when path names a folder.
bool is_directory(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Why the number text (the whole value) is not a plain decimal; empty when it is one.
std::string not_decimal(const std::string& value) {
    const char* text = value.c_str();
    const char* digits = text + (*text == '-' || *text == '+');
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return "'" + value + "' is hexadecimal; write the number in decimals";
    const char* end = decimal_end(text);
    if (end == text || end != text + value.size())
        return "'" + value +
               "' is not a number; values in a parameter file are bare numbers in mol/l (no unit)";
    return std::string();
}

// Stores one number of an exact file's line into row: a plain decimal, within single precision
// (neither beyond it nor too small for it), or for an integer row a whole number; false with the
// reason.
bool store_exact(const TPrmEntry& row, const std::string& name, const char* after_name,
                 std::string& error) {
    if (row.type != PRM_FLOAT && row.type != PRM_INT) {
        store_value(row, after_name);
        return true;
    }
    const char* p = after_name;
    while (*p != '\0' && !is_ident(*p) && *p != '-' && *p != '+' && *p != '.') ++p;
    const std::string value(p);
    char* end = nullptr;
    errno = 0;
    if (row.type == PRM_FLOAT) {
        const std::string why = not_decimal(value);
        if (!why.empty()) {
            error = name + ": " + why;
            return false;
        }
        const double v = std::strtod(value.c_str(), &end);
        if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) {
            error = name + ": '" + value + "' is not a finite single-precision number";
            return false;
        }
        if ((v == 0 && errno == ERANGE) || (v != 0 && std::fabs(v) < FLT_MIN)) {
            error = name + ": '" + value +
                    "' is too small for single precision (the smallest non-zero value is "
                    "1.17549e-38); write 0 for none";
            return false;
        }
        *static_cast<float*>(row.target) = static_cast<float>(v);
        return true;
    }
    const long v = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        error = name + ": '" + value + "' is not a whole number";
        return false;
    }
    *static_cast<std::int32_t*>(row.target) = static_cast<std::int32_t>(v);
    return true;
}

// The names of a table, as a list for a message: "Na, Mg and Olig".
std::string table_names(const TPrmEntry* table) {
    std::string names;
    for (const TPrmEntry* row = table; row->type != PRM_END; ++row) {
        if (!names.empty()) names += row[1].type == PRM_END ? " and " : ", ";
        names += row->name;
    }
    return names;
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
    if (f == nullptr || is_directory(prm_path(path).c_str())) return 0;
    char line[kLinePiece];
    bool first = true;
    while (std::fgets(line, kLinePiece, f.get()) != nullptr) {
        // A UTF-8 byte-order mark is not part of the first name.
        const bool mark = first && std::strncmp(line, kByteOrderMark, 3) == 0;
        read_line(mark ? line + 3 : line, table);
        first = false;
    }
    return 1;
}

bool read_prm_exact(const std::string& path, const TPrmEntry* table, std::string& error) {
    if (is_directory(path.c_str())) {
        error = "'" + path + "' is a directory, not a parameter file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the parameter file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        const auto refuse = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (number == 1 &&
            (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0))
            return refuse("the file is UTF-16 text; a parameter file is ASCII or UTF-8");
        if (number == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
        if (line.find('\0') != std::string::npos)
            return refuse("a NUL byte; a parameter file is text (ASCII or UTF-8)");
        if (line.find(kByteOrderMark) != std::string::npos)
            return refuse("a byte-order mark; only the first bytes of the file may hold one");
        while (!line.empty() && is_space(line.back())) line.pop_back();
        std::size_t k = 0;
        while (k < line.size() && is_space(line[k])) ++k;
        if (k == line.size() || line.compare(k, 2, "//") == 0) continue;
        std::size_t end = k;
        while (end < line.size() && is_ident(line[end])) ++end;
        if (table == nullptr) continue;
        if (end == k) return refuse("'" + line.substr(k) + "' does not begin with a name");
        const std::string name = line.substr(k, end - k);
        bool known = false;
        for (const TPrmEntry* row = table; row->type != PRM_END; ++row) {
            if (!same_name(name.data(), name.size(), row->name)) continue;
            known = true;
            if (!store_exact(*row, name, line.c_str() + end, error)) return refuse(error);
        }
        if (!known)
            return refuse("'" + name + "' is not a name this file takes; the names are " +
                          table_names(table));
    }
    if (in.bad()) {
        error = "cannot read the parameter file '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace NearestNeighbour
