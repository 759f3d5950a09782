/* Za Zavevoz: barcode label dialog for retail merchandise applications.
 *
 * A host loads libZa_Zavevoz.so and calls ShowKvBarcode with a parameter block of twelve
 * variants that describe one product. The call opens the modal label dialog and returns when
 * the operator closes it.
 *
 * Parameter block layout (x86_64):
 *
 *   offset -8  int32_t  reference count (-1: a constant block that is never touched)
 *   offset -4  int32_t  element count (at least 12; extra elements are ignored)
 *   offset  0  KvVariant elements[count]      <- the argument points here
 *
 * Each element is 16 bytes: the type code in bytes 0-1, the value from byte 8.
 * Type codes: KV_VT_* below. KV_VT_STRING (single-byte text, UTF-8 when valid, else
 * Windows-1252) and KV_VT_USTRING (UTF-16) point at their characters; the 32-bit length
 * (bytes for KV_VT_STRING, UTF-16 code units for KV_VT_USTRING) lies in the 4 bytes before the
 * characters and a 32-bit reference count in the 4 bytes before the length. KV_VT_OLESTR points at UTF-16
 * characters with their length in bytes in the 4 bytes before them.
 *
 * Slots: 0 description, 1 product code, 2 additional data (one item per line), 3 price,
 * 4 width of the size part of a Code 128 code, 5 merchandise group, 6 supplier,
 * 7 colour description, 8 size, 9 product reference, 10 colour code,
 * 11 width of the colour part of a Code 128 code (0: none).
 * Control characters in texts become blanks; slot 2 keeps its line breaks (CR LF, LF or CR)
 * as the separators of its lines.
 *
 * Free Pascal and Lazarus hosts use za_zavevoz.pas, which builds this block from an array of
 * Variant.
 */
#ifndef ZA_ZAVEVOZ_H
#define ZA_ZAVEVOZ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KV_VT_EMPTY = 0,
    KV_VT_NULL = 1,
    KV_VT_SMALLINT = 2,
    KV_VT_INTEGER = 3,
    KV_VT_SINGLE = 4,
    KV_VT_DOUBLE = 5,
    KV_VT_CURRENCY = 6, /* int64 scaled by 10 000 */
    KV_VT_DATE = 7,     /* double: days since 1899-12-30 */
    KV_VT_OLESTR = 8,
    KV_VT_BOOLEAN = 11, /* int16: 0 False, -1 True */
    KV_VT_SHORTINT = 16,
    KV_VT_BYTE = 17,
    KV_VT_WORD = 18,
    KV_VT_LONGWORD = 19,
    KV_VT_INT64 = 20,
    KV_VT_UINT64 = 21,
    KV_VT_STRING = 0x100,
    KV_VT_USTRING = 0x102
};

typedef struct KvVariant {
    uint16_t vtype;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t reserved3;
    union {
        int16_t smallint_value;
        int32_t integer_value;
        float single_value;
        double double_value;
        int64_t int64_value;
        uint64_t uint64_value;
        const void *pointer_value;
    } value;
} KvVariant;

#define KV_PARAM_SLOTS 12

/* Opens the label dialog for one product; blocks until it is closed. */
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void ShowKvBarcode(const KvVariant *params);

#ifdef __cplusplus
}
#endif

#endif
