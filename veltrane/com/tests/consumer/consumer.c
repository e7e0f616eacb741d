/* A C client built against the installed header only, calling through the C tables. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <veltrane/veltrane.h>

/* Loads the library named by argv[1] and drives it only through the C tables and exported
   functions: returns 2 on wrong usage, 1 at the first failed check, 0 when all pass. */
int main(int argc, char** argv) {
    void* lib;
    veltrane_DllGetClassObject_fn get_class_object;
    veltrane_DllCanUnloadNow_fn can_unload_now;
    IClassFactory* factory = NULL;
    IMeltReaction* reaction = NULL;
    IMeltReaction2* reaction2 = NULL;
    IMeltReaction* back = NULL;
    int32_t model = -1;
    float tm2, dS2;
    INemMessagePacket* packet = NULL;
    INemMessage* message = NULL;
    IMeltBatch* batch = NULL;
    IMeltFold* fold = NULL;
    IMeltFold2* fold2 = NULL;
    int32_t fold_model = -1;
    TFoldRecord folded;
    char structure[13];
    IMeltBatch2* batch2 = NULL;
    IVeltraneRegistrar* registrar = NULL;
    TDuplexChoice choice;
    const uint32_t one = 25;
    char aligned[25];
    TDuplexRecord records[2];
    INemMessagePacket* packets[2];
    const uint32_t lengths[2] = {9, 25};
    TReactionConditions c, *cp;
    float dGdH[2], dS, tm;
    const char* s1 = "gcatgcgtacgttagcctagcaagt";
    float g[2], h[2], corrected[2], net;
    const float none[2] = {0, 0}, hairpin[2] = {-0.5f, -20.0f};
    int32_t coords[4], length;
    char text[256];
    int ok;

    if (argc != 2) return 2;
    /* RTLD_NOW resolves every symbol at load, so a broken library fails here. */
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 1;
    *(void**)&get_class_object = dlsym(lib, "DllGetClassObject");
    *(void**)&can_unload_now = dlsym(lib, "DllCanUnloadNow");
    if (!get_class_object || !can_unload_now) return 1;
    /* The factory comes from the exported DllGetClassObject, then creates the reaction. */
    if (get_class_object(&CLSID_MeltReaction_DNA, &IID_IClassFactory, (void**)&factory) != S_OK)
        return 1;
    if (factory->lpVtbl->CreateInstance(factory, NULL, &IID_IMeltReaction, (void**)&reaction) !=
        S_OK)
        return 1;
    /* The factory is not needed once the reaction exists. */
    factory->lpVtbl->Release(factory);

    /* Filling with 0xff makes any field get_conditions leaves unwritten fail the default checks. */
    memset(&c, 0xff, sizeof c);
    cp = reaction->lpVtbl->get_conditions(reaction, &c);
    /* get_conditions returns the pointer it filled; defaults are 1 M Na+, factor 4 and Olig 1e-4. */
    if (cp != &c || c.Na != 1.0f || c.OligCFactor != 4 || c.Olig != 0.0001f) return 1;
    c.Na = 0.05f;
    if (reaction->lpVtbl->set_conditions(reaction, &c) != 1) return 1;
    /* A missing parameter file makes reset_all return 0. */
    if (reaction->lpVtbl->reset_all(reaction, "/nonexistent/conditions.prm") != 0) return 1;

    /* An empty alignment fails with one message of state 10. */
    ok = reaction->lpVtbl->compute_duplex(reaction, "", "", 0, 0, 0, &packet);
    if (ok != 0 || !packet || packet->lpVtbl->count(packet) != 1) return 1;
    if (packet->lpVtbl->get_message(packet, 0, &message) != 1) return 1;
    /* Flag 7 is E_INPUT_NM, as the message text below spells out. */
    if (message->lpVtbl->get_state(message) != 10 || message->lpVtbl->has_flag(message, 7) != 1)
        return 1;
    if (message->lpVtbl->message_is_ok(message) != 0) return 1;
    message->lpVtbl->get_coordinates(message, &coords[0], &coords[1], &coords[2], &coords[3]);
    if (coords[0] != 0 || coords[3] != 0) return 1;
    length = message->lpVtbl->get_text_length(message);
    if (length <= 0 || length >= (int32_t)sizeof text) return 1;
    /* get_text_length excludes the terminator: a buffer of exactly that length returns 0, one byte
       more returns 1. */
    if (message->lpVtbl->get_text(message, text, (uint32_t)length) != 0) return 1;
    if (message->lpVtbl->get_text(message, text, (uint32_t)length + 1) != 1) return 1;
    if (strcmp(text,
               "\nState=10:UNKNOWN\nCord=(0,0,0,0)\nResult=ERROR\nWarnings= {7:E_INPUT_NM}"
               "\nReason=no column to pair: the strands are empty or gaps only") != 0)
        return 1;
    message->lpVtbl->Release(message);
    if (packet->lpVtbl->is_empty(packet) != 0) return 1;
    packet->lpVtbl->Release(packet);

    /* The perfect 25-mer; its Tm and dS are reused below as exact references. */
    ok = reaction->lpVtbl->compute_duplex(reaction, s1, s1, 25, 0, 0, &packet);
    if (ok != 1 || !packet) return 1;
    packet->lpVtbl->Release(packet);
    if (reaction->lpVtbl->is_valid(reaction) != 1) return 1;
    reaction->lpVtbl->get_dGdH(reaction, dGdH);
    tm = reaction->lpVtbl->getTm(reaction, &dS);
    printf("c dG %.2f dH %.2f dS %.5f Tm %.2f\n", dGdH[0], dGdH[1], dS, tm);
    if (!(tm > 0 && tm < 100)) return 1;

    /* IMeltReaction2 on the same object: the salt model, read and chosen through its table. */
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltReaction2, (void**)&reaction2) != S_OK)
        return 1;
    /* Both tables sit at one address on the same object. */
    if ((void*)reaction2 != (void*)reaction) return 1;
    if (reaction2->lpVtbl->QueryInterface(reaction2, &IID_IMeltReaction, (void**)&back) != S_OK)
        return 1;
    if (back != reaction) return 1;
    back->lpVtbl->Release(back);
    if (reaction2->lpVtbl->get_salt_model(reaction2, &model) != S_OK ||
        model != VELTRANE_SALT_MODEL_DEFAULT)
        return 1;
    if (reaction2->lpVtbl->get_salt_model(reaction2, NULL) != E_POINTER) return 1;
    /* 2 is not a known salt model. */
    if (reaction2->lpVtbl->set_salt_model(reaction2, 2) != E_INVALIDARG) return 1;
    if (reaction2->lpVtbl->set_salt_model(reaction2, VELTRANE_SALT_MODEL_OWCZARZY2008) != S_OK)
        return 1;
    if (reaction2->lpVtbl->get_salt_model(reaction2, &model) != S_OK || model != 1) return 1;
    /* The old table sees the model in force: at 0.05 M Na+ the two models differ. */
    tm2 = reaction->lpVtbl->getTm(reaction, &dS2);
    /* Both tables give the same Tm under the model in force, and it differs from the default
       model's at 0.05 M. */
    if (reaction2->lpVtbl->getTm(reaction2, &dS2) != tm2 || tm2 == tm || !(tm2 > 0 && tm2 < 100))
        return 1;
    printf("c salt model 1: Tm %.2f\n", tm2);
    if (reaction2->lpVtbl->set_salt_model(reaction2, VELTRANE_SALT_MODEL_DEFAULT) != S_OK) return 1;
    /* Going back to the default model gives the first Tm exactly. */
    if (reaction->lpVtbl->getTm(reaction, &dS2) != tm) return 1;
    reaction2->lpVtbl->Release(reaction2);

    /* A refused duplex and the same one again in one call through IMeltBatch; the
       reaction keeps the last one as its result. */
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltBatch, (void**)&batch) != S_OK)
        return 1;
    /* Both duplexes share the length array 9, 25 for each strand. */
    if (batch->lpVtbl->compute_duplexes(batch, 2,
                                        "acgtnacgt"
                                        "gcatgcgtacgttagcctagcaagt",
                                        lengths,
                                        "acgtaacgt"
                                        "gcatgcgtacgttagcctagcaagt",
                                        lengths, records, packets) != S_OK)
        return 1;
    if (records[0].valid != 0 || records[0].messages != 1 || packets[0] == NULL) return 1;
    packets[0]->lpVtbl->Release(packets[0]);
    /* The valid record repeats the single call's Tm and dS exactly, since the default salt model
       is back in force. */
    if (records[1].valid != 1 || records[1].Tm != tm || records[1].dS != dS ||
        records[1].columns != 25 || records[1].messages != 0 || packets[1] != NULL)
        return 1;
    batch->lpVtbl->Release(batch);

    /* IMeltBatch2: strand 2 as the partner strand 5'->3' reads as the aligned form; the
       library chooses the factor (4 here: two species) and says so. */
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltBatch2, (void**)&batch2) != S_OK)
        return 1;
    if (batch2->lpVtbl->compute_duplexes2(
            batch2, 1, VELTRANE_DUPLEX_PARTNER | VELTRANE_DUPLEX_AUTO_FACTOR, s1, &one,
            "acttgctaggctaacgtacgcatgc", &one, records, &choice, NULL) != S_OK)
        return 1;
    /* records[1] still holds the aligned 25-mer from the batch above, so the partner form must
       give the same bytes. */
    if (memcmp(&records[0], &records[1], sizeof records[0]) != 0) return 1;
    if (choice.factor != 4 || choice.self_complementary != 0 || choice.refused != 0) return 1;
    /* Converting the partner strand gives s1 back. */
    if (batch2->lpVtbl->aligned_strand(batch2, "acttgctaggctaacgtacgcatgc", 25, aligned) != S_OK ||
        memcmp(aligned, s1, 25) != 0)
        return 1;
    if (batch2->lpVtbl->keep_error_text(batch2, 1) != S_OK) return 1;
    if (reaction->lpVtbl->reset_all(reaction, "/nonexistent/conditions.prm") != 0) return 1;
    if (batch2->lpVtbl->get_error_text(batch2, text, sizeof text) == 0 ||
        strstr(text, "unable to open the input file") == NULL)
        return 1;
    /* text + 1 skips the leading line feed the kept error text starts with. */
    printf("c kept: %s\n", text + 1);
    if (strcmp(veltrane_message_code_name(VELTRANE_E_INPUT_NM), "E_INPUT_NM") != 0) return 1;
    batch2->lpVtbl->Release(batch2);

    /* The registrar answers without a registered store being needed. */
    if (get_class_object(&CLSID_VeltraneRegistrar, &IID_IVeltraneRegistrar, (void**)&registrar) !=
            S_OK ||
        registrar->lpVtbl->get_text(registrar, text, sizeof text) != 0)
        return 1;
    registrar->lpVtbl->Release(registrar);

    /* MChip coefficients: type 1 adds 3.2 to dG and 24 to dH. */
    if (reaction->lpVtbl->getMChip_corrections(reaction, g, h) != 0 || g[0] != 1 || h[1] != 0)
        return 1;
    reaction->lpVtbl->setMChip_corrections(reaction, 1);
    if (reaction->lpVtbl->get_corrected_dGdH(reaction, corrected) != 1) return 1;
    if (corrected[1] - dGdH[1] < 23.99f || corrected[1] - dGdH[1] > 24.01f) return 1;
    g[0] = 1;
    g[1] = 0;
    h[0] = 1;
    h[1] = 0;
    reaction->lpVtbl->setMChip_user_corrections(reaction, g, h);
    /* After user coefficients are set, the type reads back as 3. */
    if (reaction->lpVtbl->getMChip_corrections(reaction, g, h) != 3) return 1;

    /* Net reaction with a hairpin on strand 1. */
    if (reaction->lpVtbl->get_dGm_net(reaction, none, none, 37.0f, &net) != E_FAIL) return 1;
    if (reaction->lpVtbl->get_dGm_net(reaction, hairpin, none, 37.0f, &net) != S_OK || !(net < 0))
        return 1;
    /* The net Tm of the folded strand must not exceed the duplex Tm beyond half a degree. */
    if (reaction->lpVtbl->getTm_net(reaction, hairpin, none, &net) != S_OK ||
        !(net > 0 && net <= tm + 0.5f))
        return 1;

    /* IMeltFold2 through its C table: the fitted model by default, the published rules chosen;
       then IMeltFold, the same table: the hairpin GGGC TTTT GCCC under the published rules
       (dG -3.25 at 1 M Na+, here 0.05 M: 4 pairs x 0.342 more), and the net melting
       temperature with both strands folded. */
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltFold2, (void**)&fold2) != S_OK)
        return 1;
    if (fold2->lpVtbl->get_fold_model(fold2, &fold_model) != S_OK ||
        fold_model != VELTRANE_FOLD_FITTED)
        return 1;
    /* 7 is not a fold model. */
    if (fold2->lpVtbl->set_fold_model(fold2, 7) != E_INVALIDARG) return 1;
    if (fold2->lpVtbl->set_fold_model(fold2, VELTRANE_FOLD_PUBLISHED) != S_OK) return 1;
    if (fold2->lpVtbl->get_fold_model(fold2, &fold_model) != S_OK ||
        fold_model != VELTRANE_FOLD_PUBLISHED)
        return 1;
    fold2->lpVtbl->Release(fold2);
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltFold, (void**)&fold) != S_OK) return 1;
    if (fold->lpVtbl->fold(fold, "GGGCTTTTGCCC", 12, &folded, structure) != S_OK) return 1;
    /* -3.25 plus 4 times 0.342 gives -1.882, inside the expected range. */
    if (strcmp(structure, "((((....))))") != 0 || folded.pairs != 4 || folded.valid != 1 ||
        !(folded.dG > -1.89 && folded.dG < -1.87))
        return 1;
    printf("c fold %s dG %.2f Tm %.2f\n", structure, folded.dG, folded.Tm);
    if (fold->lpVtbl->getTm_net_folded(fold, s1, s1, 25, &net, NULL, NULL, NULL, NULL) != S_OK ||
        !(net > 0 && net <= tm + 0.5f))
        return 1;
    fold->lpVtbl->Release(fold);

    /* After reset the reaction reports no valid result. */
    reaction->lpVtbl->reset(reaction);
    if (reaction->lpVtbl->is_valid(reaction) != 0) return 1;
    /* DllCanUnloadNow says S_FALSE while the reaction lives and S_OK once it is released. */
    if (can_unload_now() != S_FALSE) return 1;
    reaction->lpVtbl->Release(reaction);
    if (can_unload_now() != S_OK) return 1;
    dlclose(lib);
    return 0;
}
