/* veltrane: nearest-neighbour thermodynamics of short DNA duplexes, as an
 * in-process COM-style server (libveltrane.so).
 *
 * A client loads the library, asks DllGetClassObject for the class object of
 * MeltReaction_DNA, creates IMeltReaction objects with it, and releases every
 * object it received. IMeltReaction2, IMeltBatch, IMeltBatch2 and IMeltConditions, reached
 * through QueryInterface on the same reaction object, add the choice of salt model, many
 * duplexes in one call, duplexes given in either strand form with the strand factor chosen per
 * duplex, and conditions read as a user writes them; IMeltFold, reached the same way, folds
 * single strands; IMeltBatch3 gives the reason of each refused duplex, IMeltBatch4 also each
 * duplex's free energy at the reaction's conditions, IMeltRules the rules a client checks its
 * input by (strand factors, strand concentrations, lengths, the folding's length limit),
 * IMeltFold2 adds the choice of folding model, and IMeltDimer finds how two strands of any
 * lengths pair. The C++ interfaces below are abstract classes whose virtual tables are laid out
 * exactly like the C tables (object pointer first), so C and C++ clients call the same slots.
 * include/veltrane/client.h does the loading for C++ clients. Energies in kcal/mol,
 * temperatures in degrees C, concentrations in mol/l. */
#ifndef VELTRANE_VELTRANE_H
#define VELTRANE_VELTRANE_H
/* The C tables of function pointers are aligned by hand. */
/* clang-format off */

#include <stdint.h>

#include "TDimerRecord.h"
#include "TDuplexRecord.h"
#include "TFoldRecord.h"
#include "message_codes.h"
#include "TReactionConditions.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- minimal COM vocabulary ---------------------------------------------- */

typedef int32_t HRESULT; /* result code; negative = failure */

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID; /* 16-byte interface or class identifier */

#ifdef __cplusplus
typedef const GUID& REFIID;   /* identifiers pass by reference in C++ */
typedef const GUID& REFCLSID;
#else
typedef const GUID* REFIID;   /* ... and by pointer in C (the same at machine level) */
typedef const GUID* REFCLSID;
#endif

/* Each code is defined only when no other COM-style header seen before defined it (with the
 * same value, in that header's spelling). */
#ifndef S_OK
#define S_OK ((HRESULT)0)                                /* success */
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)                             /* success, answer "no" */
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002u)             /* interface not supported */
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)                    /* unspecified failure */
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003u)                 /* null out pointer */
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057u)              /* argument out of range */
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)             /* allocation failed */
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)     /* aggregation not supported */
#endif
#ifndef CLASS_E_CLASSNOTAVAILABLE
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u) /* unknown class id */
#endif

/* Interface identifiers. */
static const GUID IID_IUnknown = {0x00000000u, 0x0000u, 0x0000u, {0xC0u, 0, 0, 0, 0, 0, 0, 0x46u}};
static const GUID IID_IClassFactory = {0x00000001u, 0x0000u, 0x0000u, {0xC0u, 0, 0, 0, 0, 0, 0, 0x46u}};
static const GUID IID_IMeltReaction = {
    0x7c1e5a93u, 0x2d48u, 0x4f0bu, {0xa6u, 0xe3u, 0x91u, 0xb0u, 0x4du, 0x2cu, 0x8fu, 0x57u}};
static const GUID IID_IMeltReaction2 = {
    0x39198b6eu, 0xf72fu, 0x4601u, {0xbdu, 0xd1u, 0x31u, 0xcau, 0x9fu, 0x30u, 0x27u, 0xb6u}};
static const GUID IID_IMeltBatch = {
    0xcb82f520u, 0x0720u, 0x4be9u, {0xa2u, 0x25u, 0x61u, 0x5fu, 0x09u, 0x10u, 0x25u, 0xacu}};
static const GUID IID_IMeltBatch2 = {
    0x84f69a2du, 0x4254u, 0x45c7u, {0x97u, 0x19u, 0x6au, 0x9au, 0xafu, 0x01u, 0xe3u, 0x98u}};
static const GUID IID_IMeltConditions = {
    0xc8d25e48u, 0xc2bau, 0x42bcu, {0x8bu, 0xc4u, 0xd0u, 0xbbu, 0x0cu, 0xe1u, 0x63u, 0xa5u}};
static const GUID IID_IVeltraneRegistrar = {
    0x7dd07c2bu, 0xa955u, 0x4a14u, {0x83u, 0xcdu, 0x72u, 0xfbu, 0xcau, 0x9fu, 0x88u, 0xe9u}};
static const GUID IID_IMeltFold = {
    0x2ff7d983u, 0x841fu, 0x439bu, {0xb4u, 0x72u, 0x1fu, 0x8eu, 0xd5u, 0x84u, 0x63u, 0xecu}};
static const GUID IID_IMeltBatch3 = {
    0x5d0e2b74u, 0x96a3u, 0x4c1fu, {0x8eu, 0x27u, 0x3bu, 0xd1u, 0x6fu, 0x40u, 0xa9u, 0xc5u}};
static const GUID IID_IMeltBatch4 = {
    0x5aed2de1u, 0x8887u, 0x456au, {0x88u, 0xf1u, 0x25u, 0x3fu, 0xccu, 0x98u, 0xd4u, 0x05u}};
static const GUID IID_IMeltRules = {
    0xa4c37f19u, 0x2b6eu, 0x4d80u, {0x9fu, 0x15u, 0xe2u, 0x7au, 0x0cu, 0x58u, 0xb3u, 0x6du}};
static const GUID IID_IMeltFold2 = {
    0x523b4258u, 0x2c92u, 0x4f40u, {0x89u, 0x93u, 0xa4u, 0xb9u, 0x5bu, 0xdeu, 0x2au, 0xc4u}};
