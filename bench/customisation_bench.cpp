// Restoring a customisation file onto a fresh form: panels, each holding an edit and a label,
// and data sources, so that parents are found and created as users' files make them. Saving
// such a form writes the same file again.
#include "customisation/KvClassKeys.h"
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

// Section names are short, so that 2000 of them fit the 16384 characters in which the
// names of a file's sections are read.
QByteArray customisationFile(int sections)
{
    // Sections come in groups of four: panel, edit, label, data source. For i=5 the section is
    // [E5] with Parent=P4, for i=6 it is [L6] with Parent=P4, and [D7] follows.
    QByteArray text;
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray place = QByteArray::number(i);
        // i-1 for an edit and i-2 for a label always land on index i%4==0, so each child names the
        // panel written just before it, even when sections is not a multiple of four.
        switch (i % 4) {
        case 0:
            // A panel's Top and TabOrder are its index, so every panel gets its own place.
            text += "[P" + n + "]\r\nTop=" + place + "\r\nLeft=8\r\nParent=Form1\r\nVisible=1\r\nEnabled=1\r\n"
                    "ClassName=TPanel\r\nTabStop=0\r\nTabOrder=" + place + "\r\nWidth=185\r\nHeight=41\r\nAlign=0\r\n"
                    "Caption=Painel " + n + "\r\n\r\n";
            break;
        case 1:
            text += "[E" + n + "]\r\nTop=10\r\nLeft=16\r\nParent=P" + QByteArray::number(i - 1) +
                    "\r\nVisible=1\r\nEnabled=1\r\nClassName=TEdit\r\nTabStop=1\r\nTabOrder=0\r\nWidth=121\r\n"
                    "Height=21\r\nAlign=0\r\nText=Texto " + n + "\r\n\r\n";
            break;
        case 2:
            text += "[L" + n + "]\r\nTop=2\r\nLeft=2\r\nParent=P" + QByteArray::number(i - 2) +
                    "\r\nVisible=1\r\nEnabled=1\r\nClassName=TLabel\r\nAlign=0\r\nCaption=Rótulo " + n +
                    "\r\nFontName=DejaVu Sans\r\nFontSize=8\r\nFontColor=0\r\n\r\n";
            break;
        default:
            // A data source has an empty DataSet and no Parent line.
            text += "[D" + n + "]\r\nDataSet=\r\nName=D" + n + "\r\nClassName=TDataSource\r\n\r\n";
        }
    }
    return text;
}

// A temporary windows folder, with configuration files that lead the path manager to a company
// folder and a data folder. holder owns the path manager.
struct Family {
    QTemporaryDir windows;
    std::unique_ptr<kv::TForm> holder;
    kv::TKvPathManager *pathManager = nullptr;

    Family()
    {
        // KV_WINDIR is set before the path manager is created, so that it reads the temporary
        // folder.
        qputenv("KV_WINDIR", windows.path().toUtf8());
        const QByteArray dir = windows.path().toUtf8();
        // Kv_Tovo.CFG names the company folder, and that folder's Emp.Inf names the data folder.
        write(windows.path() + QStringLiteral("/Kv_Tovo.CFG"), "[EmpDir]\nEmpDir=" + dir + "/Empresa\n");
        write(windows.path() + QStringLiteral("/Empresa/Emp.Inf"), "[Loja]\nDataDir=" + dir + "/Dados\n");
        holder = std::make_unique<kv::TForm>();
        pathManager = holder->create<kv::TKvPathManager>(QStringLiteral("Dir"));
        pathManager->setVerificarVersao(false);
        pathManager->setApName(QStringLiteral("Kv_Tovo"));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        // Creates the parent folder first. For ".../Empresa/Emp.Inf", section(u'/', 0, -2) gives
        // ".../Empresa". A file that will not open is skipped without error.
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
};

void BM_RestoreForm(benchmark::State &state)
{
    // Created once per benchmark function. BM_SaveForm has its own Family with a separate folder.
    static Family family;
    const int sections = static_cast<int>(state.range(0));
    bool written = false;
    for (auto _ : state) {
        // Building the form and writing the file stay out of the timing; only RestoreForm is
        // measured.
        state.PauseTiming();
        auto form = std::make_unique<kv::TForm>();
        form->setObjectName(QStringLiteral("Form1"));
        auto *designer = form->create<kv::TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        designer->SetKvPathManager(family.pathManager);
        // The file is written on the first iteration of each call and reused after that.
        if (!written) {
            Family::write(designer->FormFileName(), customisationFile(sections));
            written = true;
        }
        state.ResumeTiming();
        designer->RestoreForm();
        state.PauseTiming();
        // The designer is one component and each section adds one, so 100 sections give 101.
        const bool complete = form->ComponentCount() == sections + 1;
        form.reset();
        if (!complete) {
            state.SkipWithError("the restore did not create every section's component");
            break;
        }
        state.ResumeTiming();
    }
    state.SetComplexityN(sections);
}
// Runs with 100, 500 and 2000 sections and fits the times to linear growth in the section count.
BENCHMARK(BM_RestoreForm)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SaveForm(benchmark::State &state)
{
    static Family family;
    const int sections = static_cast<int>(state.range(0));
    auto form = std::make_unique<kv::TForm>();
    form->setObjectName(QStringLiteral("Form1"));
    auto *designer = form->create<kv::TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    designer->SetKvPathManager(family.pathManager);
    // The file is restored once outside the loop; only the saving is timed.
    const QByteArray original = customisationFile(sections);
    Family::write(designer->FormFileName(), original);
    designer->RestoreForm();
    QStringList names;
    // Every component but the designer is saved.
    for (const QObject *component : form->Components())
        if (component != designer)
            names.append(component->objectName());
    const QString saved = designer->FormFileName() + QStringLiteral(".saved");
    for (auto _ : state)
        kv::SaveCustomisation(*designer, names, saved);
    QFile file(saved);
    // A rough completeness check: the number of names must match, and the saved file must be at
    // least half the size of the original.
    if (names.size() != sections || !file.open(QIODevice::ReadOnly) || file.size() < original.size() / 2)
        state.SkipWithError("the save did not write every component");
    state.SetComplexityN(sections);
}
BENCHMARK(BM_SaveForm)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is chosen before QApplication is created, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::setMessageSink(std::make_shared<kv::StderrMessageSink>());
    kv::EnsureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
