#include "driver/getopt.h"

#include <cstring>
#include <iostream>

#include "common/text.h"

namespace cli {

int optind = 1;
int opterr = 1;
char* optarg = nullptr;
int optopt = 0;

namespace {

// True for text that reads as a negative number ("-1", "-0.5", "-.5"): an option's value
// (to be checked by the option), never an option.
bool negative_number(const char* text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text[0] == '-' && (digit(text[1]) || (text[1] == '.' && digit(text[2])));
}

// Takes the option's argument from the next command-line argument.
int required_argument(int argc, char* const argv[], int result) {
    if (optind + 1 >= argc || (argv[optind + 1][0] == '-' && !negative_number(argv[optind + 1]))) {
        if (opterr)
            std::cerr << "\nError getopt_long(): missed parameter in "
                      << printable_text(argv[optind]) << " option.";
        optind += 1;
        return ':';
    }
    optarg = argv[optind + 1];
    optind += 2;
    return result;
}

int unknown_option(char* const argv[]) {
    if (opterr)
        std::cerr << "\nError getopt_long(): wrong option: " << printable_text(argv[optind]) << "!";
    optopt = optind;
    return '?';
}

}  // namespace

int getopt_long(int argc, char* const argv[], const char* shortopts, const option* longopts) {
    if (optind < 0 || optind > argc) optind = 1;
    optarg = nullptr;
    optopt = 0;
    if (optind == argc || argv[optind][0] != '-') return -1;

    char* const arg = argv[optind];
    if (arg[1] != '-') {
        // Short option: only the letter after "-" counts; the rest of the argument is ignored.
        const char letter = arg[1];
        const char* spec =
            letter != '\0' && letter != ':' ? std::strchr(shortopts, letter) : nullptr;
        if (spec == nullptr) return unknown_option(argv);
        if (spec[1] == ':') {
            if (spec[2] == ':') {
                optarg = arg + 2;  // optional argument: the rest of this argument
            } else {
                return required_argument(argc, argv, letter);
            }
        }
        optind += 1;
        return letter;
    }

    // Long option: the first row whose name begins the text after "--" wins.
    const char* text = arg + 2;
    for (const option* row = longopts; row != nullptr && row->name != nullptr; ++row) {
        const std::size_t len = std::strlen(row->name);
        if (std::strncmp(text, row->name, len) != 0) continue;
        const int result = row->flag != nullptr ? 0 : row->val;
        if (row->flag != nullptr) *row->flag = row->val;
        if (row->has_arg == 1) {
            if (text[len] == '=') {
                optarg = const_cast<char*>(text + len + 1);
            } else {
                return required_argument(argc, argv, result);
            }
        }
        optind += 1;
        return result;
    }
    return unknown_option(argv);
}

}  // namespace cli