static const GUID IID_IMeltDimer = {
    0x800088a1u, 0xcc33u, 0x475bu, {0xa8u, 0x26u, 0x0fu, 0xbau, 0xfbu, 0x2au, 0x1eu, 0xfcu}};
static const GUID IID_INemMessagePacket = {
    0xb85f0c2eu, 0x64a1u, 0x4d97u, {0x9eu, 0x3bu, 0x0au, 0x7du, 0x52u, 0xc6u, 0xe1u, 0xf8u}};
static const GUID IID_INemMessage = {
    0xe29d4b60u, 0x18c7u, 0x4a35u, {0xb0u, 0xf2u, 0x6cu, 0x83u, 0xa9u, 0xd5u, 0x1eu, 0x47u}};

/* Flags of IMeltBatch2::compute_duplexes2 (or-ed together). */
#define VELTRANE_DUPLEX_ALIGNED 0u     /* strand 2 aligned under strand 1: a pair shows as equal letters */
#define VELTRANE_DUPLEX_PARTNER 1u     /* strand 2 is the partner strand written 5'->3' (no gaps) */
#define VELTRANE_DUPLEX_AUTO_FACTOR 2u /* strand factor 1 when strand 1 is its own partner, else the
                                          factor of the conditions */
#define VELTRANE_DUPLEX_COMPLEMENT 4u  /* no strand 2 given: the perfect complement of strand 1 (strands2
                                          and lengths2 are not read; not with _PARTNER); a strand 1
                                          holding inosine is refused, having no single perfect partner */

/* Longest strand IMeltFold folds (letters). */
#define VELTRANE_FOLD_MAX_LENGTH 2000u

/* Modes of IMeltDimer: where the pairing of two strands must lie. */
#define VELTRANE_DIMER_ANY 0  /* the most stable pairing anywhere */
#define VELTRANE_DIMER_END1 1 /* the 3'-terminal letter of strand 1 paired (stacked) */
#define VELTRANE_DIMER_END2 2 /* the 3'-terminal letter of strand 2 paired (stacked) */

/* Salt models of IMeltReaction2 (entropy correction from the 1 mol/l Na+ values). */
#define VELTRANE_SALT_MODEL_DEFAULT 0      /* 0.368*(N-1)*ln[Na+ equivalent], Mg as 120*sqrt(free Mg) mmol/l Na+ */
#define VELTRANE_SALT_MODEL_OWCZARZY2008 1 /* Owczarzy et al. 2008 (Mg2+), 2004 (Na+) where Na+ dominates */

/* Folding models of IMeltFold2. */
#define VELTRANE_FOLD_FITTED 0    /* terms fitted to measured DNA hairpins (the default) */
#define VELTRANE_FOLD_PUBLISHED 1 /* the published loop rules of the duplex model */

/* The concentrations of IMeltConditions. */
#define VELTRANE_QUANTITY_NA 0    /* [Na+] */
#define VELTRANE_QUANTITY_MG 1    /* [Mg2+] */
#define VELTRANE_QUANTITY_DNTP 2  /* [dNTP] */
#define VELTRANE_QUANTITY_OLIGO 3 /* total strand concentration */
#define VELTRANE_QUANTITY_TOP 4   /* strand 1 concentration */
#define VELTRANE_QUANTITY_BOT 5   /* strand 2 concentration */
/* What IMeltConditions answers. */
#define VELTRANE_CONDITIONS_OK 0      /* taken as given */
#define VELTRANE_CONDITIONS_WARNING 1 /* taken, far outside what melting experiments use; the message says */
#define VELTRANE_CONDITIONS_REFUSED 2 /* not taken; the message says why */
/* The units a concentration may carry (UTF-8). */
#define VELTRANE_CONCENTRATION_UNITS "M, mM, uM, \xC2\xB5M, nM (a bare number is mol/l)"

/* Class MeltReaction_DNA, ProgID "Veltrane.MeltReaction_DNA.1". */
static const GUID CLSID_MeltReaction_DNA = {
    0x3f2c9d71u, 0x5be4u, 0x4a06u, {0x8cu, 0x1eu, 0x7du, 0x90u, 0xb2u, 0xe6u, 0xa4u, 0x15u}};
/* Class of the registrar, whose class object DllGetClassObject gives for IID_IVeltraneRegistrar
 * also when the library is not registered (it loads no energy data). */
static const GUID CLSID_VeltraneRegistrar = {
    0x78336029u, 0x7e6eu, 0x4e59u, {0x8eu, 0xb1u, 0x9eu, 0xc5u, 0xb5u, 0x88u, 0x8fu, 0x28u}};
#define VELTRANE_CLSID_TEXT "{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}" /* CLSID as registry text */
#define VELTRANE_PROGID "Veltrane.MeltReaction_DNA.1"                /* ProgID */
#define VELTRANE_INPROC_KEY "CLSID\\" VELTRANE_CLSID_TEXT "\\InprocServer32" /* key of the library path */

/* True when two identifiers are equal. */
static inline int veltrane_guid_equal(const GUID* a, const GUID* b) {
    int k;
    if (a->Data1 != b->Data1 || a->Data2 != b->Data2 || a->Data3 != b->Data3) return 0;
    for (k = 0; k < 8; ++k)
        if (a->Data4[k] != b->Data4[k]) return 0;
    return 1;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- interfaces ------------------------------------------------------------ */

#ifdef __cplusplus

/* Slots 0..2 of every interface. */
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0; /* S_OK + AddRef, or E_NOINTERFACE + null */
    virtual uint32_t AddRef() = 0;                              /* new reference count */
    virtual uint32_t Release() = 0;                             /* new count; the object dies at 0 */
protected:
    ~IUnknown() = default; /* objects delete themselves in Release */
};

/* The class object of MeltReaction_DNA. */
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0; /* new reaction object */
    virtual HRESULT LockServer(int32_t lock) = 0; /* nonzero keeps the library loaded, 0 undoes it */
