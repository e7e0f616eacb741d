// veltrane.h (and the client helper) included in C++ after another header that defined the
// result codes: they compile without a redefinition, and the codes keep the values the library
// returns. The C half is in coexist.c.
#include "other_com.h"
#include "veltrane/client.h"
#include "veltrane/veltrane.h"

extern "C" int coexist_c(void);

int main() {
    static_assert(E_FAIL == static_cast<HRESULT>(0x80004005u), "E_FAIL as the library returns it");
    static_assert(E_NOINTERFACE == static_cast<HRESULT>(0x80004002u), "E_NOINTERFACE likewise");
    static_assert(CLASS_E_CLASSNOTAVAILABLE == static_cast<HRESULT>(0x80040111u), "and this one");
    return coexist_c();
}
