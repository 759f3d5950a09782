/* Builds parameter blocks with nothing but C and the public header, so the tests read memory laid
 * out by a C compiler rather than by our own C++ types. */
#include "param_block_builder.h"

#include <stdlib.h>
#include <string.h>

/* Owns a parameter block's memory and every text body allocated for it, so that one
   kvtest_block_free releases all of them. The memory starts with two 4-byte words, the reference
   count and then the element count, and the KvVariant records follow from offset 8. */
struct KvTestBlock {
    unsigned char *memory; /* reference count, element count, elements */
    int32_t count;
    void **texts; /* allocations of the texts, freed with the block */
    int text_count;
};

/* Records start 8 bytes in, past the two header words, so index 2 lands at memory + 8 + 2 *
   sizeof(KvVariant). The index is not compared with count, so callers keep it below the block's
   count. */
static KvVariant *element(KvTestBlock *block, int index)
{
    return (KvVariant *)(block->memory + 8) + index;
}

/* Each text allocation is zero-filled and appended to texts, which grows by one slot per call, so
   kvtest_block_free can release it later. The zero fill is what leaves the NUL bytes after a text
   body. */
static void *remember(KvTestBlock *block, size_t size)
{
    void *memory = calloc(1, size);
    block->texts = realloc(block->texts, sizeof(void *) * (size_t)(block->text_count + 1));
    block->texts[block->text_count++] = memory;
    return memory;
}

KvTestBlock *kvtest_block_new(int32_t count, int32_t refcount)
{
    KvTestBlock *block = calloc(1, sizeof *block);
    /* malloc's alignment keeps the records 8-byte aligned behind the 8-byte header. */
    block->memory = calloc(1, 8 + sizeof(KvVariant) * (size_t)(count > 0 ? count : 0));
    block->count = count;
    /* The header words are copied byte-wise in host byte order. A negative count still goes into
       the header, but no room is made for any record. */
    memcpy(block->memory, &refcount, 4);
    memcpy(block->memory + 4, &count, 4);
    return block;
}

void kvtest_block_free(KvTestBlock *block)
{
    for (int i = 0; i < block->text_count; ++i)
        free(block->texts[i]);
    free(block->texts);
    free(block->memory);
    free(block);
}

const KvVariant *kvtest_block_elements(const KvTestBlock *block)
{
    return (const KvVariant *)(block->memory + 8);
}

int32_t kvtest_block_refcount(const KvTestBlock *block)
{
    int32_t refcount;
    memcpy(&refcount, block->memory, 4);
    return refcount;
}

/* Clears the record and then fills the reserved words and every value byte with non-zero patterns,
   so a narrow setter leaves the rest of the value dirty. For example, a byte value of 0x07 leaves
   the value bytes as 07 A5 A5 and so on. */
static KvVariant *prepare(KvTestBlock *block, int index, uint16_t vtype)
{
    KvVariant *v = element(block, index);
    memset(v, 0, sizeof *v);
    v->vtype = vtype;
    v->reserved1 = 0x1234;
    v->reserved2 = 0x5678;
    v->reserved3 = 0x9ABC;
    memset(&v->value, 0xA5, sizeof v->value);
    return v;
}

/* Empty and null records are fully zeroed, with none of the patterns prepare writes. */
void kvtest_set_empty(KvTestBlock *block, int index)
{
    memset(element(block, index), 0, sizeof(KvVariant));
}

void kvtest_set_null(KvTestBlock *block, int index)
{
    memset(element(block, index), 0, sizeof(KvVariant));
    element(block, index)->vtype = KV_VT_NULL;
}

void kvtest_set_smallint(KvTestBlock *block, int index, int16_t value)
{
    prepare(block, index, KV_VT_SMALLINT)->value.smallint_value = value;
}

void kvtest_set_integer(KvTestBlock *block, int index, int32_t value)
{
    prepare(block, index, KV_VT_INTEGER)->value.integer_value = value;
}

void kvtest_set_single(KvTestBlock *block, int index, float value)
{
    prepare(block, index, KV_VT_SINGLE)->value.single_value = value;
}

void kvtest_set_double(KvTestBlock *block, int index, double value)
{
    prepare(block, index, KV_VT_DOUBLE)->value.double_value = value;
}

void kvtest_set_currency(KvTestBlock *block, int index, int64_t scaled)
{
    prepare(block, index, KV_VT_CURRENCY)->value.int64_value = scaled;
}

void kvtest_set_date(KvTestBlock *block, int index, double days)
{
    prepare(block, index, KV_VT_DATE)->value.double_value = days;
}

