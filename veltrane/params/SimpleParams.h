#pragma once
// Reader of ".prm" parameter files: lines of "name value" stored into caller-named variables.

#include <string>

namespace NearestNeighbour {

// Value type codes of a parameter table row.
enum TPrmType : int {
    PRM_END = 0,     // ends the table
    PRM_INT = 1,     // 32-bit signed integer target
    PRM_BOOL = 2,    // 8-bit flag target (1 true, 0 false)
    PRM_QUOTED = 3,  // character buffer target, quoted text
    PRM_LINE = 4,    // character buffer target, rest of the line
    PRM_FLOAT = 5    // 32-bit real target
};

// One row of a parameter table; the table ends with a row of type PRM_END.
struct TPrmEntry {
    int type;          // TPrmType
    const char* name;  // matched without regard to case
    void* target;      // where the value is stored
};

// Reads the ".prm" file named by path (its extension replaced); 1 when read, 0 when it cannot be
// opened; an integer without its value raises TFatalError (the file is closed, earlier rows stay
// stored).
int read_prm(const char* path, const TPrmEntry* table);
// The file name read_prm opens for a path: the last component cut at its first "." plus ".prm".
std::string prm_path(const std::string& path);
// Reads exactly the file named path (no extension rule, not a directory): every name must be one
// of the table's; every value of a PRM_FLOAT or PRM_INT row a plain decimal within single
// precision and nothing else (no unit letters, no hexadecimal); one UTF-8 byte-order mark at the
// start is skipped, any other one, a NUL byte and UTF-16 text are refused. False with the reason
// in error, after "line N: " when a line is at fault (rows read before it stay stored).
bool read_prm_exact(const std::string& path, const TPrmEntry* table, std::string& error);

}  // namespace NearestNeighbour
