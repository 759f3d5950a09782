// Reads any bytes as a tag template and fills it: the scan must end, keep one line per template
// line, and leave every line that holds no token as it was.
#include "host/PortDelivery.h"
#include "host/TagTemplate.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "tag_template_fuzz: %s\n", what);
        std::abort();
    }
}

// Whether any token could start in the line once it is in upper case (every character's own
// capital, a superset of what the scan uses).
bool mayHoldToken(const QString &line)
{
    QString upper = line;
    for (QChar &c : upper)
        c = c.toUpper();
    for (const QLatin1StringView token : kv::TagTokens)
        if (upper.contains(token))
            return true;
    return false;
}

kv::TagValues values()
{
    kv::TagValues v;
    v.code = QStringLiteral("7891234567895");
    // Values that hold tokens themselves, and one longer than every default limit.
    v.description = QStringLiteral("CAMISA GRADE 0DESCMERC ") + QString(120, u'x');
    v.copies = 1;
    v.price = QStringLiteral("1.234,50");
    v.size = QStringLiteral("TAMANHO");
    v.additional = {QStringLiteral("1SDADOSADICIONAIS"), QStringLiteral("Lavar à mão")};
    v.group = QStringLiteral("GRUPOMERCGRUPOMERC");
    v.supplier = QStringLiteral("MALHARIA 2FORNECEDOR");
    v.reference = QStringLiteral("XREFA");
    v.colourDescription = QStringLiteral("Azul");
    v.colourCode = QStringLiteral("CODCOR");
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kv::TagValues filledWith = values();
    QStringList lines = kv::TemplateLines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const qsizetype read = lines.size();
    kv::TagLimits limits;
    try {
        limits = kv::TakeTagLimits(lines);
    } catch (const kv::EConvertError &) {
        return 0;
    }
    check(lines.size() <= read, "limit lines added lines");
    for (const QString &line : lines)
        check(!line.startsWith(QLatin1String("LIMITEDESCMERC"), Qt::CaseInsensitive) &&
                  !line.startsWith(QLatin1String("LIMITEFORNECEDOR"), Qt::CaseInsensitive) &&
                  !line.startsWith(QLatin1String("LIMITEDADOSADICIONAIS"), Qt::CaseInsensitive),
              "a limit line was left");

    QStringList filled = lines;
    kv::ReplaceTagTokens(filled, filledWith, limits);
    check(filled.size() == lines.size(), "the number of lines changed");
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!mayHoldToken(lines[i]))
            check(filled[i] == lines[i], "a line without tokens changed");
    (void)kv::TagJobBytes(filled);
    return 0;
}
