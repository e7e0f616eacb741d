/*
 * Reorders a subcommand's words so that CLI11 parses only its real options and takes every other
 * word as a positional, including strands that start with '-'. For each word, strands_positional
 * asks named_option whether it is one of sub's options, and asks strand_like whether an unmatched
 * "--" word could still be a strand. letter_count stands apart and counts the letters of UTF-8
 * text.
 */
#include "cli/strand_arguments.h"

#include <string_view>

namespace veltrane_cli {

namespace {

// The option of sub named by word ("--name", "--name=value", "-x"), or null.
const CLI::Option* named_option(const CLI::App& sub, const std::string& word, bool& has_value) {
    has_value = false;
    // A lone '-', or a word that does not start with '-', is not an option.
    if (word.size() < 2 || word[0] != '-') return nullptr;
    std::string name;
    if (word[1] == '-') {
        const std::size_t eq = word.find('=');
        has_value = eq != std::string::npos;
        // For "--na=0.05" the name is "na" and has_value is set, so the caller takes no separate
        // value word.
        name = word.substr(2, has_value ? eq - 2 : std::string::npos);
        for (const CLI::Option* opt : sub.get_options())
            for (const std::string& n : opt->get_lnames())
                if (n == name) return opt;
    } else if (word.size() == 2) {
        name = word.substr(1);
        for (const CLI::Option* opt : sub.get_options())
            for (const std::string& n : opt->get_snames())
                if (n == name) return opt;
    }
    return nullptr;
}

// True when word could be a strand: only a, c, g, t, i and '-' in either case.
bool strand_like(const std::string& word) {
    for (const char c : word)
        if (std::string_view("acgtiACGTI-").find(c) == std::string_view::npos) return false;
    return true;
}

}  // namespace

std::vector<std::string> strands_positional(const CLI::App& sub,
                                            const std::vector<std::string>& words,
                                            std::vector<std::string>* unknown) {
    std::vector<std::string> options, strands;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k];
        if (w == "--") {
            strands.insert(strands.end(), words.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                           words.end());
            break;
        }
        bool has_value = false;
        const CLI::Option* opt = named_option(sub, w, has_value);
        // Example: "--xyz" is unknown and dropped, but "--cat" holds only strand letters and stays
        // a strand.
        if (!opt && w.size() > 2 && w.compare(0, 2, "--") == 0 && !strand_like(w)) {
            if (unknown) unknown->push_back(w);  // an option this program does not have
            continue;
        }
        if (!opt) {
            strands.push_back(w);
            continue;
        }
        options.push_back(w);
        // An option that takes values and has none after '=' claims the next word as its value,
        // even a word that looks like a strand. A flag takes no value word.
        if (!has_value && opt->get_items_expected_max() > 0 && k + 1 < words.size())
            options.push_back(words[++k]);
    }
    if (!strands.empty()) {
        options.emplace_back("--");
        options.insert(options.end(), strands.begin(), strands.end());
    }
    return options;
}

std::size_t letter_count(std::string_view text) {
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a letter of two bytes
    // adds one.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace veltrane_cli
