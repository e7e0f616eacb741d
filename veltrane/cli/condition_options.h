#pragma once
// The reaction-condition options of `veltrane tm` and `veltrane fold` (--na .. --bot, --factor,
// --prm, --mchip, --salt-model), and the reaction of a run created with them.
#include <CLI/CLI.hpp>
#include <deque>
#include <string>
#include <vector>

#include "veltrane/client.h"
#include "veltrane/veltrane.h"

namespace veltrane_cli {

// A concentration option: its text as given, read into a field of the conditions.
struct TConcentrationOption {
    CLI::Option* option = nullptr;
    std::string text;
    float TReactionConditions::*field = nullptr;
};

// The options of a run of tm (fold uses the conditions part).
struct TTmOptions {
    TReactionConditions conditions = veltrane::client::default_conditions();
    int factor = veltrane::client::default_conditions().OligCFactor;
    CLI::Option* factor_option = nullptr;
    int mchip = 0;
    std::string prm;
    std::string batch;
    std::string format = "text";
    std::string salt_model = "default";
    CLI::Option* salt_model_option = nullptr;
    bool partner = false;
    bool net = false;  // tm --net: both strands folded, the net melting temperature
    std::vector<std::string> strands;
    std::deque<TConcentrationOption> concentrations;  // --na .. --bot (stable addresses)
};

// True when --factor was given.
bool factor_given(const TTmOptions& o);

// The option of a concentration field, or null.
const TConcentrationOption* option_of(const TTmOptions& o, float TReactionConditions::*field);

// True when the concentration option of field was given.
bool given(const TTmOptions& o, float TReactionConditions::*field);

// The text the library kept for the reaction's last call (its messages are kept, not written),
// without its line ends.
std::string kept_text(IMeltReaction* reaction);

// The conditions of the reaction in words, as every report names them; without the strands and
// the salt model for a folding, which depends on the salt alone.
std::string conditions_words(IMeltReaction* reaction, const TTmOptions& o, bool folding);

// The reaction-condition options of tm and fold, read into o.
void add_condition_options(CLI::App* sub, TTmOptions& o);

// The reaction's IMeltRules, the rules the program checks its input by; null (with a message)
// when the library is older than this program.
veltrane::client::TComPtr<IMeltRules> rules_interface(IMeltReaction* reaction);

// Creates the reaction of a run with the conditions of o (the library found through the
// registry); 0, or the exit status of a failure (with its message).
int open_reaction(TTmOptions& o, veltrane::client::TLibrary& lib,
                  veltrane::client::TComPtr<IMeltReaction>& reaction);

}  // namespace veltrane_cli
