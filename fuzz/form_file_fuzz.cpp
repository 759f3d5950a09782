// Reads any bytes as a text form file and as a binary one. Whatever reads must come back the same
// through writing and reading again, in both layouts; anything else must be refused with the
// library's exception, never a crash.
#include "platform/core/Exceptions.h"
#include "platform/designer/PropertyStreaming.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "form_file_fuzz: %s\n", what);
        std::abort();
    }
}

bool same(const kv::TStreamedComponent &a, const kv::TStreamedComponent &b)
{
    if (a.name != b.name || a.className != b.className || a.properties != b.properties || a.children.size() != b.children.size())
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (!same(a.children.at(i), b.children.at(i)))
            return false;
    return true;
}

bool same(const QList<kv::TStreamedComponent> &a, const QList<kv::TStreamedComponent> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a.at(i), b.at(i)))
            return false;
    return true;
}

void roundTrip(const QList<kv::TStreamedComponent> &trees)
{
    QString text;
    for (const kv::TStreamedComponent &tree : trees)
        text += kv::WriteTextForm(tree);
    check(same(kv::ReadTextForm(text), trees), "the text layout does not read back");
    check(same(kv::ReadBinaryForm(kv::WriteBinaryForm(trees)), trees), "the binary layout does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        roundTrip(kv::ReadTextForm(QString::fromUtf8(bytes)));
    } catch (const kv::Exception &) {
    }
    try {
        roundTrip(kv::ReadBinaryForm(bytes));
    } catch (const kv::Exception &) {
    }
    return 0;
}
