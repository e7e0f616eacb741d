#include "cli/condition_options.h"

#include <cstdio>
#include <sstream>

#include "cli/program_output.h"
#include "cli/report_forms.h"

namespace veltrane_cli {

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;

namespace {

// The quantity of IMeltConditions that a concentration option sets.
int32_t quantity_of(float TReactionConditions::*field) {
    if (field == &TReactionConditions::Na) return VELTRANE_QUANTITY_NA;
    if (field == &TReactionConditions::Mg) return VELTRANE_QUANTITY_MG;
    if (field == &TReactionConditions::dNTP) return VELTRANE_QUANTITY_DNTP;
    if (field == &TReactionConditions::OligTop) return VELTRANE_QUANTITY_TOP;
    if (field == &TReactionConditions::OligBot) return VELTRANE_QUANTITY_BOT;
    return VELTRANE_QUANTITY_OLIGO;
}

// Reads the concentrations given on the command line into o.conditions as the library reads
// them: refuses what no solution can hold, warns about what no melting experiment uses.
int read_concentrations(IMeltConditions* reader, TTmOptions& o) {
    for (const TConcentrationOption& c : o.concentrations) {
        if (c.option->count() == 0) continue;
        float value = 0;
        char message[512] = "";
        const int32_t verdict = reader->read_concentration(quantity_of(c.field), c.text.c_str(),
                                                           &value, message, sizeof message);
        if (verdict == VELTRANE_CONDITIONS_REFUSED)
            return fail(c.option->get_name() + ": " + message);
        if (verdict == VELTRANE_CONDITIONS_WARNING) warn(c.option->get_name() + ": ", message);
        o.conditions.*c.field = value;
    }
    return 0;
}

// The program's own sentence for conditions the library refused: the library's text (kept, not
// written) tells which rule refused them.
int fail_refused_conditions(IMeltReaction* reaction) {
    const std::string kept = kept_text(reaction);
    const auto said = [&kept](const char* words) { return kept.find(words) != std::string::npos; };
    if (said("no free cation"))
        return fail(
            "no free cation: [Na+] is 0 and the dNTP bind all of the Mg2+; no melting "
            "temperature exists under these conditions");
    if (said("[Na+],[Mg++]")) return fail("no Na+ and no Mg2+: one of them is needed");
    if (said("[COlig]")) return fail("no strand concentration: --oligo must be above 0");
    return fail(
        "the conditions were refused: a concentration is negative or not a number, or "
        "the strand factor is not 1, 2 or 4");
}

// Refuses a strand factor the library does not know.
int check_factor(IMeltRules* rules, const TTmOptions& o) {
    if (!factor_given(o)) return 0;
    char message[512] = "";
    if (rules->check_factor(o.factor, message, sizeof message) == VELTRANE_CONDITIONS_REFUSED)
        return fail("--factor " + std::to_string(o.factor) + ": " + message);
    return 0;
}

// Sets the reaction's conditions from the options (over a parameter file when given).
int apply_conditions(IMeltReaction* reaction, IMeltConditions* reader, IMeltRules* rules,
                     const TTmOptions& o) {
    TReactionConditions c = o.conditions;
    c.OligCFactor = static_cast<uint8_t>(o.factor);
    if (!o.prm.empty()) {
        // The command line's values first, so that the file is judged with them (a file with
        // Na 0 and --mg on the command line has its cation); they override the file after.
        reaction->set_conditions(&c);
        // Exactly the file named, read by the library's rule.
        std::vector<char> message(4096, '\0');
        const int32_t verdict = reader->read_parameter_file(o.prm.c_str(), message.data(),
                                                            static_cast<uint32_t>(message.size()));
        if (verdict == VELTRANE_CONDITIONS_REFUSED)
            return fail(std::string("--prm: ") + message.data());
        if (verdict == VELTRANE_CONDITIONS_WARNING) warn("--prm: ", message.data());
        // Options given on the command line override the file.
        TReactionConditions file;
        reaction->get_conditions(&file);
        bool any = false;
        for (const TConcentrationOption& opt : o.concentrations) {
            if (opt.option->count() == 0) continue;
            any = true;
            file.*opt.field = c.*opt.field;
        }
        if (factor_given(o)) {
            any = true;
            file.OligCFactor = c.OligCFactor;
        }
        if (any && !reaction->set_conditions(&file)) return fail_refused_conditions(reaction);
    } else if (!reaction->set_conditions(&c)) {
        return fail_refused_conditions(reaction);
    }
    // A library that does not know a factor sets another one: say so rather than report
    // values for a factor that was not used.
    TReactionConditions used;
    if (factor_given(o) && reaction->get_conditions(&used)->OligCFactor != o.factor)
        return fail("this library does not take the strand factor " + std::to_string(o.factor));
    // One strand's concentration alone is not used: refuse it rather than ignore it.
    reaction->get_conditions(&used);
    char message[512] = "";
    if (rules->check_strand_concentrations(used.OligTop, used.OligBot, message, sizeof message) ==
        VELTRANE_CONDITIONS_REFUSED)
        return fail(std::string(used.OligTop > 0 ? "--top without --bot" : "--bot without --top") +
                    ": " + message + ", or --oligo for the total");
    if (o.salt_model_option->count() > 0) {
        const int32_t model = o.salt_model == "owczarzy2008" ? VELTRANE_SALT_MODEL_OWCZARZY2008
                                                             : VELTRANE_SALT_MODEL_DEFAULT;
        TComPtr<IMeltReaction2> reaction2;
        if (reaction->QueryInterface(IID_IMeltReaction2, reaction2.put_void()) != S_OK) {
            if (model != VELTRANE_SALT_MODEL_DEFAULT)
                return fail("this library offers no choice of salt model");
        } else if (reaction2->set_salt_model(model) != S_OK) {
            return fail("the library refused the salt model " + o.salt_model);
        }
    }
    if (o.mchip != 0) reaction->setMChip_corrections(static_cast<uint8_t>(o.mchip));
    return 0;
}

// A default value as the option parser shows it.
std::string shown(float value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

}  // namespace

bool factor_given(const TTmOptions& o) { return o.factor_option->count() > 0; }

const TConcentrationOption* option_of(const TTmOptions& o, float TReactionConditions::*field) {
    for (const TConcentrationOption& c : o.concentrations)
        if (c.field == field) return &c;
    return nullptr;
}

bool given(const TTmOptions& o, float TReactionConditions::*field) {
    const TConcentrationOption* c = option_of(o, field);
    return c != nullptr && c->option->count() > 0;
}

std::string kept_text(IMeltReaction* reaction) {
    std::string kept;
    TComPtr<IMeltBatch2> batch;
    if (reaction->QueryInterface(IID_IMeltBatch2, batch.put_void()) == S_OK) {
        kept.resize(batch->get_error_text(nullptr, 0));
        if (!kept.empty()) batch->get_error_text(&kept[0], static_cast<uint32_t>(kept.size() + 1));
    }
    while (!kept.empty() && (kept.back() == '\n' || kept.front() == '\n'))
        kept.erase(kept.back() == '\n' ? kept.size() - 1 : 0, 1);
    return kept;
}

std::string conditions_words(IMeltReaction* reaction, const TTmOptions& o, bool folding) {
    TReactionConditions c;
    reaction->get_conditions(&c);
    return conditions_text(c.Na, c.Mg, c.dNTP, c.Olig, c.OligTop, c.OligBot, o.salt_model.c_str(),
                           o.mchip, !folding);
}

void add_condition_options(CLI::App* sub, TTmOptions& o) {
    const TReactionConditions defaults = o.conditions;
    const auto concentration = [&](const char* name, float TReactionConditions::*field,
                                   const std::string& what) {
        o.concentrations.push_back({nullptr, std::string(), field});
        o.concentrations.back().option = sub->add_option(name, o.concentrations.back().text, what)
                                             ->type_name("FLOAT")
                                             ->default_str(shown(defaults.*field));
    };
    concentration("--na", &TReactionConditions::Na, "[Na+], mol/l (or 50mM)");
    concentration("--mg", &TReactionConditions::Mg, "[Mg++], mol/l (or 1.5mM)");
    concentration("--dntp", &TReactionConditions::dNTP, "dNTP concentration, mol/l (or 0.2mM)");
    concentration("--oligo", &TReactionConditions::Olig,
                  "Total oligonucleotide concentration, mol/l (or 250nM)");
    o.factor_option =
        sub->add_option("--factor", o.factor,
                        "Strand factor: 4 equal strands, 2 one strand in twofold excess, 1 one "
                        "self-complementary strand (default: 1 when the strands are one sequence, "
                        "else 4)")
            ->capture_default_str();
    concentration("--top", &TReactionConditions::OligTop,
                  "Strand 1 concentration, mol/l (0: not given)");
    concentration("--bot", &TReactionConditions::OligBot,
                  "Strand 2 concentration, mol/l (0: not given)");
    sub->add_option("--prm", o.prm,
                    "Parameter file of reaction conditions (options given here override it)");
    sub->add_option("--mchip", o.mchip, "MChip correction: 0 none, 1 or 2 built-in")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();
    o.salt_model_option =
        sub->add_option("--salt-model", o.salt_model,
                        "Salt correction: default (0.368 (N-1) ln[Na+ equivalent], magnesium as "
                        "sodium equivalent) or owczarzy2008 (Owczarzy et al. 2008 magnesium model, "
                        "2004 sodium model where sodium dominates)")
            ->check(CLI::IsMember({"default", "owczarzy2008"}))
            ->capture_default_str();
}

TComPtr<IMeltRules> rules_interface(IMeltReaction* reaction) {
    TComPtr<IMeltRules> rules;
    if (reaction->QueryInterface(IID_IMeltRules, rules.put_void()) != S_OK)
        fail("this library does not offer IMeltRules; it is older than this program");
    return rules;
}

int open_reaction(TTmOptions& o, TLibrary& lib, TComPtr<IMeltReaction>& reaction) {
    // Check the registration before loading: an unregistered library cannot find its data.
    std::string path, error;
    if (!veltrane::client::registered_library(path, error))
        return fail("the library is not registered; run `veltrane register` (" + error + ")");
    if (!lib.open(path, error)) return fail(error);
    const HRESULT hr = lib.create_reaction(reaction.put());
    if (hr != S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return fail(std::string("cannot create a reaction object (") + code + ")");
    }
    TComPtr<IMeltRules> rules = rules_interface(reaction.get());
    if (!rules) return 1;
    if (const int rc = check_factor(rules.get(), o)) return rc;
    TComPtr<IMeltConditions> reader;
    if (reaction->QueryInterface(IID_IMeltConditions, reader.put_void()) != S_OK)
        return fail(
            "this library does not read conditions (no IMeltConditions); it is older "
            "than this program");
    // The library's own texts are kept, not written: the program says what went wrong in its
    // own sentences, one line each.
    TComPtr<IMeltBatch2> messages;
    if (reaction->QueryInterface(IID_IMeltBatch2, messages.put_void()) == S_OK)
        messages->keep_error_text(1);
    if (const int rc = read_concentrations(reader.get(), o)) return rc;
    return apply_conditions(reaction.get(), reader.get(), rules.get(), o);
}

}  // namespace veltrane_cli
