// The host program's product file (--product): a merchandise application may write every line of
// a long description as an additional line. A file of 50 000 keys reads in well under a second.
#include "HostOptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Keys = 50000;

// The twelve values, then "Adicionais1" .. in a shuffled order that the reader must sort.
QByteArray productFile()
{
    QByteArray text = "[Produto]\r\ndescricao=Camiseta Gola V\r\ncodigo=7896543210982\r\nvalor=59,90\r\n"
                      "largura-grade=3\r\ngrupo=Camisetas\r\nfornecedor=Malharia\r\ndescricao-cor=Azul\r\n"
                      "grade=M\r\nrefa=CAM-0458\r\ncor=12\r\nlargura-cor=2\r\n";
    for (int i = 0; i < Keys - 11; ++i) {
        const int n = (i * 7919) % (Keys - 11) + 1; // 7919 is prime to the count: each number once
        text += "Adicionais" + QByteArray::number(n) + "=linha " + QByteArray::number(n) + "\r\n";
    }
    return text;
}

void BM_ReadProductFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("produto.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(productFile()) < 0)
        state.SkipWithError("cannot write the product file");
    file.close();
    for (auto _ : state) {
        kv::ProductValues product;
        kv::readProductFile(path, product);
        benchmark::DoNotOptimize(product.adicionais.size());
    }
    state.SetItemsProcessed(state.iterations() * Keys);
}
BENCHMARK(BM_ReadProductFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
