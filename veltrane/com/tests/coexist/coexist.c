/* veltrane.h included in C after another header that defined the result codes: it compiles
 * without a redefinition, and the codes keep the values the library returns. */
#include "other_com.h"
#include "veltrane/veltrane.h"

int coexist_c(void);

int coexist_c(void) {
    const HRESULT codes[] = {E_NOINTERFACE,
                             E_FAIL,
                             E_POINTER,
                             E_INVALIDARG,
                             E_OUTOFMEMORY,
                             CLASS_E_NOAGGREGATION,
                             CLASS_E_CLASSNOTAVAILABLE};
    const HRESULT library[] = {(HRESULT)0x80004002u, (HRESULT)0x80004005u, (HRESULT)0x80004003u,
                               (HRESULT)0x80070057u, (HRESULT)0x8007000Eu, (HRESULT)0x80040110u,
                               (HRESULT)0x80040111u};
    unsigned k;
    if (S_OK != 0 || S_FALSE != 1) return 1;
    for (k = 0; k < sizeof codes / sizeof codes[0]; ++k)
        if (codes[k] != library[k]) return 1;
    return 0;
}
