/* A host written in C, as the family's merchandise applications call the library: it loads the
 * library named by its argument, calls ShowKvBarcode with a product block and writes the block's
 * reference count on standard output once the call has returned. Exit status 0 after the call,
 * 2 when the library cannot be loaded. */
#include "param_block_builder.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void (*ShowKvBarcodeFunction)(const KvVariant *);

static void text(KvTestBlock *block, int slot, const char *value)
{
    kvtest_set_string(block, slot, value, (int32_t)strlen(value), -1);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    ShowKvBarcodeFunction show = library ? (ShowKvBarcodeFunction)dlsym(library, "ShowKvBarcode") : NULL;
    if (!show) {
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
    show(kvtest_block_elements(block));
    printf("returned, reference count %d\n", (int)kvtest_block_refcount(block));
    kvtest_block_free(block);
    return 0;
}
