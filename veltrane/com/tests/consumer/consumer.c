/* A C client built against the installed header only, calling through the C tables. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <veltrane/veltrane.h>

int main(int argc, char** argv) {
    void* lib;
    veltrane_DllGetClassObject_fn get_class_object;
    veltrane_DllCanUnloadNow_fn can_unload_now;
    IClassFactory* factory = NULL;
    IMeltReaction* reaction = NULL;
    INemMessagePacket* packet = NULL;
    INemMessage* message = NULL;
    TReactionConditions c, *cp;
    float dGdH[2], dS, tm;
    const char* s1 = "gcatgcgtacgttagcctagcaagt";
    int ok;

    if (argc != 2) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 1;
    *(void**)&get_class_object = dlsym(lib, "DllGetClassObject");
    *(void**)&can_unload_now = dlsym(lib, "DllCanUnloadNow");
    if (!get_class_object || !can_unload_now) return 1;
    if (get_class_object(&CLSID_MeltReaction_DNA, &IID_IClassFactory, (void**)&factory) != S_OK) return 1;
    if (factory->lpVtbl->CreateInstance(factory, NULL, &IID_IMeltReaction, (void**)&reaction) != S_OK)
        return 1;
    factory->lpVtbl->Release(factory);

    memset(&c, 0xff, sizeof c);
    cp = reaction->lpVtbl->get_conditions(reaction, &c);
    if (cp != &c || c.Na != 1.0f || c.OligCFactor != 4 || c.Olig != 0.0001f) return 1;
    c.Na = 0.05f;
    if (reaction->lpVtbl->set_conditions(reaction, &c) != 1) return 1;

    /* An empty alignment fails with one message of state 10. */
    ok = reaction->lpVtbl->compute_duplex(reaction, "", "", 0, 0, 0, &packet);
    if (ok != 0 || !packet || packet->lpVtbl->count(packet) != 1) return 1;
    if (packet->lpVtbl->get_message(packet, 0, &message) != 1) return 1;
    if (message->lpVtbl->get_state(message) != 10 || message->lpVtbl->has_flag(message, 7) != 1) return 1;
    message->lpVtbl->Release(message);
    packet->lpVtbl->Release(packet);

    ok = reaction->lpVtbl->compute_duplex(reaction, s1, s1, 25, 0, 0, &packet);
    if (ok != 1 || !packet) return 1;
    packet->lpVtbl->Release(packet);
    reaction->lpVtbl->get_dGdH(reaction, dGdH);
    tm = reaction->lpVtbl->getTm(reaction, &dS);
    printf("c dG %.2f dH %.2f dS %.5f Tm %.2f\n", dGdH[0], dGdH[1], dS, tm);
    if (!(tm > 0 && tm < 100)) return 1;
    if (can_unload_now() != S_FALSE) return 1;
    reaction->lpVtbl->Release(reaction);
    if (can_unload_now() != S_OK) return 1;
    dlclose(lib);
    return 0;
}