protected:
    ~IClassFactory() = default;
};

struct INemMessage;

/* The messages of one duplex computation. */
struct INemMessagePacket : IUnknown {
    virtual int32_t is_empty() = 0;                               /* 1 when no message */
    virtual int32_t count() = 0;                                  /* number of messages */
    virtual int32_t get_message(int32_t index, INemMessage** out) = 0; /* 1 and a new reference, or 0 */
protected:
    ~INemMessagePacket() = default;
};

/* One diagnostic message about a motif. */
struct INemMessage : IUnknown {
    virtual uint8_t get_state() = 0; /* motif code: 2 stack .. 9 exterior loop, 10 none */
    virtual void get_coordinates(int32_t* start1, int32_t* start2, int32_t* end1,
                                 int32_t* end2) = 0;          /* alignment columns of the motif */
    virtual int32_t message_is_ok() = 0;                      /* 1 when the error bit is clear */
    virtual int32_t has_flag(uint8_t code) = 0;               /* 0: ok, 1: error, k >= 2: bit k set */
    virtual int32_t get_text_length() = 0;                    /* characters of the text form */
    virtual int32_t get_text(char* buffer, uint32_t size) = 0; /* 1 when text + NUL fit in size */
protected:
    ~INemMessage() = default;
};

/* One melting-reaction context: conditions, last duplex result, derived values. */
struct IMeltReaction : IUnknown {
    virtual int32_t set_conditions(const TReactionConditions* conditions) = 0; /* 1 when accepted */
    virtual int32_t reset_all(const char* prm_path) = 0;            /* 1 when the parameter file was read */
    virtual TReactionConditions* get_conditions(TReactionConditions* result) = 0; /* fills and returns result */
    virtual void setMChip_corrections(uint8_t type) = 0;            /* 0 none, 1 or 2 built-in */
    virtual void setMChip_user_corrections(const float* g, const float* h) = 0; /* (aG,bG), (aH,bH) */
    virtual uint8_t getMChip_corrections(float* g, float* h) = 0;   /* coefficients; returns the type */
    virtual int32_t compute_duplex(const char* strand1, const char* strand2, uint32_t length,
                                   int32_t reserved1, int32_t reserved2,
                                   INemMessagePacket** packet) = 0; /* 1 when valid; packet owned by caller */
    virtual void reset() = 0;                                        /* forget the last result */
    virtual int32_t is_valid() = 0;                                  /* 1 when the last result is usable */
    virtual int32_t get_dGdH(float* dGdH) = 0;                       /* raw (dG, dH); returns is_valid */
    virtual int32_t get_corrected_dGdH(float* dGdH) = 0;             /* MChip-corrected (dG, dH) */
    virtual float getTm(float* entropy) = 0;                         /* Tm in C, -273.15 when invalid */
    virtual HRESULT get_dGm_net(const float* strand1, const float* strand2, float temperature,
                                float* result) = 0; /* net dG at temperature; S_OK or E_FAIL */
    virtual HRESULT getTm_net(const float* strand1, const float* strand2,
                              float* result) = 0;   /* net Tm; S_OK or E_FAIL */
protected:
    ~IMeltReaction() = default;
};

/* IMeltReaction with a choice of salt model; QueryInterface on the same reaction object. */
struct IMeltReaction2 : IMeltReaction {
    virtual HRESULT set_salt_model(int32_t model) = 0;  /* S_OK, or E_INVALIDARG (model kept) */
    virtual HRESULT get_salt_model(int32_t* model) = 0; /* S_OK, or E_POINTER for a null pointer */
protected:
    ~IMeltReaction2() = default;
};

/* Many duplexes in one call, under the conditions of the reaction object that answers it. */
struct IMeltBatch : IUnknown {
    /* Duplex k takes the next lengths1[k] letters of strands1 and lengths2[k] of strands2
     * (strands written one after the other, no separators); results[k] gets what
     * compute_duplex, get_dGdH, get_corrected_dGdH and getTm give for it, and unequal
     * lengths are refused as bad input. packets (may be null) gets each duplex's message
     * packet, owned by the caller, or null when it has no message. The reaction keeps the
     * last duplex as its result. S_OK, E_POINTER for a missing array, E_FAIL without a model. */
    virtual HRESULT compute_duplexes(uint32_t count, const char* strands1, const uint32_t* lengths1,
                                     const char* strands2, const uint32_t* lengths2,
                                     TDuplexRecord* results, INemMessagePacket** packets) = 0;
protected:
    ~IMeltBatch() = default;
};

/* IMeltBatch with either strand form, the strand factor chosen per duplex and the reaction's
 * messages handed to the caller; QueryInterface on the same reaction object. */
struct IMeltBatch2 : IMeltBatch {
    /* As compute_duplexes, with flags (VELTRANE_DUPLEX_*): strand 2 is read in the form flags
     * give (in the partner form a gap is bad input), and with VELTRANE_DUPLEX_AUTO_FACTOR a
     * duplex whose strand 1 is its own partner strand (strand 1 equals the partner read
     * 5'->3', gaps and case ignored, at least one letter) takes factor 1. choices (may be
     * null) gets how each duplex was read. The reaction keeps the last duplex as its result
     * with the factor chosen for it until the next computation (conditions set meanwhile
     * apply to it with that factor).
     * S_OK, E_INVALIDARG for unknown flags, E_POINTER, E_FAIL as compute_duplexes. */
    virtual HRESULT compute_duplexes2(uint32_t count, uint32_t flags, const char* strands1,
                                      const uint32_t* lengths1, const char* strands2,
                                      const uint32_t* lengths2, TDuplexRecord* results,
                                      TDuplexChoice* choices, INemMessagePacket** packets) = 0;
    /* Writes the partner strand (length letters, 5'->3') in the aligned form under strand 1
     * to aligned (length bytes, no NUL): reversed, a<->t and c<->g, lower case. S_OK; S_FALSE
     * when it holds a gap (kept as '-'; compute_duplexes2 refuses it); E_POINTER. */
    virtual HRESULT aligned_strand(const char* partner, uint32_t length, char* aligned) = 0;
    /* 1: the messages this reaction would write on standard error are kept for get_error_text
     * instead; 0 (the default): written. S_OK, or E_INVALIDARG for another value. */
    virtual HRESULT keep_error_text(int32_t keep) = 0;
    /* Copies the kept text of the last call that reported something (set_conditions, reset_all,
     * setMChip_corrections, a computation, get_dGm_net, getTm_net; cleared at the start of each)
     * into buffer, cut to size - 1 bytes and NUL-terminated; returns its full length in bytes. */
    virtual uint32_t get_error_text(char* buffer, uint32_t size) = 0;
protected:
    ~IMeltBatch2() = default;
};