void kvtest_set_boolean(KvTestBlock *block, int index, int16_t value)
{
    prepare(block, index, KV_VT_BOOLEAN)->value.smallint_value = value;
}

void kvtest_set_shortint(KvTestBlock *block, int index, int8_t value)
{
    /* Only the first byte of the value is written; the remaining bytes keep 0xA5. */
    memcpy(&prepare(block, index, KV_VT_SHORTINT)->value, &value, 1);
}

void kvtest_set_byte(KvTestBlock *block, int index, uint8_t value)
{
    memcpy(&prepare(block, index, KV_VT_BYTE)->value, &value, 1);
}

void kvtest_set_word(KvTestBlock *block, int index, uint16_t value)
{
    memcpy(&prepare(block, index, KV_VT_WORD)->value, &value, 2);
}

void kvtest_set_longword(KvTestBlock *block, int index, uint32_t value)
{
    memcpy(&prepare(block, index, KV_VT_LONGWORD)->value, &value, 4);
}

void kvtest_set_int64(KvTestBlock *block, int index, int64_t value)
{
    prepare(block, index, KV_VT_INT64)->value.int64_value = value;
}

void kvtest_set_uint64(KvTestBlock *block, int index, uint64_t value)
{
    prepare(block, index, KV_VT_UINT64)->value.uint64_value = value;
}

/* A text body with an 8-byte header (reference count, length) and two NUL bytes after it. */
static unsigned char *text_body(KvTestBlock *block, int32_t refcount, int32_t length, size_t body_bytes)
{
    /* The allocation is 8 header bytes, then the body, then two trailing bytes, which calloc
       leaves as NUL. The returned pointer skips the header, so the reference count sits 8 bytes
       before it. */
    unsigned char *memory = remember(block, 8 + body_bytes + 2);
    memcpy(memory, &refcount, 4);
    memcpy(memory + 4, &length, 4);
    return memory + 8;
}

void kvtest_set_string(KvTestBlock *block, int index, const char *bytes, int32_t length, int32_t refcount)
{
    unsigned char *body = text_body(block, refcount, length, (size_t)length);
    memcpy(body, bytes, (size_t)length);
    prepare(block, index, KV_VT_STRING)->value.pointer_value = body;
}

void kvtest_set_olestr(KvTestBlock *block, int index, const uint16_t *characters, int32_t byte_length)
{
    /* An OLE string has no reference count; the word in front of its length stays zero. */
    unsigned char *body = text_body(block, 0, byte_length, (size_t)byte_length);
    memcpy(body, characters, (size_t)byte_length);
    prepare(block, index, KV_VT_OLESTR)->value.pointer_value = body;
}

void kvtest_set_ustring(KvTestBlock *block, int index, const uint16_t *characters, int32_t length,
                        int32_t refcount)
{
    /* Here length counts UTF-16 units, so the body is twice as long: a length of 3 needs 6 body
       bytes and 16 in all. */
    unsigned char *body = text_body(block, refcount, length, 2 * (size_t)length);
    memcpy(body, characters, 2 * (size_t)length);
    prepare(block, index, KV_VT_USTRING)->value.pointer_value = body;
}

void kvtest_set_text_with_length(KvTestBlock *block, int index, uint16_t vtype, int32_t claimed_length)
{
    /* The header claims claimed_length while the body has room for only two bytes, 'x' and a NUL,
       plus the trailing pair. This lets tests see how a reader treats a length larger than the
       text's storage. */
    unsigned char *body = text_body(block, 1, claimed_length, 2);
    body[0] = 'x';
    prepare(block, index, vtype)->value.pointer_value = body;
}

void kvtest_set_null_pointer(KvTestBlock *block, int index, uint16_t vtype)
{
    prepare(block, index, vtype)->value.pointer_value = NULL;
}

void kvtest_set_type(KvTestBlock *block, int index, uint16_t vtype)
{
    /* Unlike prepare, this leaves the value and reserved words all zero. */
    KvVariant *v = element(block, index);
    memset(v, 0, sizeof *v);
    v->vtype = vtype;
}

int32_t kvtest_text_refcount(const KvTestBlock *block, int index)
{
    const KvVariant *v = kvtest_block_elements(block) + index;
    int32_t refcount;
    /* Reads the word 8 bytes before the value pointer, so the entry must hold a non-null pointer
       into a body from text_body. */
    memcpy(&refcount, (const unsigned char *)v->value.pointer_value - 8, 4);
    return refcount;
}
