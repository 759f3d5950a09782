// Reads any bytes as an ELF file (its version section, and the dynamic symbol that a plug-in's
// version is read from before loading) and as the text of a version section: none may crash or
// read outside the input, and what is read must hold together.
#include "platform/core/ElfImage.h"
#include "platform/core/VersionInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "version_info_fuzz: %s\n", what);
        std::abort();
    }
}

void exercise(const kv::VersionInfo &info)
{
    check(info.isValid() || (info.translations().isEmpty() && !info.fixedInfo()),
          "information without a valid section");
    for (const kv::VersionTranslation &t : info.translations()) {
        check(t.blockName().size() == 8, "block name is not eight digits");
        (void)info.stringItem(t.blockName(), QStringLiteral("FileVersion"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is reported.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    exercise(kv::VersionInfo::fromElfImage(bytes));
    exercise(kv::VersionInfo::fromSectionText(bytes));
    if (const auto section = kv::VersionInfo::findElfSection(bytes, ".kv_version")) {
        check(section->data() >= bytes.constData() &&
                  section->data() + section->size() <= bytes.constData() + bytes.size(),
              "section outside the input");
    }
    kv::ElfImage elf(bytes);
    if (elf.readHeader()) {
        if (const auto symbol = elf.dynamicSymbol("KvPluginInterfaceVersion")) {
            if (const auto content = elf.symbolContent(*symbol))
                check(content->data() >= bytes.constData() &&
                          content->data() + content->size() <= bytes.constData() + bytes.size() &&
                          static_cast<uint64_t>(content->size()) == symbol->size,
                      "symbol outside the input");
        }
    }
    return 0;
}
