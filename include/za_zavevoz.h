/* Za Zavevoz: barcode label dialog for retail merchandise applications.
 *
 * A host loads libZa_Zavevoz.so.1 and calls ShowKvBarcode with a parameter block of twelve
 * variants that describe one product. The call opens the modal label dialog and returns when
 * the operator closes it; ShowKvBarcodeResult then tells how it ended.
 *
 * Parameter block layout (x86_64):
 *
 *   offset -8  int32_t  reference count
 *   offset -4  int32_t  element count (at least 12; extra elements are ignored)
 *   offset  0  KvVariant elements[count]      <- the argument points here
 *
 * The reference count: -1 marks a constant block, which the library only reads, so the block
 * may lie in read-only memory. Any other count is raised by one (atomically) when the call
 * begins and lowered by one before it returns, also when the call fails; the block and its
 * texts must stay valid for the whole call, and the library never frees them. A host that
 * builds a fresh block for each call simply sets -1. The texts' own reference counts are only
 * read.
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

/* How the calling thread's last ShowKvBarcode call ended (ShowKvBarcodeResult). */
enum {
    KV_RESULT_NO_CALL = 0,       /* this thread has not called ShowKvBarcode yet */
    KV_RESULT_CLOSED = 1,        /* the operator closed the dialog without printing */
    KV_RESULT_PRINTED = 2,       /* "Imprimir" sent at least one job, then the dialog was closed */
    KV_RESULT_NO_DISPLAY = 3,    /* no display for the dialog: nothing was shown */
    KV_RESULT_REFUSED_BLOCK = 4, /* the block was refused (null, too short, a value that does
                                    not convert): nothing was shown */
    KV_RESULT_WRONG_THREAD = 5,  /* called from a thread other than the dialog's: refused */
    KV_RESULT_ERROR = 6          /* another error ended the call */
};

#if defined(__GNUC__)
#define ZA_ZAVEVOZ_EXPORT __attribute__((visibility("default")))
#else
#define ZA_ZAVEVOZ_EXPORT
#endif

/* Opens the label dialog for one product; blocks until it is closed. Failures are reported to
 * the operator (or on standard error without a display) and the call returns; it never ends
 * the host's process.
 *
 * Threads: the dialog runs on one thread for the life of the process: the thread of a Qt
 * host's own QApplication, else the thread that made the first call. A call from any other
 * thread is refused at once with a line on standard error and returns; the right thread may
 * call again at any time.
 *
 * Locale: the library creates its own QApplication when the host has none, which sets the
 * process's locale from the environment; every LC_ category and the C++ global locale are
 * back as they were when the call returns. */
ZA_ZAVEVOZ_EXPORT void ShowKvBarcode(const KvVariant *params);

/* How the calling thread's last ShowKvBarcode call ended: one of KV_RESULT_*. */
ZA_ZAVEVOZ_EXPORT int32_t ShowKvBarcodeResult(void);

#ifdef __cplusplus
}
#endif

#endif
