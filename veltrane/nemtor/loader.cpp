// Loading of the energy model from an mfold-format data directory: every reader of the energy
// files and of the two inosine parameter files, the table record they fill, and the model's
// constructors.
#include "nemtor/loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/scanners.h"
#include "dgdh/fatal.h"
#include "nemtor/TNemtor.h"
#include "nemtor/coding.h"

namespace NearestNeighbour {

namespace {

constexpr float kUnsetF = static_cast<float>(kUnset);

// A whole text file held in memory and handed out line by line, each line NUL-terminated.
// Lines are not limited in length; a trailing carriage return is dropped.
class TLineFile {
  public:
    // Reads the file; false when it cannot be opened or read.
    bool open(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return false;
        char chunk[8192];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text_.append(chunk, n);
        const bool ok = std::ferror(f) == 0;
        std::fclose(f);
        return ok;
    }
    // Moves to the next line; false at end of file (the last line read stays current).
    bool next() {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) end = text_.size();
        if (end < text_.size()) text_[end] = '\0';
        if (end > pos_ && text_[end - 1] == '\r') text_[end - 1] = '\0';
        line_ = &text_[pos_];
        pos_ = end + 1;
        return true;
    }
    // The current line ("" before the first line is read).
    const char* line() const { return line_; }
    // True when the current line contains the text.
    bool has(const char* text) const { return std::strstr(line_, text) != nullptr; }

  private:
    std::string text_;
    std::size_t pos_ = 0;
    const char* line_ = "";
};

// Opens a data file, or raises a fatal condition with the message followed by the path.
void open_or_raise(TLineFile& file, const std::string& path, const char* message) {
    if (!file.open(path)) raise_fatal(message + path);
}

// Raises the data-file error of a file that lacks something it must hold.
[[noreturn]] void raise_incomplete(const std::string& path, const std::string& what) {
    raise_fatal("\nWrong the data file: " + path + ": " + what);
}

// Reads lines, starting with the current one, until one contains the block marker.
void find_marker(TLineFile& file, const char* marker, const std::string& path) {
    while (!file.has(marker))
        if (!file.next()) raise_fatal("\nWrong the data file: " + path);
}

// Moves to the next data row of a block; the file ending there is a truncated table.
void next_data_row(TLineFile& file, const std::string& path) {
    if (!file.next()) raise_incomplete(path, "the file ends inside a table block");
}

// True when the text holds a number for the scanners (a digit somewhere).
bool holds_number(const char* text) { return std::strpbrk(text, "0123456789") != nullptr; }

// The value line of a miscloop label: the line `below` lines under the label, holding a number.
const char* value_line(TLineFile& file, int below, const std::string& path, const char* label) {
    for (int k = 0; k < below; ++k)
        if (!file.next()) raise_incomplete(path, std::string("no value for \"") + label + "\"");
    if (!holds_number(file.line()))
        raise_incomplete(path, std::string("no value for \"") + label + "\"");
    return file.line();
}

// A labelled value of a miscloop file: found by its label, it stands `below` lines under it.
struct TLabelled {
    const char* label;                       // found by substring search
    int below;                               // lines from the label to its value line
    std::function<void(const char*)> store;  // takes the value line
    bool required = true;                    // a file without it is refused
    bool found = false;                      // seen in the file
};

// Reads a miscloop file: every required labelled value must be there (a file cut short is an
// error); an entry not required may be absent.
void read_labelled(const std::string& path, std::vector<TLabelled>& entries) {
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open an input file: ");
    while (file.next())
        for (TLabelled& e : entries)
            if (file.has(e.label)) {
                e.store(value_line(file, e.below, path, e.label));
                e.found = true;
                break;
            }
    for (const TLabelled& e : entries)
        if (e.required && !e.found)
            raise_incomplete(path, std::string("no entry \"") + e.label + "\"");
}

// Reads count numbers from the cursor into out; false when the text holds fewer.
bool read_numbers(const char* p, int count, float* out) {
    for (int k = 0; k < count; ++k) {
        if (!holds_number(p)) return false;
        out[k] = read_float(p);
    }
    return true;
}

// Reads up to count lines (fewer at end of file).
void skip_lines(TLineFile& file, int count) {
    for (int k = 0; k < count && file.next(); ++k) {
    }
}

// Stores a value in an unset cell; a different value already there is a broken data file
// (raise_fatal: TFatalError, which the class object turns into a failure).
void set_once(float& cell, float value, const char* message) {
    if (cell == kUnsetF)
        cell = value;
    else if (cell != value)
        raise_fatal(message);
}

// Layout of an mfold block table by file kind.
struct TBlockLayout {
    int header;      // header lines before the first block row
    int block_rows;  // block rows J
    int rows;        // data rows K per block
    int blocks;      // blocks C side by side on a data line
};

// The layout of a file kind; false for kinds that are not block tables.
bool block_layout(int kind, TBlockLayout& layout) {
    switch (kind) {
        case 0:
        case 6:
            layout = {17, 4, 4, 4};
            return true;
        case 1:
        case 7:
            layout = {15, 4, 4, 4};
            return true;
        case 2:
        case 3:
            layout = {21, 6, 4, 6};
            return true;
        case 8:
        case 9:
            layout = {0, 8, 1, 4};
            return true;
        case 11:
        case 12:
            layout = {21, 24, 4, 6};
            return true;
        default:
            return false;
    }
}

// The last cell of a loop-table line: false for "." or nothing, else its value.
bool hairpin_cell(const char* p, float& value) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!holds_number(p) || (*p == '.' && !std::isdigit(static_cast<unsigned char>(p[1]))))
        return false;
    value = read_float(p);
    return true;
}

