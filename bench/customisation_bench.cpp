// Restoring a customisation file onto a fresh form: panels, each holding an edit and a label,
// and data sources, so that parents are found and created as users' files make them.
#include "customisation/KvFormDesigner.h"
#include "host/LabelRun.h"
#include "platform/core/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray customisationFile(int sections)
{
    QByteArray text;
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 4) {
        case 0:
            text += "[Panel" + n + "]\r\nTop=" + n + "\r\nLeft=8\r\nParent=Form1\r\nVisible=1\r\nEnabled=1\r\n"
                    "ClassName=TPanel\r\nTabStop=0\r\nTabOrder=" + n + "\r\nWidth=185\r\nHeight=41\r\nAlign=0\r\n"
                    "Caption=Painel " + n + "\r\n\r\n";
            break;
        case 1:
            text += "[Edit" + n + "]\r\nTop=10\r\nLeft=16\r\nParent=Panel" + QByteArray::number(i - 1) +
                    "\r\nVisible=1\r\nEnabled=1\r\nClassName=TEdit\r\nTabStop=1\r\nTabOrder=0\r\nWidth=121\r\n"
                    "Height=21\r\nAlign=0\r\nText=Texto " + n + "\r\n\r\n";
            break;
        case 2:
            text += "[Label" + n + "]\r\nTop=2\r\nLeft=2\r\nParent=Panel" + QByteArray::number(i - 2) +
                    "\r\nVisible=1\r\nEnabled=1\r\nClassName=TLabel\r\nAlign=0\r\nCaption=Rótulo " + n +
                    "\r\nFontName=DejaVu Sans\r\nFontSize=8\r\nFontColor=0\r\n\r\n";
            break;
        default:
            text += "[DataSource" + n + "]\r\nDataSet=\r\nName=DataSource" + n + "\r\nClassName=TDataSource\r\n\r\n";
        }
    }
    return text;
}

struct Family {
    QTemporaryDir windows;
    std::unique_ptr<kv::TForm> holder;
    kv::TKvPathManager *pathManager = nullptr;

    Family()
    {
        qputenv("KV_WINDIR", windows.path().toUtf8());
        const QByteArray dir = windows.path().toUtf8();
        write(windows.path() + QStringLiteral("/Kv_Tovo.CFG"), "[EmpDir]\nEmpDir=" + dir + "/Empresa\n");
        write(windows.path() + QStringLiteral("/Empresa/Emp.Inf"), "[Loja]\nDataDir=" + dir + "/Dados\n");
        holder = std::make_unique<kv::TForm>();
        pathManager = holder->create<kv::TKvPathManager>(QStringLiteral("Dir"));
        pathManager->setVerificarVersao(false);
        pathManager->setApName(QStringLiteral("Kv_Tovo"));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
};

void BM_RestoreForm(benchmark::State &state)
{
    static Family family;
    const int sections = static_cast<int>(state.range(0));
    bool written = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<kv::TForm>();
        form->setObjectName(QStringLiteral("Form1"));
        auto *designer = form->create<kv::TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        designer->SetKvPathManager(family.pathManager);
        if (!written) {
            Family::write(designer->FormFileName(), customisationFile(sections));
            written = true;
        }
        state.ResumeTiming();
        designer->RestoreForm();
        state.PauseTiming();
        if (form->ComponentCount() != sections + 1)
            state.SkipWithError("the restore did not create every section's component");
        form.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(sections);
}
BENCHMARK(BM_RestoreForm)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    kv::EnsureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
