// Reads any bytes as a form's customisation file and restores it onto a scratch form: whatever
// the file holds, the restore ends (with an error at most) and leaves nothing behind but the
// form's own components.
#include "customisation/KvFormDesigner.h"
#include "host/LabelRun.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Messages of the restore are dropped: the fuzzer looks for crashes and hangs.
class SilentSink : public kv::MessageSink {
public:
    bool show(kv::MessageKind, const QString &) override { return false; }
    void beep(kv::BeepKind) override {}
};

struct Family {
    QTemporaryDir windows;
    std::unique_ptr<kv::TForm> holder;
    kv::TKvPathManager *pathManager = nullptr;

    Family()
    {
        qputenv("KV_WINDIR", windows.path().toUtf8());
        const QString dir = windows.path();
        write(dir + QStringLiteral("/Kv_Tovo.CFG"), "[EmpDir]\nEmpDir=" + dir.toUtf8() + "/Empresa\n");
        write(dir + QStringLiteral("/Empresa/Emp.Inf"), "[Loja]\nDataDir=" + dir.toUtf8() + "/Dados\n");
        QDir().mkpath(dir + QStringLiteral("/Dados/Forms"));
        kv::setMessageSink(std::make_shared<SilentSink>());
        kv::EnsureApplication();
        holder = std::make_unique<kv::TForm>();
        pathManager = holder->create<kv::TKvPathManager>(QStringLiteral("Dir"));
        pathManager->setVerificarVersao(false);
        pathManager->setApName(QStringLiteral("Kv_Tovo"));
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "customisation_fuzz: cannot write %s\n", qPrintable(path));
            std::abort();
        }
        f.write(bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Family family;
    kv::TForm form;
    form.setObjectName(QStringLiteral("Form1"));
    form.create<kv::TEdit>(QStringLiteral("Edit1"));
    form.create<kv::TPanel>(QStringLiteral("Panel1"));
    auto *designer = form.create<kv::TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    designer->SetKvPathManager(family.pathManager);
    Family::write(designer->FormFileName(), QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    try {
        designer->RestoreForm();
    } catch (const kv::Exception &) {
        // Unknown classes, wrong kinds, loops and database errors end the restore.
    }
    return 0;
}
