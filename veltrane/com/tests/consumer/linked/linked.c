/* A C host linked against libveltrane (through pkg-config or the CMake package) rather than
 * loading it: registers the library in the store VELTRANE_REGISTRY names, computes one
 * duplex through the exported class object, and removes the registration again. */
#include <stdio.h>
#include <string.h>

#include <veltrane/veltrane.h>

int main(void) {
    IClassFactory* factory = NULL;
    IMeltReaction* reaction = NULL;
    IMeltConditions* reader = NULL;
    char message[256];
    float na = -1;
    const char* s = "gcatgcgtacgttagcctagcaagt";
    float dGdH[2], dS, tm;
    int valid;

    if (DllRegisterServer() != S_OK) return 1;
    if (DllGetClassObject(&CLSID_MeltReaction_DNA, &IID_IClassFactory, (void**)&factory) != S_OK)
        return 2;
    if (factory->lpVtbl->CreateInstance(factory, NULL, &IID_IMeltReaction, (void**)&reaction) !=
        S_OK)
        return 3;
    factory->lpVtbl->Release(factory);
    /* Conditions as a user writes them, through the C table of IMeltConditions. */
    if (reaction->lpVtbl->QueryInterface(reaction, &IID_IMeltConditions, (void**)&reader) != S_OK)
        return 7;
    if (reader->lpVtbl->read_concentration(reader, VELTRANE_QUANTITY_NA, "50mM", &na, message,
                                           sizeof message) != VELTRANE_CONDITIONS_OK ||
        na != 0.05f)
        return 8;
    if (reader->lpVtbl->read_concentration(reader, VELTRANE_QUANTITY_NA, "50", &na, message,
                                           sizeof message) != VELTRANE_CONDITIONS_REFUSED ||
        strcmp(message, "50 mol/l is not a possible concentration; did you mean 50mM?") != 0)
        return 9;
    if (reader->lpVtbl->check_concentration(reader, VELTRANE_QUANTITY_MG, 0.5f, message,
                                            sizeof message) != VELTRANE_CONDITIONS_WARNING)
        return 10;
    reader->lpVtbl->Release(reader);
    valid = reaction->lpVtbl->compute_duplex(reaction, s, s, 25, 0, 0, NULL);
    reaction->lpVtbl->get_dGdH(reaction, dGdH);
    tm = reaction->lpVtbl->getTm(reaction, &dS);
    printf("linked valid %d dG %.2f dH %.2f Tm %.2f\n", valid, dGdH[0], dGdH[1], tm);
    reaction->lpVtbl->Release(reaction);
    if (valid != 1 || !(tm > 0 && tm < 100)) return 4;
    if (DllCanUnloadNow() != S_OK) return 5;
    return DllUnregisterServer() == S_OK ? 0 : 6;
}
