/* Parameter blocks laid out in plain C, the way a C host builds them (param_block_builder.c). */
#ifndef KV_TEST_PARAM_BLOCK_BUILDER_H
#define KV_TEST_PARAM_BLOCK_BUILDER_H

#include <za_zavevoz.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvTestBlock KvTestBlock;

/* A block of `count` empty elements with the given reference count. Texts set into it are
 * freed with it. */
KvTestBlock *kvtest_block_new(int32_t count, int32_t refcount);
void kvtest_block_free(KvTestBlock *block);
const KvVariant *kvtest_block_elements(const KvTestBlock *block);
int32_t kvtest_block_refcount(const KvTestBlock *block);

/* Narrow values are written over a value field full of 0xA5 bytes and with non-zero reserved
 * words, as a host that never clears them leaves them. */
void kvtest_set_empty(KvTestBlock *block, int index);
void kvtest_set_null(KvTestBlock *block, int index);
void kvtest_set_smallint(KvTestBlock *block, int index, int16_t value);
void kvtest_set_integer(KvTestBlock *block, int index, int32_t value);
void kvtest_set_single(KvTestBlock *block, int index, float value);
void kvtest_set_double(KvTestBlock *block, int index, double value);
void kvtest_set_currency(KvTestBlock *block, int index, int64_t scaled);
void kvtest_set_date(KvTestBlock *block, int index, double days);
void kvtest_set_boolean(KvTestBlock *block, int index, int16_t value);
void kvtest_set_shortint(KvTestBlock *block, int index, int8_t value);
void kvtest_set_byte(KvTestBlock *block, int index, uint8_t value);
void kvtest_set_word(KvTestBlock *block, int index, uint16_t value);
void kvtest_set_longword(KvTestBlock *block, int index, uint32_t value);
void kvtest_set_int64(KvTestBlock *block, int index, int64_t value);
void kvtest_set_uint64(KvTestBlock *block, int index, uint64_t value);

/* KV_VT_STRING: `length` bytes, a NUL after them, the length field and the text's own
 * reference count in front. */
void kvtest_set_string(KvTestBlock *block, int index, const char *bytes, int32_t length, int32_t refcount);
/* KV_VT_OLESTR: `byte_length` bytes of UTF-16 characters, their byte count in front. */
void kvtest_set_olestr(KvTestBlock *block, int index, const uint16_t *characters, int32_t byte_length);
/* KV_VT_USTRING: `length` UTF-16 characters, their count and a reference count in front. */
void kvtest_set_ustring(KvTestBlock *block, int index, const uint16_t *characters, int32_t length,
                        int32_t refcount);
/* A text of the given type whose length field says `claimed_length` over a one-character body. */
void kvtest_set_text_with_length(KvTestBlock *block, int index, uint16_t vtype, int32_t claimed_length);
/* Any type code with a null pointer as value. */
void kvtest_set_null_pointer(KvTestBlock *block, int index, uint16_t vtype);
/* Any type code with a zero value. */
void kvtest_set_type(KvTestBlock *block, int index, uint16_t vtype);

/* The reference count in front of a text set by kvtest_set_string or kvtest_set_ustring. */
int32_t kvtest_text_refcount(const KvTestBlock *block, int index);

#ifdef __cplusplus
}
#endif

#endif