/* IMeltBatch2 with the reason of each duplex that is not valid, in the library's words, so that
 * no client reads it out of the message texts; QueryInterface on the same reaction object. */
struct IMeltBatch3 : IMeltBatch2 {
    /* As compute_duplexes2; reasons (may be null) gets count blocks of reason_size bytes, block k
     * the reason duplex k is not valid (the closing message's Reason= text), NUL-terminated and
     * cut to reason_size - 1 bytes; empty for a valid duplex. */
    virtual HRESULT compute_duplexes3(uint32_t count, uint32_t flags, const char* strands1,
                                      const uint32_t* lengths1, const char* strands2,
                                      const uint32_t* lengths2, TDuplexRecord* results,
                                      TDuplexChoice* choices, INemMessagePacket** packets,
                                      char* reasons, uint32_t reason_size) = 0;
    /* Copies the reason the last computed duplex (compute_duplex or a batch's last) is not valid
     * into buffer, cut to size - 1 bytes and NUL-terminated (empty when valid or none was
     * computed); returns its full length in bytes. */
    virtual uint32_t get_reason(char* buffer, uint32_t size) = 0;
protected:
    ~IMeltBatch3() = default;
};

/* IMeltBatch3 that also gives each duplex's free energy at the reaction's conditions;
 * QueryInterface on the same reaction object. */
struct IMeltBatch4 : IMeltBatch3 {
    /* As compute_duplexes3; dG_conditions (may be null) gets per duplex the free energy at
     * 37 C under the conditions, kcal/mol: dH_corrected - 310.15 K * dS as the record gives
     * them (salt, strand-symmetry and MChip terms included); NaN when the record is not valid.
     * The record's dG stays the model's value at 1 mol/l Na+. reasons as compute_duplexes3. */
    virtual HRESULT compute_duplexes4(uint32_t count, uint32_t flags, const char* strands1,
                                      const uint32_t* lengths1, const char* strands2,
                                      const uint32_t* lengths2, TDuplexRecord* results,
                                      TDuplexChoice* choices, float* dG_conditions,
                                      INemMessagePacket** packets, char* reasons,
                                      uint32_t reason_size) = 0;
protected:
    ~IMeltBatch4() = default;
};

/* The rules a client checks its input by, stated once in the library; QueryInterface on the
 * reaction object. The checks answer VELTRANE_CONDITIONS_OK or _REFUSED and write the reason
 * (NUL-terminated, cut to size; message may be null) in English. */
struct IMeltRules : IUnknown {
    /* A strand factor (OligCFactor): 1 one self-complementary strand, 2 one strand in excess,
     * 4 equal strands; any other is refused. */
    virtual int32_t check_factor(int32_t factor, char* message, uint32_t size) = 0;
    /* The strand concentrations OligTop and OligBot (mol/l, 0 not given) are used only as a
     * pair: one given without the other is refused. */
    virtual int32_t check_strand_concentrations(float top, float bottom, char* message,
                                                uint32_t size) = 0;
    /* The two strands of a duplex have equal lengths (columns of the alignment); else refused. */
    virtual int32_t check_lengths(uint32_t length1, uint32_t length2, char* message,
                                  uint32_t size) = 0;
    /* The most letters IMeltFold folds. */
    virtual uint32_t max_fold_length() = 0;
protected:
    ~IMeltRules() = default;
};

/* Conditions as a user writes them, checked by the library's one rule; QueryInterface on the
 * reaction object. Each method answers VELTRANE_CONDITIONS_OK, _WARNING or _REFUSED and writes
 * the reason (NUL-terminated, cut to size; message may be null) in English. */
struct IMeltConditions : IUnknown {
    /* Reads text ("0.05", "50mM", "250 nM") as the concentration quantity (VELTRANE_QUANTITY_*)
     * in mol/l into *mol_per_l (untouched when refused): a number, optionally with a unit of
     * VELTRANE_CONCENTRATION_UNITS, then checked as check_concentration. */
    virtual int32_t read_concentration(int32_t quantity, const char* text, float* mol_per_l,
                                       char* message, uint32_t size) = 0;
    /* Checks mol_per_l: refused when negative, not finite or more than a solution holds
     * ([Na+] 5, [Mg2+] and [dNTP] 1, strands 0.1 mol/l); a warning above what melting
     * experiments use ([Mg2+] 0.2, [dNTP] 0.1, strands 0.01 mol/l), naming the unit probably
     * meant. */
    virtual int32_t check_concentration(int32_t quantity, float mol_per_l, char* message,
                                        uint32_t size) = 0;
    /* Sets the reaction's conditions from exactly the file named path (it must end in .prm;
     * bare numbers in mol/l, OligCFactor 1, 2 or 4, a UTF-8 byte-order mark skipped, every
     * concentration checked as above). Refused: conditions unchanged. Warnings one per line. */
    virtual int32_t read_parameter_file(const char* path, char* message, uint32_t size) = 0;
protected:
    ~IMeltConditions() = default;
};

