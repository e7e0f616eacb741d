#pragma once
// The program's own command-line option parser (no argument permutation, prefix long names).

namespace cli {

// One row of the long-option table; the table ends with a row whose name is null.
struct option {
    const char* name;  // long name, matched as a prefix of the text after "--"
    int has_arg;       // 0 none, 1 required
    int* flag;         // when not null, receives val and the parser returns 0
    int val;           // value returned (or stored) for this option
};

extern int optind;    // index of the next argument to parse (starts at 1)
extern int opterr;    // switch of the parser's error messages (always 1)
extern char* optarg;  // argument of the option just parsed, or null
extern int optopt;    // index of the last unrecognised argument, 0 when none

// Next option: its letter or value, '?' when unrecognised, ':' when its argument is missing (the
// end, or a next word beginning with "-" that is not a negative number), -1 at the first
// argument that does not begin with "-" or at the end.
int getopt_long(int argc, char* const argv[], const char* shortopts, const option* longopts);

}  // namespace cli
