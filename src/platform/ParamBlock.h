#pragma once

#include "platform/Variant.h"

#include <za_zavevoz.h>

#include <vector>

namespace kv {

// Reads one variant record of a host's parameter block. Throws EVariantTypeCastError for a
// type code this library does not know.
Variant readVariant(const KvVariant &record);

// The element count stored in front of element 0.
int32_t paramBlockCount(const KvVariant *elements);

// Reads elements 0 .. count-1. Throws EVariantTypeCastError when the block holds fewer than
// `required` elements.
std::vector<Variant> readParamBlock(const KvVariant *elements, int32_t required);

// Takes a reference on the block for its lifetime and gives it back on destruction, also when
// an exception leaves the scope. A reference count of -1 marks a constant block: untouched.
class ParamBlockReference {
public:
    explicit ParamBlockReference(const KvVariant *elements);
    ~ParamBlockReference();
    ParamBlockReference(const ParamBlockReference &) = delete;
    ParamBlockReference &operator=(const ParamBlockReference &) = delete;

private:
    int32_t *refCount_ = nullptr;
};

} // namespace kv
