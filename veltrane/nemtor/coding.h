#pragma once
// Coding of bases, aligned pairs, mismatches and inosine pairs used by every energy table.
//
// Aligned-duplex convention: strand 2 is written as the complement of the partner
// strand, in the same 5'->3' direction as strand 1, so a Watson-Crick pair shows as
// the same letter twice; "g" over "a" is G.T, "t" over "c" is T.G.

namespace NearestNeighbour {

// Watson-Crick partner of a lower-case base letter; i and every other letter are kept.
constexpr char complement(char c) {
    switch (c) {
        case 'a':
            return 't';
        case 't':
            return 'a';
        case 'c':
            return 'g';
        case 'g':
            return 'c';
        default:
            return c;
    }
}

// a c g t i -> 0..4; b d h u -> -2; every other character (gap included) -> -1.
constexpr int base_code(char x) {
    switch (x) {
        case 'a':
            return 0;
        case 'c':
            return 1;
        case 'g':
            return 2;
        case 't':
            return 3;
        case 'i':
            return 4;
        case 'b':
        case 'd':
        case 'h':
        case 'u':
            return -2;
        default:
            return -1;
    }
}

// Upper-case alphabet "ACGTI" of the inosine parameter files -> 0..4, else -1.
constexpr int upper_base_code(char x) {
    switch (x) {
        case 'A':
            return 0;
        case 'C':
            return 1;
        case 'G':
            return 2;
        case 'T':
            return 3;
        case 'I':
            return 4;
        default:
            return -1;
    }
}

// Pair index of a combination x*4+y of actual bases: AT 0, CG 1, GC 2, TA 3, GT 4, TG 5, else -1.
constexpr int pair_index(int code) {
    switch (code) {
        case 3:
            return 0;
        case 6:
            return 1;
        case 9:
            return 2;
        case 12:
            return 3;
        case 11:
            return 4;
        case 14:
            return 5;
        default:
            return -1;
    }
}

// The same pair seen from the other strand: 0<->3, 1<->2, 4<->5 (-1 stays -1).
constexpr int reverse_pair(int p) {
    constexpr int r[6] = {3, 2, 1, 0, 5, 4};
    return (p >= 0 && p < 6) ? r[p] : -1;
}

// Mismatch index 0..11 of a combination x*4+y of actual bases; 12 for Watson-Crick pairs, -1
// outside 0..15.
constexpr int mismatch_index(int code) {
    constexpr int m[16] = {0, 1, 2, 12, 3, 4, 12, 5, 6, 12, 7, 8, 12, 9, 10, 11};
    return (code >= 0 && code < 16) ? m[code] : -1;
}

// The same mismatch read from the other strand (12 and -1 unchanged).
constexpr int swap_mismatch(int m) {
    constexpr int s[12] = {0, 3, 6, 1, 4, 9, 2, 7, 10, 5, 8, 11};
    return (m >= 0 && m < 12) ? s[m] : m;
}

// Inosine pair index of a column: 0..3 base over "i", 4..7 "i" over a base (4 + partner base), 8
// both "i", 9 none.
constexpr int inosine_pair(char x, char y) {
    const bool xi = x == 'i', yi = y == 'i';
    if (xi && yi) return 8;
    if (!xi && !yi) return 9;
    if (yi) {
        const int c = base_code(x);
        return (c >= 0 && c < 4) ? c : 9;
    }
    const int c = base_code(y);
    return (c >= 0 && c < 4) ? 4 + (3 - c) : 9;
}

// The same inosine pair seen from the other strand, for 0..8 (other values unchanged).
constexpr int reverse_inosine_pair(int v) {
    constexpr int r[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
    return (v >= 0 && v < 9) ? r[v] : v;
}

// Combination code x*4+y of an inosine pair with inosine read as guanine, for 0..8; -1 otherwise.
constexpr int inosine_as_g(int v) {
    constexpr int g[9] = {2, 6, 10, 14, 8, 9, 10, 11, 10};
    return (v >= 0 && v < 9) ? g[v] : -1;
}

// Pair index of a column with inosine read as guanine (only C.I, T.I, I.C and I.T give a pair).
constexpr int pair_as_g(char x, char y) { return pair_index(inosine_as_g(inosine_pair(x, y))); }

// Mismatch index of a column with inosine read as guanine.
constexpr int mismatch_as_g(char x, char y) {
    return mismatch_index(inosine_as_g(inosine_pair(x, y)));
}

// Class of an aligned column: -1 unrecognised, 6 inosine, 0..3 Watson-Crick (-2 for b d h u twice),
// 4 G.T, 5 T.G, 7 mismatch.
constexpr int pair_class(char x, char y) {
    const int cx = base_code(x), cy = base_code(y);
    if (cx == -1 || cy == -1) return -1;
    if (cx == 4 || cy == 4) return 6;
    if (x == y) return cx;
    if (x == 'g' && y == 'a') return 4;
    if (x == 't' && y == 'c') return 5;
    return 7;
}

// Mismatch index of an aligned column: 13 with inosine, 12 for a Watson-Crick pair, -1 for letters
// that are not bases (b d h u included, which have no table entry).
constexpr int aligned_mismatch(char x, char y) {
    if (x == 'i' || y == 'i') return 13;
    const int cx = base_code(x), cy = base_code(y);
    if (cx < 0 || cy < 0) return -1;
    return mismatch_index(cx * 4 + (3 - cy));
}

}  // namespace NearestNeighbour
