#pragma once
// Character classes of an alignment column: the four bases, the gap and the IUPAC codes.

#include <cstring>
#include <string>

// Character classes: the index of a lower-case character in this text.
inline constexpr char kClassChars[] = "acgt-rykmswn";
// Number of character classes.
inline constexpr int kClassCount = 12;
// Classes 0 to 4 (a, c, g, t and the gap) are plain: they have table rows of their own.
inline constexpr int kPlainClasses = 5;
// Class of the gap.
inline constexpr int kGapClass = 4;
// Class n: stands for every row; also holds b, d, h, v and characters that are not bases.
inline constexpr int kClassN = 11;
// Letters that also stand for several bases and are counted as n without a warning.
inline constexpr char kOtherCodes[] = "bdhv";
// The two bases of each two-base code r, y, k, m, s, w (classes 5 to 10).
inline constexpr char kCodeBases[6][2] = {{'a', 'g'}, {'c', 't'}, {'g', 't'},
                                          {'a', 'c'}, {'c', 'g'}, {'a', 't'}};

// Class of a character (index in kClassChars), -1 when it is none of them.
inline int char_class(char c) {
    const void* hit = c == '\0' ? nullptr : std::memchr(kClassChars, c, sizeof(kClassChars) - 1);
    if (hit == nullptr) return -1;
    return static_cast<int>(static_cast<const char*>(hit) - kClassChars);
}

// True for the letters b, d, h and v.
inline bool other_code(char c) {
    return c != '\0' && std::memchr(kOtherCodes, c, sizeof(kOtherCodes) - 1) != nullptr;
}

// An input byte as it is echoed in a message: itself when printable, else \xNN.
inline std::string printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    constexpr char kHex[] = "0123456789abcdef";
    return std::string{'\\', 'x', kHex[u >> 4], kHex[u & 15]};
}
