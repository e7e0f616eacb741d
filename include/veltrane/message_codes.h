/* The codes of the library's messages and their names, as the message texts write them.
   Usable from C and C++. */
#ifndef VELTRANE_MESSAGE_CODES_H
#define VELTRANE_MESSAGE_CODES_H
/* clang-format off */

/* Message codes: bit k of a message's flag word, as INemMessage::has_flag(k) asks it. */
#define VELTRANE_E_ERROR_NM 1    /* the value is unusable */
#define VELTRANE_W_NE_NM 2       /* no parameter: the unset marker was used */
#define VELTRANE_W_I2G_APR_NM 3  /* inosine taken as guanine */
#define VELTRANE_W_ICLS_NM 4     /* inosine stacking table used for a loop's closing step */
#define VELTRANE_W_ILS_NM 5      /* inosine loop estimated as a generic loop */
#define VELTRANE_W_INLSTACK_NM 6 /* stacks inside a gapped loop were counted */
#define VELTRANE_E_INPUT_NM 7    /* input strands rejected */
#define VELTRANE_E_LOWID_NM 8    /* identity of the two strands too low */

/* Name of a message code as the message texts write it ("E_INPUT_NM"); "" for another number. */
static inline const char* veltrane_message_code_name(int code) {
    static const char* const names[] = {"", "E_ERROR_NM", "W_NE_NM", "W_I2G_APR_NM", "W_ICLS_NM",
                                        "W_ILS_NM", "W_INLSTACK_NM", "E_INPUT_NM", "E_LOWID_NM"};
    return code >= 0 && code <= VELTRANE_E_LOWID_NM ? names[code] : "";
}

/* The end of a message of a pair refused for low identity whose strand 2 pairs when read as the
 * partner strand (5'->3') instead of the aligned complement. */
#define VELTRANE_PARTNER_HINT "strand 2 reads like the partner strand 5'->3'"

/* clang-format on */
#endif /* VELTRANE_MESSAGE_CODES_H */