/* Registration into a store the caller names, its messages handed to the caller: the class
 * object of CLSID_VeltraneRegistrar. */
struct IVeltraneRegistrar : IUnknown {
    /* Writes the five registry entries of this library file into the store at store_path (null
     * or empty: the default location, as DllRegisterServer); S_OK or E_FAIL. */
    virtual HRESULT register_server(const char* store_path) = 0;
    /* Deletes them (store_path as above); S_OK, S_FALSE when any was missing, E_FAIL. */
    virtual HRESULT unregister_server(const char* store_path) = 0;
    /* Copies the messages of the last call (what DllRegisterServer would write on standard
     * error) into buffer, cut to size - 1 bytes and NUL-terminated; returns their full length. */
    virtual uint32_t get_text(char* buffer, uint32_t size) = 0;
protected:
    ~IVeltraneRegistrar() = default;
};

/* Single strands folded into their minimum-free-energy secondary structure (nested pairs,
 * no pseudoknots) at the conditions of the reaction object that answers it. */
struct IMeltFold : IUnknown {
    /* Folds length letters of strand (a c g t, either case; at most VELTRANE_FOLD_MAX_LENGTH).
     * result gets the record; structure (may be null) gets length dot-bracket characters and a
     * NUL. S_OK (also when the strand forms no structure: pairs 0), E_INVALIDARG for other
     * letters, an empty or too long strand (refused before the strand is read: result zero,
     * structure untouched), E_POINTER for a null strand or result, E_FAIL without a model. */
    virtual HRESULT fold(const char* strand, uint32_t length, TFoldRecord* result,
                         char* structure) = 0;
    /* Net melting temperature (getTm_net) of the last computed duplex with both strands folded
     * on their own: strand1 and strand2 as given to compute_duplex (strand 2 is folded as the
     * partner molecule, its reverse complement; gaps are dropped). A strand without structure
     * takes no part; when neither folds, result is the two-state getTm (not bounded to
     * 0..100 C). fold1, fold2, structure1 and structure2 (each may be null; structures
     * length + 1 bytes, each strand 5' to 3') get the folds. S_OK; E_FAIL without a valid
     * duplex, or with a structure and no net Tm in 0..100 C (as getTm_net); E_INVALIDARG when
     * the strands or the length are not those of the last duplex, case aside (folds zero,
     * structures untouched), or a strand cannot be folded; E_POINTER for a null strand or
     * result. */
    virtual HRESULT getTm_net_folded(const char* strand1, const char* strand2, uint32_t length,
                                     float* result, TFoldRecord* fold1, TFoldRecord* fold2,
                                     char* structure1, char* structure2) = 0;
protected:
    ~IMeltFold() = default;
};

/* IMeltFold with a choice of folding model; QueryInterface on the same reaction object. A new
 * reaction object folds with the fitted model when the library's data folder holds it
 * (fold_fitted.tsv), else with the published rules. */
struct IMeltFold2 : IMeltFold {
    /* VELTRANE_FOLD_FITTED or VELTRANE_FOLD_PUBLISHED for every later fold and
     * getTm_net_folded of this object: S_OK; E_INVALIDARG for another value, E_FAIL for the
     * fitted model when the data folder holds none (the model in force kept). */
    virtual HRESULT set_fold_model(int32_t model) = 0;
    virtual HRESULT get_fold_model(int32_t* model) = 0; /* S_OK, or E_POINTER for null */
protected:
    ~IMeltFold2() = default;
};

/* The most stable duplex of two strands of any lengths (each 1 to 2000 letters a c g t i,
 * either case; strand 2 written 5'->3' as it is, or absent for the strand with itself), over
 * every register, with the duplex model's terms; no structure within either strand. The
 * pairing found is written as an aligned pair (strand 1 5'->3' over the complement of strand
 * 2 in the same direction, '-' for gaps and overhangs) that compute_duplex scores the same. */
struct IMeltDimer : IUnknown {
    /* Searches strand1 (length1 letters) against strand2 (length2 letters; null or length2 0:
     * strand 1 itself, a self-dimer with strand factor 1) in mode (VELTRANE_DIMER_*) and makes
     * the pairing the reaction's last duplex (getTm, getTm_net and the messages as after
     * compute_duplex). result gets its record; aligned1 and aligned2 (each may be null) get the
     * aligned pair and a NUL when aligned_length < capacity, else an empty string. packet (may
     * be null) gets its messages, the last one saying why when no stable duplex was found.
     * S_OK (valid or not), E_INVALIDARG for an unknown mode, E_POINTER for a null strand1 or
     * result, E_FAIL without a model. */
    virtual HRESULT search_dimer(const char* strand1, uint32_t length1, const char* strand2,
                                 uint32_t length2, int32_t mode, TDimerRecord* result,
                                 char* aligned1, char* aligned2, uint32_t capacity,
                                 INemMessagePacket** packet) = 0;
    /* search_dimer for count pairs: pair k takes the next lengths1[k] letters of strands1 and
     * lengths2[k] of strands2 (lengths2 null or lengths2[k] 0: the self-dimer of strand 1).
     * results[k] gets its record; aligned1 and aligned2 (may be null) get each pair's aligned
     * strands at k * stride, as search_dimer with capacity stride; packets (may be null) its
     * messages; reasons (may be null) count blocks of reason_size bytes, block k the reason
     * pair k is not valid (as IMeltBatch3::get_reason), NUL-terminated and cut to
     * reason_size - 1 bytes, empty for a valid pair. The last pair stays the reaction's last
     * duplex. S_OK, E_INVALIDARG, E_POINTER for a missing array, E_FAIL as search_dimer. */
    virtual HRESULT search_dimers(uint32_t count, int32_t mode, const char* strands1,
                                  const uint32_t* lengths1, const char* strands2,
                                  const uint32_t* lengths2, TDimerRecord* results,
                                  char* aligned1, char* aligned2, uint32_t stride,
                                  INemMessagePacket** packets, char* reasons,
                                  uint32_t reason_size) = 0;
protected:
    ~IMeltDimer() = default;
};

