/* A host written in C, as the family's merchandise applications call the library: it loads the
 * library named by its first argument, calls ShowKvBarcode with a product block and writes the
 * block's reference count and the call's result (ShowKvBarcodeResult) on standard output once
 * the call has returned. Exit status 0 after the call, 2 when the library cannot be loaded.
 *
 * A second argument asks for more of the host:
 *   locale   the host reads UTF-8 (LC_CTYPE from the environment) and keeps the "C" locale for
 *            the rest, as a C program that writes and reads its own numbers does; after the call
 *            it writes its locale from before and after the call, a price and "2.5" read back.
 *   threads  a second call from another thread, then a third from the first thread. */
#include "param_block_builder.h"

#include <dlfcn.h>
#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*ShowKvBarcodeFunction)(const KvVariant *);
typedef int32_t (*ShowKvBarcodeResultFunction)(void);

static ShowKvBarcodeFunction show;
static ShowKvBarcodeResultFunction result;

static void text(KvTestBlock *block, int slot, const char *value)
{
    kvtest_set_string(block, slot, value, (int32_t)strlen(value), -1);
}

static void call(KvTestBlock *block, const char *who)
{
    show(kvtest_block_elements(block));
    printf("%sreturned, reference count %d, result %d\n", who, (int)kvtest_block_refcount(block),
           (int)result());
    fflush(stdout);
}

static void *callFromOtherThread(void *block)
{
    call(block, "other thread: ");
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s LIBRARY [locale|threads]\n", argv[0]);
        return 2;
    }
    const char *mode = argc == 3 ? argv[2] : "";
    char before[512] = "";
    if (strcmp(mode, "locale") == 0) {
        setlocale(LC_CTYPE, "");
        snprintf(before, sizeof before, "%s", setlocale(LC_ALL, NULL));
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    show = library ? (ShowKvBarcodeFunction)dlsym(library, "ShowKvBarcode") : NULL;
    result = library ? (ShowKvBarcodeResultFunction)dlsym(library, "ShowKvBarcodeResult") : NULL;
    if (!show || !result) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    KvTestBlock *block = kvtest_block_new(KV_PARAM_SLOTS, 1);
    text(block, 0, "CAMISA POLO");
    text(block, 1, "789123456789");
    text(block, 2, "");
    kvtest_set_double(block, 3, 59.9);
    kvtest_set_integer(block, 4, 0);
    for (int slot = 5; slot <= 10; ++slot)
        text(block, slot, "");
    kvtest_set_integer(block, 11, 0);
    call(block, "");
    if (strcmp(mode, "locale") == 0) {
        printf("locale before: %s\nlocale after: %s\n", before, setlocale(LC_ALL, NULL));
        printf("price %.2f, read %g\n", 59.9, strtod("2.5", NULL));
    } else if (strcmp(mode, "threads") == 0) {
        pthread_t other;
        if (pthread_create(&other, NULL, callFromOtherThread, block) != 0 || pthread_join(other, NULL) != 0)
            return 3;
        call(block, "first thread again: ");
    }
    kvtest_block_free(block);
    return 0;
}
