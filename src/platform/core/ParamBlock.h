#pragma once

#include "platform/core/Variant.h"

#include <za_zavevoz.h>

#include <vector>

namespace kv {

// Texts longer than this (in characters) are taken for a corrupt length rather than allocated.
inline constexpr qsizetype kMaxParamTextLength = qsizetype(1) << 24;

// Reads one variant record of a host's parameter block. Throws EVariantTypeCastError for a
// type code this library does not know (by-reference and array variants included) and for a
// text whose length field is negative or beyond kMaxParamTextLength. A null text pointer is
// the empty text.
Variant readVariant(const KvVariant &record);

// The element count stored in front of element 0; 0 for a null block (the empty dynamic array).
int32_t paramBlockCount(const KvVariant *elements);

// Reads elements 0 .. required-1; further elements are ignored without being read, so that an
// extra element of a type this library does not know does no harm. Throws
// EVariantTypeCastError when the block is null or holds fewer than `required` elements, and
// when an element cannot be read (the message names the element).
std::vector<Variant> readParamBlock(const KvVariant *elements, int32_t required);

// Takes a reference on the block for its lifetime and gives it back on destruction, also when
// an exception leaves the scope. A reference count of -1 marks a constant block: untouched.
// A null block is left alone.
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