#else /* C clients: the same tables as structs of function pointers */

/* Each implementation's destructor entries follow the last slot listed here; they are
 * the library's own and never called by clients. */

typedef struct IUnknown IUnknown;
typedef struct IClassFactory IClassFactory;
typedef struct IMeltReaction IMeltReaction;
typedef struct IMeltReaction2 IMeltReaction2;
typedef struct IMeltBatch IMeltBatch;
typedef struct IMeltBatch2 IMeltBatch2;
typedef struct IMeltBatch3 IMeltBatch3;
typedef struct IMeltBatch4 IMeltBatch4;
typedef struct IMeltRules IMeltRules;
typedef struct IMeltConditions IMeltConditions;
typedef struct IVeltraneRegistrar IVeltraneRegistrar;
typedef struct INemMessagePacket INemMessagePacket;
typedef struct INemMessage INemMessage;

typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IUnknown* self);
    uint32_t (*Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown { const IUnknownVtbl* lpVtbl; };

typedef struct IClassFactoryVtbl {
    HRESULT (*QueryInterface)(IClassFactory* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IClassFactory* self);
    uint32_t (*Release)(IClassFactory* self);
    HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, REFIID iid, void** out);
    HRESULT (*LockServer)(IClassFactory* self, int32_t lock);
} IClassFactoryVtbl;
struct IClassFactory { const IClassFactoryVtbl* lpVtbl; };

typedef struct INemMessagePacketVtbl {
    HRESULT (*QueryInterface)(INemMessagePacket* self, REFIID iid, void** out);
    uint32_t (*AddRef)(INemMessagePacket* self);
    uint32_t (*Release)(INemMessagePacket* self);
    int32_t (*is_empty)(INemMessagePacket* self);
    int32_t (*count)(INemMessagePacket* self);
    int32_t (*get_message)(INemMessagePacket* self, int32_t index, INemMessage** out);
} INemMessagePacketVtbl;
struct INemMessagePacket { const INemMessagePacketVtbl* lpVtbl; };

typedef struct INemMessageVtbl {
    HRESULT (*QueryInterface)(INemMessage* self, REFIID iid, void** out);
    uint32_t (*AddRef)(INemMessage* self);
    uint32_t (*Release)(INemMessage* self);
    uint8_t (*get_state)(INemMessage* self);
    void (*get_coordinates)(INemMessage* self, int32_t* start1, int32_t* start2, int32_t* end1,
                            int32_t* end2);
    int32_t (*message_is_ok)(INemMessage* self);
    int32_t (*has_flag)(INemMessage* self, uint8_t code);
    int32_t (*get_text_length)(INemMessage* self);
    int32_t (*get_text)(INemMessage* self, char* buffer, uint32_t size);
} INemMessageVtbl;
struct INemMessage { const INemMessageVtbl* lpVtbl; };

typedef struct IMeltReactionVtbl {
    HRESULT (*QueryInterface)(IMeltReaction* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltReaction* self);
    uint32_t (*Release)(IMeltReaction* self);
    int32_t (*set_conditions)(IMeltReaction* self, const TReactionConditions* conditions);
    int32_t (*reset_all)(IMeltReaction* self, const char* prm_path);
    TReactionConditions* (*get_conditions)(IMeltReaction* self, TReactionConditions* result);
    void (*setMChip_corrections)(IMeltReaction* self, uint8_t type);
    void (*setMChip_user_corrections)(IMeltReaction* self, const float* g, const float* h);
    uint8_t (*getMChip_corrections)(IMeltReaction* self, float* g, float* h);
    int32_t (*compute_duplex)(IMeltReaction* self, const char* strand1, const char* strand2,
                              uint32_t length, int32_t reserved1, int32_t reserved2,
                              INemMessagePacket** packet);
    void (*reset)(IMeltReaction* self);
    int32_t (*is_valid)(IMeltReaction* self);
    int32_t (*get_dGdH)(IMeltReaction* self, float* dGdH);
    int32_t (*get_corrected_dGdH)(IMeltReaction* self, float* dGdH);
    float (*getTm)(IMeltReaction* self, float* entropy);
    HRESULT (*get_dGm_net)(IMeltReaction* self, const float* strand1, const float* strand2,
                           float temperature, float* result);
    HRESULT (*getTm_net)(IMeltReaction* self, const float* strand1, const float* strand2,
                         float* result);
} IMeltReactionVtbl;
struct IMeltReaction { const IMeltReactionVtbl* lpVtbl; };

