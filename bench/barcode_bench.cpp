// Encoding and painting speed of the barcode engine. The allocation counter shows that an
// encoding allocates nothing beyond its result.
#include "barcode/Barcode.h"
#include "barcode/BarcodeEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

void encode(benchmark::State &state, kv::bc::TBarcodeType typ, const char *text)
{
    kv::bc::BarcodeData data;
    data.typ = typ;
    data.checksum = false;
    kv::bc::Widths widths{};
    double ratio = 2.0;
    const long before = allocations.load();
    data.text = text;
    for (auto _ : state) {
        kv::bc::EncodeResult encoded = kv::bc::BuildCodes(data, 1, ratio, widths);
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["allocs/symbol"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeEan13(benchmark::State &state)
{
    encode(state, kv::bc::bcCodeEAN13, "5901234123457");
}
BENCHMARK(BM_EncodeEan13);

void BM_EncodeCode128B(benchmark::State &state)
{
    encode(state, kv::bc::bcCode128B, "Code 128 ABC");
}
BENCHMARK(BM_EncodeCode128B);

void BM_PaintEan13(benchmark::State &state)
{
    kv::TBarcode bar;
    bar.setText(QStringLiteral("5901234123457"));
    bar.setModul(2);
    bar.setHeight(90);
    bar.setLeft(50);
    bar.setTop(5);
    bar.setShowText(kv::TBarcode::bcoNone);
    QImage image(300, 120, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        bar.PaintTo(painter);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintEan13);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
