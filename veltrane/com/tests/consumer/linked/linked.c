/* A C host linked against libveltrane (through pkg-config or the CMake package) rather than
 * loading it: registers the library in the store VELTRANE_REGISTRY names, computes one
 * duplex through the exported class object, and removes the registration again. */
#include <stdio.h>

#include <veltrane/veltrane.h>

int main(void) {
    IClassFactory* factory = NULL;
    IMeltReaction* reaction = NULL;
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
    valid = reaction->lpVtbl->compute_duplex(reaction, s, s, 25, 0, 0, NULL);
    reaction->lpVtbl->get_dGdH(reaction, dGdH);
    tm = reaction->lpVtbl->getTm(reaction, &dS);
    printf("linked valid %d dG %.2f dH %.2f Tm %.2f\n", valid, dGdH[0], dGdH[1], tm);
    reaction->lpVtbl->Release(reaction);
    if (valid != 1 || !(tm > 0 && tm < 100)) return 4;
    if (DllCanUnloadNow() != S_OK) return 5;
    return DllUnregisterServer() == S_OK ? 0 : 6;
}