typedef struct IMeltReaction2Vtbl {
    HRESULT (*QueryInterface)(IMeltReaction2* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltReaction2* self);
    uint32_t (*Release)(IMeltReaction2* self);
    int32_t (*set_conditions)(IMeltReaction2* self, const TReactionConditions* conditions);
    int32_t (*reset_all)(IMeltReaction2* self, const char* prm_path);
    TReactionConditions* (*get_conditions)(IMeltReaction2* self, TReactionConditions* result);
    void (*setMChip_corrections)(IMeltReaction2* self, uint8_t type);
    void (*setMChip_user_corrections)(IMeltReaction2* self, const float* g, const float* h);
    uint8_t (*getMChip_corrections)(IMeltReaction2* self, float* g, float* h);
    int32_t (*compute_duplex)(IMeltReaction2* self, const char* strand1, const char* strand2,
                              uint32_t length, int32_t reserved1, int32_t reserved2,
                              INemMessagePacket** packet);
    void (*reset)(IMeltReaction2* self);
    int32_t (*is_valid)(IMeltReaction2* self);
    int32_t (*get_dGdH)(IMeltReaction2* self, float* dGdH);
    int32_t (*get_corrected_dGdH)(IMeltReaction2* self, float* dGdH);
    float (*getTm)(IMeltReaction2* self, float* entropy);
    HRESULT (*get_dGm_net)(IMeltReaction2* self, const float* strand1, const float* strand2,
                           float temperature, float* result);
    HRESULT (*getTm_net)(IMeltReaction2* self, const float* strand1, const float* strand2,
                         float* result);
    HRESULT (*set_salt_model)(IMeltReaction2* self, int32_t model);
    HRESULT (*get_salt_model)(IMeltReaction2* self, int32_t* model);
} IMeltReaction2Vtbl;
struct IMeltReaction2 { const IMeltReaction2Vtbl* lpVtbl; };
typedef struct IMeltBatchVtbl {
    HRESULT (*QueryInterface)(IMeltBatch* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltBatch* self);
    uint32_t (*Release)(IMeltBatch* self);
    HRESULT (*compute_duplexes)(IMeltBatch* self, uint32_t count, const char* strands1,
                                const uint32_t* lengths1, const char* strands2,
                                const uint32_t* lengths2, TDuplexRecord* results,
                                INemMessagePacket** packets);
} IMeltBatchVtbl;
struct IMeltBatch { const IMeltBatchVtbl* lpVtbl; };
typedef struct IMeltBatch2Vtbl {
    HRESULT (*QueryInterface)(IMeltBatch2* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltBatch2* self);
    uint32_t (*Release)(IMeltBatch2* self);
    HRESULT (*compute_duplexes)(IMeltBatch2* self, uint32_t count, const char* strands1,
                                const uint32_t* lengths1, const char* strands2,
                                const uint32_t* lengths2, TDuplexRecord* results,
                                INemMessagePacket** packets);
    HRESULT (*compute_duplexes2)(IMeltBatch2* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 INemMessagePacket** packets);
    HRESULT (*aligned_strand)(IMeltBatch2* self, const char* partner, uint32_t length,
                              char* aligned);
    HRESULT (*keep_error_text)(IMeltBatch2* self, int32_t keep);
    uint32_t (*get_error_text)(IMeltBatch2* self, char* buffer, uint32_t size);
} IMeltBatch2Vtbl;
struct IMeltBatch2 { const IMeltBatch2Vtbl* lpVtbl; };
typedef struct IMeltBatch3Vtbl {
    HRESULT (*QueryInterface)(IMeltBatch3* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltBatch3* self);
    uint32_t (*Release)(IMeltBatch3* self);
    HRESULT (*compute_duplexes)(IMeltBatch3* self, uint32_t count, const char* strands1,
                                const uint32_t* lengths1, const char* strands2,
                                const uint32_t* lengths2, TDuplexRecord* results,
                                INemMessagePacket** packets);
    HRESULT (*compute_duplexes2)(IMeltBatch3* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 INemMessagePacket** packets);
    HRESULT (*aligned_strand)(IMeltBatch3* self, const char* partner, uint32_t length,
                              char* aligned);
    HRESULT (*keep_error_text)(IMeltBatch3* self, int32_t keep);
    uint32_t (*get_error_text)(IMeltBatch3* self, char* buffer, uint32_t size);
    HRESULT (*compute_duplexes3)(IMeltBatch3* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 INemMessagePacket** packets, char* reasons, uint32_t reason_size);
    uint32_t (*get_reason)(IMeltBatch3* self, char* buffer, uint32_t size);
} IMeltBatch3Vtbl;
struct IMeltBatch3 { const IMeltBatch3Vtbl* lpVtbl; };

typedef struct IMeltBatch4Vtbl {
    HRESULT (*QueryInterface)(IMeltBatch4* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltBatch4* self);
    uint32_t (*Release)(IMeltBatch4* self);
    HRESULT (*compute_duplexes)(IMeltBatch4* self, uint32_t count, const char* strands1,
                                const uint32_t* lengths1, const char* strands2,
                                const uint32_t* lengths2, TDuplexRecord* results,
                                INemMessagePacket** packets);
    HRESULT (*compute_duplexes2)(IMeltBatch4* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 INemMessagePacket** packets);
    HRESULT (*aligned_strand)(IMeltBatch4* self, const char* partner, uint32_t length,
                              char* aligned);
    HRESULT (*keep_error_text)(IMeltBatch4* self, int32_t keep);
    uint32_t (*get_error_text)(IMeltBatch4* self, char* buffer, uint32_t size);
    HRESULT (*compute_duplexes3)(IMeltBatch4* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 INemMessagePacket** packets, char* reasons, uint32_t reason_size);
    uint32_t (*get_reason)(IMeltBatch4* self, char* buffer, uint32_t size);
    HRESULT (*compute_duplexes4)(IMeltBatch4* self, uint32_t count, uint32_t flags,
                                 const char* strands1, const uint32_t* lengths1,
                                 const char* strands2, const uint32_t* lengths2,
                                 TDuplexRecord* results, TDuplexChoice* choices,
                                 float* dG_conditions, INemMessagePacket** packets, char* reasons,
                                 uint32_t reason_size);
} IMeltBatch4Vtbl;
struct IMeltBatch4 { const IMeltBatch4Vtbl* lpVtbl; };

