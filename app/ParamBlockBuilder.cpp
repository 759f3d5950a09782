/*
 * Builds the parameter block that ShowKvBarcode receives: a contiguous array of KvVariant preceded
 * by eight header bytes holding the reference count and the element count. Slot 0 of the vector
 * carries the header in its tail, and every append writes the header again, so the count always
 * equals the number of elements after that slot. Text elements point into buffers kept in texts_,
 * which live as long as the builder.
 */
#include "ParamBlockBuilder.h"

#include "platform/core/TextCodec.h"

#include <QByteArray>

#include <cstring>

namespace kv {

namespace {

// The header is the last eight bytes of storage_[0], directly before element 1, so it sits 8 bytes
// before the pointer elements() returns: reference count first, then count.
constexpr size_t kHeaderOffset = sizeof(KvVariant) - 8;

} // namespace

// One slot for the header and no elements: reference count 1, count 0.
ParamBlockBuilder::ParamBlockBuilder() : storage_(1)
{
    writeHeader(1, 0);
}

ParamBlockBuilder ParamBlockBuilder::forProduct(const ProductValues &product)
{
    ParamBlockBuilder block;
    block.addText(product.descricao);
    block.addText(product.codigo);
    // As the host's memo gives its text, so that a lone empty line is still a line.
    block.addText(linesText(product.adicionais));
    block.addDouble(product.valor);
    block.addInteger(product.larguraGrade);
    block.addText(product.grupo);
    block.addText(product.fornecedor);
    block.addText(product.descricaoCor);
    block.addText(product.grade);
    block.addText(product.refa);
    block.addText(product.cor);
    block.addInteger(product.larguraCor);
    return block;
}

void ParamBlockBuilder::writeHeader(int32_t referenceCount, int32_t count)
{
    auto *header = reinterpret_cast<char *>(storage_.data()) + kHeaderOffset;
    std::memcpy(header, &referenceCount, 4);
    std::memcpy(header + 4, &count, 4);
}

KvVariant &ParamBlockBuilder::append(uint16_t vtype)
{
    // The reference count is read back so that rewriting the header after the push changes only
    // the count.
    const int32_t references = referenceCount();
    storage_.push_back(KvVariant{});
    storage_.back().vtype = vtype;
    writeHeader(references, count());
    return storage_.back();
}

void ParamBlockBuilder::addText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const auto length = static_cast<int32_t>(bytes.size());
    // A reference count of -1 marks the string as a constant, which the receiver does not free.
    const int32_t constant = -1;
    // Reference count, length, the bytes and a terminating NUL, as the class library lays out a
    // string constant.
    auto memory = std::make_unique<char[]>(8 + static_cast<size_t>(length) + 1);
    std::memcpy(memory.get(), &constant, 4);
    std::memcpy(memory.get() + 4, &length, 4);
    std::memcpy(memory.get() + 8, bytes.constData(), static_cast<size_t>(length));
    memory[8 + static_cast<size_t>(length)] = '\0';
    // The element points past the 8-byte prefix at the first character, so the counts lie at
    // negative offsets from the string pointer.
    append(KV_VT_STRING).value.pointer_value = memory.get() + 8;
    // Moving the unique_ptr leaves the buffer where it is, so the pointer just stored stays valid
    // until the builder ends.
    texts_.push_back(std::move(memory));
}

void ParamBlockBuilder::addDouble(double value)
{
    append(KV_VT_DOUBLE).value.double_value = value;
}

void ParamBlockBuilder::addInteger(int32_t value)
{
    append(KV_VT_INTEGER).value.integer_value = value;
}

int32_t ParamBlockBuilder::count() const
{
    // Slot 0 is the header, not an element.
    return static_cast<int32_t>(storage_.size() - 1);
}

int32_t ParamBlockBuilder::referenceCount() const
{
    int32_t references;
    std::memcpy(&references, reinterpret_cast<const char *>(storage_.data()) + kHeaderOffset, 4);
    return references;
}

const KvVariant *ParamBlockBuilder::elements() const
{
    return storage_.data() + 1;
}

} // namespace kv
