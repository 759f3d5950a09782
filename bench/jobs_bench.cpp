// Filling a tag template runs on every "Imprimir" of the tag printer type: the whole template
// is read, its limit lines taken out and every line scanned for tokens.
#include "host/PortDelivery.h"
#include "host/TagTemplate.h"

#include <benchmark/benchmark.h>

namespace {

// Three limit lines, then 10 000 printer lines, each with two tokens, every token in turn.
QByteArray templateText()
{
    QByteArray text = "LIMITEDESCMERC=20\r\nLIMITEDADOSADICIONAIS=15\r\nLIMITEFORNECEDOR=12\r\n";
    const auto &tokens = kv::TagTokens;
    const int tokenCount = int(tokens.size());
    for (int i = 0; i < 10000; ++i)
        text += "^FO50," + QByteArray::number(i % 800) + "^A0N,30,30^FD" +
                tokens[i % tokenCount].toString().toLatin1() + " " +
                tokens[(i + 5) % tokenCount].toString().toLatin1() + "^FS\r\n";
    return text;
}

kv::TagValues values()
{
    kv::TagValues v;
    v.code = QStringLiteral("7891234567895");
    v.description = QStringLiteral("CAMISETA GOLA V ALGODAO PENTEADO AZUL MARINHO");
    v.copies = 12;
    v.price = QStringLiteral("59,90");
    v.size = QStringLiteral("M");
    v.additional = {QStringLiteral("100% ALGODAO"), QStringLiteral("LAVAR A MAO")};
    v.group = QStringLiteral("CAMISETAS");
    v.supplier = QStringLiteral("MALHARIA SANTA CATARINA LTDA");
    v.reference = QStringLiteral("CAM-0458");
    v.colourDescription = QStringLiteral("Azul Marinho");
    v.colourCode = QStringLiteral("12");
    return v;
}

void BM_TagTemplate(benchmark::State &state)
{
    const QByteArray text = templateText();
    const kv::TagValues v = values();
    for (auto _ : state) {
        QStringList lines = kv::TemplateLines(text);
        const kv::TagLimits limits = kv::TakeTagLimits(lines);
        kv::ReplaceTagTokens(lines, v, limits);
        benchmark::DoNotOptimize(kv::TagJobBytes(lines));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TagTemplate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
