/* Prints what python/veltrane/_capi.py copies from include/veltrane/veltrane.h, as the C
 * compiler sees it: one "name value" line each (constants, record sizes and offsets, the slot
 * of each function in its table, identifiers). test_capi.py compares them with the package. */
#include <stddef.h>
#include <stdio.h>

#include "veltrane/veltrane.h"

/* Every value is cast to long, so each line is the name, a space and a signed decimal. */
#define INT(name, value) printf("%s %ld\n", name, (long)(value))
/* Stringizing and literal concatenation build the name, so OFFSET(TDuplexChoice, factor) prints
   "TDuplexChoice.factor" followed by the byte offset. */
#define OFFSET(type, field) INT(#type "." #field, offsetof(type, field))
/* Dividing the byte offset by the pointer size gives the zero-based slot; on a build with 8-byte
   pointers, offset 24 prints as slot 3. This holds only while every entry before the field is one
   pointer wide. */
#define SLOT(table, field) INT(#table "." #field, offsetof(table, field) / sizeof(void*))

/* Prints the 8-4-4-4-12 hex form: Data1 as 8 digits, Data2 and Data3 as 4 each, the first two
   Data4 bytes, then the remaining six. */
static void guid(const char* name, const GUID* g) {
    printf("%s %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", name, (unsigned)g->Data1,
           (unsigned)g->Data2, (unsigned)g->Data3, g->Data4[0], g->Data4[1], g->Data4[2],
           g->Data4[3], g->Data4[4], g->Data4[5], g->Data4[6], g->Data4[7]);
}

/* Output order: integer constants, the two string constants, the identifiers, record layouts, then
   function tables; the result is always 0. */
