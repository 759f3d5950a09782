// Encoding and painting speed of the barcode engine, beside libzint encoding and rasterising the
// same symbols in the same run. The allocation counter shows that an encoding allocates nothing
// beyond its result. At the end the ratios to libzint are printed.
#include "barcode/Barcode.h"
#include "barcode/BarcodeEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <zint.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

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

constexpr const char *Ean13Text = "5901234123457";
constexpr const char *Code128Text = "Code 128 ABC";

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
    encode(state, kv::bc::bcCodeEAN13, Ean13Text);
}
BENCHMARK(BM_EncodeEan13);

void BM_EncodeCode128B(benchmark::State &state)
{
    encode(state, kv::bc::bcCode128B, Code128Text);
}
BENCHMARK(BM_EncodeCode128B);

// Module 2, height 90, no text: the label dialog's kind of symbol. The painter stays open, as
// the label dialog keeps one on its bitmap for all its lines; every element is painted, so the
// image needs no clearing between paintings.
void BM_PaintEan13(benchmark::State &state, double angle)
{
    kv::TBarcode bar;
    bar.setText(QString::fromLatin1(Ean13Text));
    bar.setModul(2);
    bar.setHeight(90);
    bar.setAngle(angle);
    bar.setLeft(angle == 0 ? 50 : 150);
    bar.setTop(angle == 0 ? 5 : 195);
    bar.setShowText(kv::TBarcode::bcoNone);
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (auto _ : state) {
        bar.PaintTo(painter);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PaintEan13, upright, 0.0);
BENCHMARK_CAPTURE(BM_PaintEan13, turned, 30.0);

// libzint's symbols, as close to the engine's as its settings go: no quiet zone, no text, two
// pixels a module, EAN-13 90 pixels high.
struct ZintSymbol {
    explicit ZintSymbol(int symbology)
    {
        symbol->symbology = symbology;
        symbol->show_hrt = 0;
        symbol->scale = 1.0f; // two pixels a module in the bitmap
        symbol->height = 45.0f;
    }
    ~ZintSymbol() { ZBarcode_Delete(symbol); }
    ZintSymbol(const ZintSymbol &) = delete;
    ZintSymbol &operator=(const ZintSymbol &) = delete;

    zint_symbol *symbol = ZBarcode_Create();
};

void zintEncode(benchmark::State &state, int symbology, const char *text, bool buffer)
{
    ZintSymbol zint(symbology);
    const auto *data = reinterpret_cast<const unsigned char *>(text);
    const int length = static_cast<int>(std::strlen(text));
    for (auto _ : state) {
        ZBarcode_Clear(zint.symbol);
        const int error = buffer ? ZBarcode_Encode_and_Buffer(zint.symbol, data, length, 0)
                                 : ZBarcode_Encode(zint.symbol, data, length);
        if (error >= ZINT_ERROR) {
            state.SkipWithError(zint.symbol->errtxt);
            break;
        }
        benchmark::DoNotOptimize(zint.symbol->bitmap);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ZintEncodeEan13(benchmark::State &state)
{
    zintEncode(state, BARCODE_EANX, Ean13Text, false);
}
BENCHMARK(BM_ZintEncodeEan13);

void BM_ZintEncodeCode128(benchmark::State &state)
{
    zintEncode(state, BARCODE_CODE128, Code128Text, false);
}
BENCHMARK(BM_ZintEncodeCode128);

void BM_ZintBufferEan13(benchmark::State &state)
{
    zintEncode(state, BARCODE_EANX, Ean13Text, true);
}
BENCHMARK(BM_ZintBufferEan13);

// Keeps each benchmark's time per iteration (the median when there are repetitions) and prints
// the ratios to libzint after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                // A median replaces single repetitions' times.
                if (median || !medians_.count(run.run_name.str()))
                    times_[run.run_name.str()] = run.GetAdjustedRealTime();
                if (median)
                    medians_[run.run_name.str()] = true;
            }
        }
    }

    void printRatios() const
    {
        const auto ratio = [this](const char *label, const char *ours, const char *zint, bool oursSlower) {
            const auto a = times_.find(ours);
            const auto b = times_.find(zint);
            if (a == times_.end() || b == times_.end())
                return;
            const double r = oursSlower ? a->second / b->second : b->second / a->second;
            std::printf("%-45s %6.2f\n", label, r);
        };
        std::printf("\nRatios to libzint (same run):\n");
        ratio("paint EAN-13 / zint buffer EAN-13 (<= 3)", "BM_PaintEan13/upright", "BM_ZintBufferEan13",
              true);
        ratio("zint encode EAN-13 / encode EAN-13 (>= 3)", "BM_EncodeEan13", "BM_ZintEncodeEan13", false);
        ratio("zint encode Code 128 / encode Code 128 (>= 3)", "BM_EncodeCode128B", "BM_ZintEncodeCode128",
              false);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
