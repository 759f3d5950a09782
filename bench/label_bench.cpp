// Composing the label preview runs on every keystroke of the font size, and with every restore of
// a stored description, however long; building the sheet on every print.
#include "host/Main.h"
#include "host/MainJobs.h"
#include "platform/core/Messages.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A 50 x 23 unit label with description, code, two additional lines and price.
void fillLabel(kv::TMainBarcode &d)
{
    d.ELargura->setValue(50);
    d.EAltura->setValue(23);
    d.EBarHeight->setValue(15);
    d.EModulo->setValue(1);
    d.EFontSize->setValue(7);
    d.CPadrao->setText(QStringLiteral("EAN 13"));
    d.eBarCode->setText(QStringLiteral("789123456789"));
    d.eGrade->setText(QStringLiteral("M"));
    d.EDescricao->setText(QStringLiteral("CAMISETA GOLA V ALGODAO"));
    d.EAdicionais->setLines({QStringLiteral("100% ALGODAO"), QStringLiteral("LAVAR A MAO")});
    d.EValor->setValue(59.9);
    for (kv::TCheckBox *box : {d.ChImpDescricao, d.ChImpCodigo, d.ChImpDadosAdicionais, d.ChImpValor})
        box->setChecked(true);
}

void BM_ComposeLabel(benchmark::State &state)
{
    kv::TMainBarcode d;
    fillLabel(d);
    for (auto _ : state)
        d.BMakeBarCodeClick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeLabel)->Unit(benchmark::kMillisecond);

// A description far wider than the label: its first line is cut back to fit, its second is
// drawn whole.
void BM_ComposeLongDescription(benchmark::State &state)
{
    kv::TMainBarcode d;
    fillLabel(d);
    QString description;
    while (description.size() < state.range(0))
        description += QStringLiteral("CAMISETA GOLA V ALGODAO ");
    description.truncate(state.range(0));
    d.EDescricao->setText(description);
    for (auto _ : state)
        d.BMakeBarCodeClick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeLongDescription)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildSheet(benchmark::State &state)
{
    kv::TMainBarcode d;
    fillLabel(d);
    d.EColunas->setValue(10);
    d.ELinhas->setValue(20);
    d.EBarWidth->setValue(52);
    d.EEntreColunas->setValue(2);
    d.EEntreLinhas->setValue(2);
    d.BMakeBarCodeClick();
    const kv::SheetValues values = kv::SheetValuesOf(d);
    for (auto _ : state) {
        QImage sheet = kv::BuildSheetImage(values);
        benchmark::DoNotOptimize(sheet);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings; // no settings file of the user's is read or written
    qputenv("KV_WINDIR", settings.path().toUtf8());
    QApplication app(argc, argv);
    // The dialog's path manager finds no company here and says so: in a box nobody would close.
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