int main(void) {
    INT("S_OK", S_OK);
    INT("S_FALSE", S_FALSE);
    INT("E_NOINTERFACE", E_NOINTERFACE);
    INT("VELTRANE_DUPLEX_PARTNER", VELTRANE_DUPLEX_PARTNER);
    INT("VELTRANE_DUPLEX_AUTO_FACTOR", VELTRANE_DUPLEX_AUTO_FACTOR);
    INT("VELTRANE_SALT_MODEL_DEFAULT", VELTRANE_SALT_MODEL_DEFAULT);
    INT("VELTRANE_SALT_MODEL_OWCZARZY2008", VELTRANE_SALT_MODEL_OWCZARZY2008);
    INT("VELTRANE_QUANTITY_NA", VELTRANE_QUANTITY_NA);
    INT("VELTRANE_QUANTITY_MG", VELTRANE_QUANTITY_MG);
    INT("VELTRANE_QUANTITY_DNTP", VELTRANE_QUANTITY_DNTP);
    INT("VELTRANE_QUANTITY_OLIGO", VELTRANE_QUANTITY_OLIGO);
    INT("VELTRANE_QUANTITY_TOP", VELTRANE_QUANTITY_TOP);
    INT("VELTRANE_QUANTITY_BOT", VELTRANE_QUANTITY_BOT);
    INT("VELTRANE_CONDITIONS_OK", VELTRANE_CONDITIONS_OK);
    INT("VELTRANE_CONDITIONS_WARNING", VELTRANE_CONDITIONS_WARNING);
    INT("VELTRANE_CONDITIONS_REFUSED", VELTRANE_CONDITIONS_REFUSED);
    INT("VELTRANE_DIMER_ANY", VELTRANE_DIMER_ANY);
    INT("VELTRANE_DIMER_END1", VELTRANE_DIMER_END1);
    INT("VELTRANE_DIMER_END2", VELTRANE_DIMER_END2);
    /* These two are strings, printed as they are with %s rather than through INT. */
    printf("VELTRANE_PARTNER_HINT %s\n", VELTRANE_PARTNER_HINT);
    printf("VELTRANE_INPROC_KEY %s\n", VELTRANE_INPROC_KEY);

    /* Each identifier is printed from the object the header declares, so a changed byte shows as a
       changed line. */
    guid("CLSID_MeltReaction_DNA", &CLSID_MeltReaction_DNA);
    guid("CLSID_VeltraneRegistrar", &CLSID_VeltraneRegistrar);
    guid("IID_IClassFactory", &IID_IClassFactory);
    guid("IID_IMeltReaction", &IID_IMeltReaction);
    guid("IID_IMeltReaction2", &IID_IMeltReaction2);
    guid("IID_IMeltBatch", &IID_IMeltBatch);
    guid("IID_IMeltBatch2", &IID_IMeltBatch2);
    guid("IID_IMeltBatch3", &IID_IMeltBatch3);
    guid("IID_IMeltBatch4", &IID_IMeltBatch4);
    guid("IID_IMeltRules", &IID_IMeltRules);
    guid("IID_IMeltConditions", &IID_IMeltConditions);
    guid("IID_IVeltraneRegistrar", &IID_IVeltraneRegistrar);
    guid("IID_IMeltFold", &IID_IMeltFold);
    guid("IID_IMeltDimer", &IID_IMeltDimer);

    /* Each record's size comes before its offsets, so trailing padding that no offset reveals
       still shows in the size. */
    INT("sizeof.TReactionConditions", sizeof(TReactionConditions));
    OFFSET(TReactionConditions, Na);
    OFFSET(TReactionConditions, Mg);
    OFFSET(TReactionConditions, Olig);
    OFFSET(TReactionConditions, OligCFactor);
    OFFSET(TReactionConditions, reserved);
    OFFSET(TReactionConditions, dNTP);
    OFFSET(TReactionConditions, OligTop);
    OFFSET(TReactionConditions, OligBot);
    INT("sizeof.TDuplexChoice", sizeof(TDuplexChoice));
    OFFSET(TDuplexChoice, factor);
    OFFSET(TDuplexChoice, self_complementary);
    OFFSET(TDuplexChoice, refused);
    OFFSET(TDuplexChoice, reserved);
    INT("sizeof.TFoldRecord", sizeof(TFoldRecord));
    OFFSET(TFoldRecord, valid);
    OFFSET(TFoldRecord, pairs);
    OFFSET(TFoldRecord, dG);
    OFFSET(TFoldRecord, dH);
    OFFSET(TFoldRecord, dS);
    OFFSET(TFoldRecord, Tm);
    /* The dimer record's duplex part under the duplex record's own field names. */
    INT("sizeof.TDimerRecord", sizeof(TDimerRecord));
    /* offsetof with a nested designator measures from the start of TDimerRecord, so each value is
       the duplex part's position plus the field's offset within it. */
    INT("TDimerRecord.valid", offsetof(TDimerRecord, duplex.valid));
    INT("TDimerRecord.reserved", offsetof(TDimerRecord, duplex.reserved));
    INT("TDimerRecord.dG", offsetof(TDimerRecord, duplex.dG));
    INT("TDimerRecord.dH", offsetof(TDimerRecord, duplex.dH));
    INT("TDimerRecord.dG_corrected", offsetof(TDimerRecord, duplex.dG_corrected));
    INT("TDimerRecord.dH_corrected", offsetof(TDimerRecord, duplex.dH_corrected));
    INT("TDimerRecord.dS", offsetof(TDimerRecord, duplex.dS));
    INT("TDimerRecord.Tm", offsetof(TDimerRecord, duplex.Tm));
    INT("TDimerRecord.columns", offsetof(TDimerRecord, duplex.columns));
    INT("TDimerRecord.messages", offsetof(TDimerRecord, duplex.messages));
    /* The dimer-only fields follow, under their own names. */
    OFFSET(TDimerRecord, start1);
    OFFSET(TDimerRecord, end1);
    OFFSET(TDimerRecord, start2);
    OFFSET(TDimerRecord, end2);
    OFFSET(TDimerRecord, aligned_length);
    INT("sizeof.TDuplexRecord", sizeof(TDuplexRecord));
    OFFSET(TDuplexRecord, valid);
    OFFSET(TDuplexRecord, dG);
    OFFSET(TDuplexRecord, dH);
    OFFSET(TDuplexRecord, dG_corrected);
    OFFSET(TDuplexRecord, dH_corrected);
    OFFSET(TDuplexRecord, dS);
    OFFSET(TDuplexRecord, Tm);
    OFFSET(TDuplexRecord, columns);
    OFFSET(TDuplexRecord, messages);

    /* The slot count is the table's size in pointer-sized entries. */
    INT("slots.IClassFactoryVtbl", sizeof(IClassFactoryVtbl) / sizeof(void*));
    SLOT(IClassFactoryVtbl, CreateInstance);
    SLOT(IClassFactoryVtbl, LockServer);
    /* IMeltReaction2Vtbl is the reaction table whose entries are listed, one slot number per
       method. */
    INT("slots.IMeltReaction2Vtbl", sizeof(IMeltReaction2Vtbl) / sizeof(void*));
    SLOT(IMeltReaction2Vtbl, set_conditions);
    SLOT(IMeltReaction2Vtbl, reset_all);
    SLOT(IMeltReaction2Vtbl, get_conditions);
    SLOT(IMeltReaction2Vtbl, setMChip_corrections);
    SLOT(IMeltReaction2Vtbl, setMChip_user_corrections);
    SLOT(IMeltReaction2Vtbl, getMChip_corrections);
    SLOT(IMeltReaction2Vtbl, compute_duplex);
    SLOT(IMeltReaction2Vtbl, reset);
    SLOT(IMeltReaction2Vtbl, is_valid);
    SLOT(IMeltReaction2Vtbl, get_dGdH);
    SLOT(IMeltReaction2Vtbl, get_corrected_dGdH);
    SLOT(IMeltReaction2Vtbl, getTm);
    SLOT(IMeltReaction2Vtbl, get_dGm_net);
    SLOT(IMeltReaction2Vtbl, getTm_net);
    SLOT(IMeltReaction2Vtbl, set_salt_model);
    SLOT(IMeltReaction2Vtbl, get_salt_model);
    /* The IMeltBatch3 and IMeltBatch4 lists share their first seven names, so the printed slots
       show whether those keep the same positions in both tables. */
    INT("slots.IMeltBatch3Vtbl", sizeof(IMeltBatch3Vtbl) / sizeof(void*));
    SLOT(IMeltBatch3Vtbl, compute_duplexes);
    SLOT(IMeltBatch3Vtbl, compute_duplexes2);
    SLOT(IMeltBatch3Vtbl, aligned_strand);
    SLOT(IMeltBatch3Vtbl, keep_error_text);
    SLOT(IMeltBatch3Vtbl, get_error_text);
    SLOT(IMeltBatch3Vtbl, compute_duplexes3);
    SLOT(IMeltBatch3Vtbl, get_reason);
    /* compute_duplexes4 is the one entry here that IMeltBatch3Vtbl does not list. */
    INT("slots.IMeltBatch4Vtbl", sizeof(IMeltBatch4Vtbl) / sizeof(void*));
    SLOT(IMeltBatch4Vtbl, compute_duplexes);
    SLOT(IMeltBatch4Vtbl, compute_duplexes2);
    SLOT(IMeltBatch4Vtbl, aligned_strand);
    SLOT(IMeltBatch4Vtbl, keep_error_text);
    SLOT(IMeltBatch4Vtbl, get_error_text);
    SLOT(IMeltBatch4Vtbl, compute_duplexes3);
    SLOT(IMeltBatch4Vtbl, get_reason);
    SLOT(IMeltBatch4Vtbl, compute_duplexes4);
    INT("slots.IMeltRulesVtbl", sizeof(IMeltRulesVtbl) / sizeof(void*));
    SLOT(IMeltRulesVtbl, check_factor);
    SLOT(IMeltRulesVtbl, check_strand_concentrations);
    SLOT(IMeltRulesVtbl, check_lengths);
    SLOT(IMeltRulesVtbl, max_fold_length);
    INT("slots.IMeltConditionsVtbl", sizeof(IMeltConditionsVtbl) / sizeof(void*));
    SLOT(IMeltConditionsVtbl, read_concentration);
    SLOT(IMeltConditionsVtbl, check_concentration);
    SLOT(IMeltConditionsVtbl, read_parameter_file);
    INT("slots.IVeltraneRegistrarVtbl", sizeof(IVeltraneRegistrarVtbl) / sizeof(void*));
    SLOT(IVeltraneRegistrarVtbl, register_server);
    SLOT(IVeltraneRegistrarVtbl, unregister_server);
    SLOT(IVeltraneRegistrarVtbl, get_text);
    INT("slots.IMeltFoldVtbl", sizeof(IMeltFoldVtbl) / sizeof(void*));
    SLOT(IMeltFoldVtbl, fold);
    SLOT(IMeltFoldVtbl, getTm_net_folded);
    INT("slots.IMeltDimerVtbl", sizeof(IMeltDimerVtbl) / sizeof(void*));
    SLOT(IMeltDimerVtbl, search_dimer);
    SLOT(IMeltDimerVtbl, search_dimers);
    /* The message packet and message tables are probed the same way as the others: count first,
       then each entry's slot. */
    INT("slots.INemMessagePacketVtbl", sizeof(INemMessagePacketVtbl) / sizeof(void*));
    SLOT(INemMessagePacketVtbl, is_empty);
    SLOT(INemMessagePacketVtbl, count);
    SLOT(INemMessagePacketVtbl, get_message);
    INT("slots.INemMessageVtbl", sizeof(INemMessageVtbl) / sizeof(void*));
    SLOT(INemMessageVtbl, get_state);
    SLOT(INemMessageVtbl, get_coordinates);
    SLOT(INemMessageVtbl, message_is_ok);
    SLOT(INemMessageVtbl, has_flag);
    SLOT(INemMessageVtbl, get_text_length);
    SLOT(INemMessageVtbl, get_text);
    return 0;
}
