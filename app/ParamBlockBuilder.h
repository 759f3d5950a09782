#pragma once

#include "ProductValues.h"

#include <za_zavevoz.h>

#include <QString>

#include <memory>
#include <vector>

namespace kv {

// Builds a parameter block in the layout of za_zavevoz.h and owns its memory: texts are
// constant single-byte strings (UTF-8, reference count -1), numbers doubles or 32-bit integers.
// The block starts with one reference, the builder's own, as a host's array variable holds it.
class ParamBlockBuilder {
public:
    ParamBlockBuilder();
    ParamBlockBuilder(ParamBlockBuilder &&) = default;
    ParamBlockBuilder &operator=(ParamBlockBuilder &&) = default;

    // The block of a product's twelve slots.
    static ParamBlockBuilder forProduct(const ProductValues &product);

    void addText(const QString &text);
    void addDouble(double value);
    void addInteger(int32_t value);

    int32_t count() const;
    int32_t referenceCount() const;
    // Element 0 of the block; valid until the next add or the builder's end.
    const KvVariant *elements() const;

private:
    KvVariant &append(uint16_t vtype);
    void writeHeader(int32_t referenceCount, int32_t count);

    // storage_[0] holds the header in its last 8 bytes, so the elements stay 8-byte aligned.
    std::vector<KvVariant> storage_;
    std::vector<std::unique_ptr<char[]>> texts_;
};

} // namespace kv