typedef struct IMeltRulesVtbl {
    HRESULT (*QueryInterface)(IMeltRules* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltRules* self);
    uint32_t (*Release)(IMeltRules* self);
    int32_t (*check_factor)(IMeltRules* self, int32_t factor, char* message, uint32_t size);
    int32_t (*check_strand_concentrations)(IMeltRules* self, float top, float bottom,
                                           char* message, uint32_t size);
    int32_t (*check_lengths)(IMeltRules* self, uint32_t length1, uint32_t length2, char* message,
                             uint32_t size);
    uint32_t (*max_fold_length)(IMeltRules* self);
} IMeltRulesVtbl;
struct IMeltRules { const IMeltRulesVtbl* lpVtbl; };
typedef struct IMeltConditionsVtbl {
    HRESULT (*QueryInterface)(IMeltConditions* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltConditions* self);
    uint32_t (*Release)(IMeltConditions* self);
    int32_t (*read_concentration)(IMeltConditions* self, int32_t quantity, const char* text,
                                  float* mol_per_l, char* message, uint32_t size);
    int32_t (*check_concentration)(IMeltConditions* self, int32_t quantity, float mol_per_l,
                                   char* message, uint32_t size);
    int32_t (*read_parameter_file)(IMeltConditions* self, const char* path, char* message,
                                   uint32_t size);
} IMeltConditionsVtbl;
struct IMeltConditions { const IMeltConditionsVtbl* lpVtbl; };
typedef struct IVeltraneRegistrarVtbl {
    HRESULT (*QueryInterface)(IVeltraneRegistrar* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IVeltraneRegistrar* self);
    uint32_t (*Release)(IVeltraneRegistrar* self);
    HRESULT (*register_server)(IVeltraneRegistrar* self, const char* store_path);
    HRESULT (*unregister_server)(IVeltraneRegistrar* self, const char* store_path);
    uint32_t (*get_text)(IVeltraneRegistrar* self, char* buffer, uint32_t size);
} IVeltraneRegistrarVtbl;
struct IVeltraneRegistrar { const IVeltraneRegistrarVtbl* lpVtbl; };

typedef struct IMeltFold IMeltFold;
typedef struct IMeltFoldVtbl {
    HRESULT (*QueryInterface)(IMeltFold* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltFold* self);
    uint32_t (*Release)(IMeltFold* self);
    HRESULT (*fold)(IMeltFold* self, const char* strand, uint32_t length, TFoldRecord* result,
                    char* structure);
    HRESULT (*getTm_net_folded)(IMeltFold* self, const char* strand1, const char* strand2,
                                uint32_t length, float* result, TFoldRecord* fold1,
                                TFoldRecord* fold2, char* structure1, char* structure2);
} IMeltFoldVtbl;
struct IMeltFold { const IMeltFoldVtbl* lpVtbl; };

typedef struct IMeltFold2 IMeltFold2;
typedef struct IMeltFold2Vtbl {
    HRESULT (*QueryInterface)(IMeltFold2* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltFold2* self);
    uint32_t (*Release)(IMeltFold2* self);
    HRESULT (*fold)(IMeltFold2* self, const char* strand, uint32_t length, TFoldRecord* result,
                    char* structure);
    HRESULT (*getTm_net_folded)(IMeltFold2* self, const char* strand1, const char* strand2,
                                uint32_t length, float* result, TFoldRecord* fold1,
                                TFoldRecord* fold2, char* structure1, char* structure2);
    HRESULT (*set_fold_model)(IMeltFold2* self, int32_t model);
    HRESULT (*get_fold_model)(IMeltFold2* self, int32_t* model);
} IMeltFold2Vtbl;
struct IMeltFold2 { const IMeltFold2Vtbl* lpVtbl; };

typedef struct IMeltDimer IMeltDimer;
typedef struct IMeltDimerVtbl {
    HRESULT (*QueryInterface)(IMeltDimer* self, REFIID iid, void** out);
    uint32_t (*AddRef)(IMeltDimer* self);
    uint32_t (*Release)(IMeltDimer* self);
    HRESULT (*search_dimer)(IMeltDimer* self, const char* strand1, uint32_t length1,
                            const char* strand2, uint32_t length2, int32_t mode,
                            TDimerRecord* result, char* aligned1, char* aligned2,
                            uint32_t capacity, INemMessagePacket** packet);
    HRESULT (*search_dimers)(IMeltDimer* self, uint32_t count, int32_t mode,
                             const char* strands1, const uint32_t* lengths1,
                             const char* strands2, const uint32_t* lengths2,
                             TDimerRecord* results, char* aligned1, char* aligned2,
                             uint32_t stride, INemMessagePacket** packets, char* reasons,
                             uint32_t reason_size);
} IMeltDimerVtbl;
struct IMeltDimer { const IMeltDimerVtbl* lpVtbl; };

#endif /* __cplusplus */

/* ---- exported server functions --------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VELTRANE_BUILDING_LIBRARY)
#define VELTRANE_EXPORT __attribute__((visibility("default")))
#else
#define VELTRANE_EXPORT
#endif

/* Class object for clsid (built on the first call; reads the registered library path), or the
 * registrar for CLSID_VeltraneRegistrar (a new object each call). */
VELTRANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
/* S_OK when no object is alive and no lock is held, else S_FALSE. */
VELTRANE_EXPORT HRESULT DllCanUnloadNow(void);
/* Writes the five registry entries; S_OK or E_FAIL. */
VELTRANE_EXPORT HRESULT DllRegisterServer(void);
/* Deletes the five registry entries; S_OK, or S_FALSE when any was missing. */
VELTRANE_EXPORT HRESULT DllUnregisterServer(void);

/* Types of the exports, for clients that look them up with dlsym. */
typedef HRESULT (*veltrane_DllGetClassObject_fn)(REFCLSID clsid, REFIID iid, void** out);
typedef HRESULT (*veltrane_DllCanUnloadNow_fn)(void);
typedef HRESULT (*veltrane_DllRegisterServer_fn)(void);
typedef HRESULT (*veltrane_DllUnregisterServer_fn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* clang-format on */
#endif /* VELTRANE_VELTRANE_H */
