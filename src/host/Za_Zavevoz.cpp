#include "host/Za_Zavevoz.h"

#include "host/Conf.h"
#include "host/Main.h"
#include "platform/ClassRegistry.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/ParamBlock.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

namespace kv {

void EnsureApplication()
{
    static bool registered = false;
    if (!registered) {
        RegisterStandardControls();
        registered = true;
    }
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw Exception(
                QStringLiteral("the host's Qt application has no widgets: the label dialog needs a "
                               "QApplication"));
        return;
    }
    static int argc = 1;
    static char name[] = "Za_Zavevoz";
    static char *argv[] = {name, nullptr};
    // Kept for the life of the process: the host may call again.
    new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void ShowLabelDialog(const KvVariant *params)
{
    std::unique_ptr<TMainBarcode> dialog(new TMainBarcode());
    TMainBarcode &d = *dialog;
    d.Conf->setActive(false);
    d.Conf->setIniFileName(d.Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini"));
    d.Conf->RestoreFormPlacement();

    const std::vector<Variant> slot = readParamBlock(params, KV_PARAM_SLOTS);
    d.EDescricao->setText(slot[0].toText());
    d.eBarCode->setText(slot[1].toText());
    d.EAdicionais->setText(slot[2].toText());
    d.EValor->setValue(slot[3].toFloat());
    d.FGradeWidth = slot[4].toInt32();
    d.EGrupoMerc->setText(slot[5].toText());
    d.EFornecedor->setText(slot[6].toText());
    d.eDescricaoCor->setText(slot[7].toText());
    d.eGrade->setText(slot[8].toText());
    d.eRefA->setText(slot[9].toText());
    d.eCodCor->setText(slot[10].toText());
    d.FCodCorWidth = slot[11].toInt32();

    d.exec();
    dialog.reset();
    // The configuration dialog was only hidden, its settings saved; it goes with the call.
    delete Confs.data();
}

} // namespace kv

extern "C" void ShowKvBarcode(const KvVariant *params)
{
    // Nothing may leave a C entry point: every failure is reported to the operator here.
    try {
        kv::ParamBlockReference reference(params);
        kv::EnsureApplication();
        kv::runGuarded([params] { kv::ShowLabelDialog(params); });
    } catch (const std::exception &e) {
        // No message box can be shown without a widget application.
        std::fprintf(stderr, "Za_Zavevoz: %s\n", e.what());
    } catch (...) {
    }
}