// True when a character belongs to the alphabet "ACGTI" of the inosine parameter files.
bool is_acgti(char c) { return upper_base_code(c) >= 0; }

// The "/" of a line written as "XY/ZW" over "ACGTI", or nullptr.
const char* inosine_slash(const char* line) {
    const char* s = std::strchr(line, '/');
    if (s == nullptr || s - line < 2) return nullptr;
    if (!is_acgti(s[-2]) || !is_acgti(s[-1]) || !is_acgti(s[1]) || !is_acgti(s[2])) return nullptr;
    return s;
}

// Code of a base letter of the inosine parameter files, read without regard to case.
int letter_code(char c) {
    return base_code(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

// The first number of a line.
float first_number(const char* line) { return read_float(line); }

// Upper-case letter of a base code 0..4 ("ACGTI").
char base_letter(int code) { return "ACGTI"[code]; }
// Its Watson-Crick partner ("I" for inosine).
char partner_letter(int code) { return "TGCAI"[code]; }

// The line form of self-complementary tandem entry k (0..8): "XI/IX", "IX/XI" or "II/II".
std::string tandem_pair_name(int k) {
    if (k == 8) return "II/II";
    const char b = base_letter(k % 4);
    return k < 4 ? std::string{b, 'I', '/', 'I', b} : std::string{'I', b, '/', b, 'I'};
}

// The line form of inosine stack (row, col): a Watson-Crick pair followed by an inosine pair.
std::string istack_name(int row, int col) {
    const char top = base_letter(row), bottom = partner_letter(row);
    if (col < 4) return std::string{top, base_letter(col), '/', bottom, 'I'};
    return std::string{top, 'I', '/', bottom, base_letter(col - 4)};
}

}  // namespace

TNemTables::TNemTables() {
    std::fill(std::begin(asint12_dg.v), std::end(asint12_dg.v), kUnsetF);
    std::fill(std::begin(asint12_dh.v), std::end(asint12_dh.v), kUnsetF);
    std::fill(&tstacki_dg[0][0], &tstacki_dg[0][0] + 6 * 12, kUnsetF);
    std::fill(&tstacki_dh[0][0], &tstacki_dh[0][0] + 6 * 12, kUnsetF);
    std::fill(&dangle_dg[0][0], &dangle_dg[0][0] + 6 * 8, kUnsetF);
    std::fill(&dangle_dh[0][0], &dangle_dh[0][0] + 6 * 8, kUnsetF);
    std::fill(std::begin(bulge_dg), std::end(bulge_dg), kUnsetF);
    std::fill(std::begin(interior_dg), std::end(interior_dg), kUnsetF);
    std::fill(std::begin(hairpin_dg), std::end(hairpin_dg), kUnsetF);
}

TNemTables load_tables(const std::string& directory) {
    const std::string dir = normalise_directory(directory);
    TNemTables t;  // tstacki and dangle start unset
    rdmiscloop(t, dir + "miscloop.dgd", dir + "miscloop.dhd");
    rdtable_mtx(t, dir + "dangle.dgd", 8);
    rdtable_mtx(t, dir + "dangle.dhd", 9);
    rdloop_dg(t, dir + "loop.dgd");
    rdtable_mtx(t, dir + "sint2.dgd", 2);
    rdtable_mtx(t, dir + "sint2.dhd", 3);
    rdsim4(t, dir + "sint4.dgd", 4);
    rdsim4(t, dir + "sint4.dhd", 5);
    rdtable_mtx(t, dir + "stack.dgd", 0);
    rdtable_mtx(t, dir + "stack.dhd", 1);
    rdtable_mtx(t, dir + "tstacki.dgd", 6);
    rdtable_mtx(t, dir + "tstacki.dhd", 7);
    rdtable_mtx(t, dir + "asint1x2.dgd", 11);
    rdtable_mtx(t, dir + "asint1x2.dhd", 12);
    read_tandem(t.tandem_dg, dir + "tandem_innosine.prm", 1);
    read_tandem(t.tandem_dh, dir + "tandem_innosine.prm", 2);
    rdistack(t, dir + "stack_innosine.prm");
    return t;
}

TNemtor::TNemtor(const std::string& directory) : tables_(load_tables(directory)) {}

TNemtor::TNemtor(TNemTables tables) : tables_(std::move(tables)) {}

void rdmiscloop(TNemTables& tables, const std::string& dgd_path, const std::string& dhd_path) {
    constexpr const char* kAt = "terminal AT penalty";
    constexpr const char* kNinio = "the f(m) array (see ninio for details)";
    constexpr const char* kMultibranch = "multibranch loop a, b, c";
    // The f(m) integers are tenths: 5 stands for 0.5 (real division, not integer division).
    const auto ninio = [&](const char* p) {
        for (float& f : tables.ninio_f) {
            if (!holds_number(p))
                raise_incomplete(dgd_path,
                                 std::string("fewer than four values for \"") + kNinio + "\"");
            f = static_cast<float>(scan_int(p) / 10.0);
        }
    };
    std::vector<TLabelled> dgd = {
        {kAt, 2, [&](const char* line) { tables.terminal_at.dG = first_number(line); }},
        {"Intermolecular initiation free energy", 2,
         [&](const char* line) { tables.initiation.dG = first_number(line); }},
        {"the maximum correction", 1,
         [&](const char* line) { tables.max_correction = first_number(line); }},
        {kNinio, 1, ninio},
        // Data folders written before the folding carry no multibranch terms: the duplex model
        // does not use them and the folding then takes the stated defaults.
        {kMultibranch, 1,
         [&](const char* line) {
             if (!read_numbers(line, 3, tables.multibranch_dg))
                 raise_incomplete(
                     dgd_path, std::string("fewer than three values for \"") + kMultibranch + "\"");
         },
         false}};
    std::copy(std::begin(kDefaultMultibranchDg), std::end(kDefaultMultibranchDg),
              tables.multibranch_dg);
    read_labelled(dgd_path, dgd);
    std::vector<TLabelled> dhd = {
        {kAt, 2, [&](const char* line) { tables.terminal_at.dH = first_number(line); }},
        {"Intermolecular initiation enthalpy", 2,
         [&](const char* line) { tables.initiation.dH = first_number(line); }}};
    read_labelled(dhd_path, dhd);
}

void rdtable_mtx(TNemTables& tables, const std::string& path, int kind) {
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open an input file: ");
    TBlockLayout layout;
    if (!block_layout(kind, layout)) {
        std::fputs("\nError TNemtor::rdtable_mtx: wrong file type! Data havn't read.", stderr);
        return;
    }
    skip_lines(file, layout.header);
    for (int J = 0; J < layout.block_rows; ++J) {
        find_marker(file, "3' <-- 5'", path);
        for (int K = 0; K < layout.rows; ++K) {
            next_data_row(file, path);
            // Each data line carries the blocks of its block row side by side, 4 columns each;
            // a "." is an empty cell, numbers beyond the last block are ignored by setup_data.
            const char* p = file.line();
            int c = 0;
            while (*p != '\0') {
                const char ch = *p;
                if (ch == '-' || ch == '+' || std::isdigit(static_cast<unsigned char>(ch))) {
                    const float v = read_float(p);
                    setup_data(tables, kind, J, c / 4, K, c % 4, v);
                    ++c;
                } else {
                    if (ch == '.') ++c;
                    ++p;
                }
            }
            if (c < layout.blocks * 4)
                raise_incomplete(path, "a table row holds fewer than " +
                                           std::to_string(layout.blocks * 4) + " cells");
        }
    }
}

void setup_data(TNemTables& tables, int kind, int J, int C, int K, int L, float value) {
    TBlockLayout layout;
    if (!block_layout(kind, layout)) raise_fatal("\nError TNemtor::setup_data: wrong file type!");
    // A cell outside the table layout holds nothing.
    if (J < 0 || J >= layout.block_rows || C < 0 || C >= layout.blocks || K < 0 || K >= 4 ||
        L < 0 || L >= 4)
        return;
    const int B = J * 4 + C;  // base combination of the block
    const int X = K * 4 + L;  // base combination of the cell
    switch (kind) {
        case 0:
        case 1: {
            const int p1 = pair_index(B), p2 = pair_index(X);
            if (p1 < 0 || p2 < 0) {
                std::fputs(
                    "\nError TNemtor::setup_data: unexpected data - not stacking pair in stack "
                    "file!",
                    stderr);
                return;
            }
            if (kind == 0)
                set_once(tables.stack_dg.at(p1, p2), value,
                         "\nError TNemtor::setup_data: asymetric data in stack_dg!");
            else
                set_once(tables.stack_dh.at(p1, p2), value,
                         "\nError TNemtor::setup_data: asymetric data in stack_dh!");
            return;
        }
        case 6:
        case 7: {
            int p, m;
            const int pb = pair_index(B);
            if (pb >= 0 && pb <= 3) {
                p = pb;
                m = mismatch_index(X);
            } else {
                const int px = pair_index(X);
                if (px < 0) return;
                p = reverse_pair(px);
                m = swap_mismatch(mismatch_index(B));
            }
            if (m == 12) {
                if (value != 0.0f)
                    std::fputs(
                        "\nWarning TNemtor::setup_data: unexpected data - two matches in the "
                        "tstacki file",
                        stderr);
                return;
            }
            if (kind == 6)
                set_once(tables.tstacki_dg[p][m], value,
                         "\nError TNemtor::setup_data: asymetric data in tstacki_dg!");
            else
                set_once(tables.tstacki_dh[p][m], value,
                         "\nError TNemtor::setup_data: asymetric data in tstacki_dh!");
            return;
        }
        case 2:
        case 3: {
            int m = mismatch_index(X);
            if (m == 12) return;
            TSimMtx& mtx = kind == 2 ? tables.sim2_dg : tables.sim2_dh;
            if (mtx.transposed(J, C)) m = swap_mismatch(m);
            set_once(mtx.at(J, C)[m], value,
                     kind == 2 ? "\nError TNemtor::setup_data: asymetric data in sim2_dg!"
                               : "\nError TNemtor::setup_data: asymetric data in sim2_dh!");
            return;
        }
        case 8:
        case 9: {
            const int p = pair_index((J % 4) * 4 + C);
            if (p < 0) {
                std::fputs(
                    "\nError TNemtor::setup_data: unexpected data - missmatch in dangle file!",
                    stderr);
                return;
            }
            float(&table)[6][8] = kind == 8 ? tables.dangle_dg : tables.dangle_dh;
            table[p][J <= 3 ? L : L + 4] = value;
            return;
        }
        default: {  // 11, 12
            const int key = (J / 4) * 384 + C * 64 + K * 16 + (L * 4 + J % 4);
            float& cell = (kind == 11 ? tables.asint12_dg : tables.asint12_dh).v[key];
            if (cell != kUnsetF)
                raise_fatal(kind == 11 ? "\nError TNemtor::setup_data: wrong index in asint12_dg!"
                                       : "\nError TNemtor::setup_data: wrong index in asint12_dh!");
            cell = value;
            return;
        }
    }
}

void rdsim4(TNemTables& tables, const std::string& path, int kind) {
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open an input file: ");
    if (kind != 4 && kind != 5) raise_fatal("\nError TNemtor::rdsim4: wrong file type!");
    TSimMtx& mtx = kind == 4 ? tables.sim4_dg : tables.sim4_dh;
    skip_lines(file, 29);
    // Block 35 (TG, TG) shares its storage with block 28 (GT, GT) and is not read.
    for (int b = 0; b < 35; ++b) {
        find_marker(file, "3' <------ 5'", path);
        const int i = b / 6, j = b % 6;
        const bool transposed = mtx.transposed(i, j);
        std::vector<float>& cell = mtx.at(i, j);
        for (int r = 0; r < 16; ++r) {
            next_data_row(file, path);
            if (mismatch_index(r) == 12) continue;
            const char* p = file.line();
            for (int c = 0; c < 16; ++c) {
                if (!holds_number(p))
                    raise_incomplete(path, "a table row holds fewer than 16 values");
                const float v = read_float(p);
                int m1 = mismatch_index(r), m2 = mismatch_index(c);
                if (m2 == 12) continue;
                if (transposed) {
                    const int t = m1;
                    m1 = swap_mismatch(m2);
                    m2 = swap_mismatch(t);
                }
                set_once(cell[m1 * 12 + m2], v,
                         "\nError TNemtor::setup_data: unsymetric data in rdsim4_dg!");
            }
        }
    }
}

void rdloop_dg(TNemTables& tables, const std::string& path) {
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open an input file: ");
    for (int k = 0; k < 4; ++k)
        if (!file.next()) raise_fatal("\nError void TNemtor::rdloop_dg(): wrong loop file " + path);
    std::fill(std::begin(tables.bulge_dg), std::end(tables.bulge_dg), kUnsetF);
    std::fill(std::begin(tables.interior_dg), std::end(tables.interior_dg), kUnsetF);
    std::fill(std::begin(tables.hairpin_dg), std::end(tables.hairpin_dg), kUnsetF);
    // Each line: size, internal-loop value (sizes above 1), bulge value, hairpin value ("." for
    // the sizes below 3, where no hairpin exists; required from size 3).
    for (;;) {
        if (!file.next())
            raise_fatal("\nError void TNemtor::rdloop_dg(): wrong loop file " + path +
                        ": the table ends before size 30");
        const char* p = file.line();
        const int n = scan_int(p);
        float v = read_float(p);
        const bool in_table = n >= 1 && n <= 30;  // other sizes are ignored
        if (n > 1) {
            if (in_table) tables.interior_dg[n - 1] = v;
            v = read_float(p);
        }
        if (in_table) {
            tables.bulge_dg[n - 1] = v;
            float h;
            if (hairpin_cell(p, h))
                tables.hairpin_dg[n - 1] = h;
            else if (n >= 3)
                raise_incomplete(path, "no hairpin value for size " + std::to_string(n));
        }
        if (n >= 30) break;
    }
}

void read_tandem(TTandemI& tandem, const std::string& path, int col) {
    if (col < 1 || col > 3)
        raise_fatal(
            "\nError TNemtor::TTandemI::init(,int col): 'col' parameter is a column number to "
            "read!");
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open file ");
    // Every entry of both sections is required, with its column: a file cut short is an error.
    float numbers[3];
    // Tandems addressed by the two bases written after "II/".
    std::fill(tandem.v, tandem.v + 16, 0.0f);
    bool seen[25] = {};
    bool marker = false;
    while (!marker && file.next()) {
        const char* s = std::strstr(file.line(), "II/");
        if (s != nullptr && s[3] != '\0' && s[4] != '\0') {
            const int c1 = letter_code(s[3]), c2 = letter_code(s[4]);
            if (c1 >= 0 && c1 < 4 && c2 >= 0 && c2 < 4) {
                if (!read_numbers(s + 5, col, numbers))
                    raise_incomplete(path, std::string("entry II/") + s[3] + s[4] +
                                               " lacks column " + std::to_string(col));
                tandem.v[c1 * 4 + c2] = numbers[col - 1];
                seen[c1 * 4 + c2] = true;
            }
        }
        marker = file.has("#Tandem self-complementary pairs");
    }
    for (int k = 0; k < 16; ++k)
        if (!seen[k])
            raise_incomplete(path,
                             std::string("no entry II/") + base_letter(k / 4) + base_letter(k % 4));
    if (!marker) raise_incomplete(path, "no section \"#Tandem self-complementary pairs\"");
    // Self-complementary tandems: "IX/..." by the base after the "/", others by the first base.
    std::fill(tandem.v + 16, tandem.v + 25, 0.0f);
    while (file.next()) {
        const char* s = inosine_slash(file.line());
        if (s == nullptr) continue;
        const int index = s[-2] == 'I' ? 4 + upper_base_code(s[1]) : upper_base_code(s[-2]);
        if (!read_numbers(s + 3, col, numbers))
            raise_incomplete(
                path, "entry " + tandem_pair_name(index) + " lacks column " + std::to_string(col));
        tandem.v[16 + index] = numbers[col - 1];
        seen[16 + index] = true;
    }
    for (int k = 0; k < 9; ++k)
        if (!seen[16 + k]) raise_incomplete(path, "no entry " + tandem_pair_name(k));
}

void rdistack(TNemTables& tables, const std::string& path) {
    std::fill(&tables.istack_dg[0][0], &tables.istack_dg[0][0] + 6 * 9, 0.0f);
    std::fill(&tables.istack_dh[0][0], &tables.istack_dh[0][0] + 6 * 9, 0.0f);
    TLineFile file;
    open_or_raise(file, path, "\nUnable to open file ");
    // "XY/ZW": row by the first base, column by the inosine pair of the second step. Every step
    // of a Watson-Crick pair (rows A, C, G, T) before an inosine pair is required, dG and dH.
    bool seen[4][9] = {};
    while (file.next()) {
        const char* s = inosine_slash(file.line());
        if (s == nullptr) continue;
        const int row = upper_base_code(s[-2]);
        const int col = s[-1] == 'I' ? 4 + upper_base_code(s[2]) : upper_base_code(s[-1]);
        float numbers[2];
        if (!read_numbers(s + 3, 2, numbers))
            raise_incomplete(
                path, std::string("entry ") + std::string(s - 2, 5) + " lacks its dG and dH");
        tables.istack_dg[row][col] = numbers[0];
        tables.istack_dh[row][col] = numbers[1];
        if (row < 4) seen[row][col] = true;
    }
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 9; ++col)
            if (!seen[row][col]) raise_incomplete(path, "no entry " + istack_name(row, col));
}

}  // namespace NearestNeighbour
