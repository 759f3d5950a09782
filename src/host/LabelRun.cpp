#include "host/LabelRun.h"

#include "customisation/KvClassKeys.h"
#include "host/Conf.h"
#include "host/LabelComposition.h"
#include "host/Main.h"
#include "host/PortDelivery.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/db/DataComponents.h"
#include "platform/core/Exceptions.h"
#include "platform/core/GuiPlatform.h"
#include "platform/core/IniFile.h"
#include "platform/core/Messages.h"
#include "platform/core/ParamBlock.h"
#include "platform/core/TextCodec.h"
#include "platform/core/Variant.h"
#include "shared/KvEntryControls.h"
#include "shared/KvSetDefaultPrinter.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kv {

void EnsureApplication()
{
    static bool registered = false;
    if (!registered) {
        RegisterCustomClasses();
        RegisterKvSetDefaultPrinter();
        registered = true;
    }
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw Exception(
                QStringLiteral("the host's Qt application has no widgets: the label dialog needs a "
                               "QApplication"));
        return;
    }
    // Qt would end the host's process when its platform cannot start.
    if (const QString problem = GuiPlatformUnavailable(); !problem.isEmpty())
        throw ENoDisplay(QStringLiteral("No display for the label dialog (%1)").arg(problem));
    static int argc = 1;
    static char name[] = "Za_Zavevoz";
    static char *argv[] = {name, nullptr};
    // Kept for the life of the process: the host may call again.
    new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

namespace {

// A currency edit holds no NaN or infinity: such a price does not convert.
double priceOf(const Variant &slot)
{
    const double price = slot.toFloat();
    if (!std::isfinite(price))
        throw EVariantTypeCastError(
            QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                .arg(Variant::typeName(slot.type()), Variant::typeName(VarType::Currency)));
    return price;
}

} // namespace

std::unique_ptr<TMainBarcode> CreateLabelDialog(const KvVariant *params)
{
    auto dialog = std::make_unique<TMainBarcode>();
    TMainBarcode &d = *dialog;
    d.Conf->setActive(false);
    d.Conf->setIniFileName(d.Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini"));
    d.Conf->RestoreFormPlacement();

    const std::vector<Variant> slot = readParamBlock(params, KV_PARAM_SLOTS);
    // A host's texts reach the settings file and the printer's command stream, where a control
    // character would start a section or a command of the text's choosing.
    auto text = [&slot](int i) { return withoutControlCharacters(slot[i].toText()); };
    d.EDescricao->setText(text(0));
    d.eBarCode->setText(text(1));
    d.EAdicionais->setText(withoutControlCharacters(slot[2].toText(), true));
    d.EValor->setValue(priceOf(slot[3]));
    d.FGradeWidth = slot[4].toInt32();
    d.EGrupoMerc->setText(text(5));
    d.EFornecedor->setText(text(6));
    d.eDescricaoCor->setText(text(7));
    d.eGrade->setText(text(8));
    d.eRefA->setText(text(9));
    d.eCodCor->setText(text(10));
    d.FCodCorWidth = slot[11].toInt32();
    return dialog;
}

LabelDialogEnd ShowLabelDialog(const KvVariant *params)
{
    std::unique_ptr<TMainBarcode> dialog = CreateLabelDialog(params);
    // The version gate of a path manager may have ended the application while the dialog was made.
    if (ApplicationTerminated())
        return LabelDialogEnd::Terminated;
    // Unattended use waits for no operator: once shown, the dialog closes as "Sair" closes it.
    if (!messageSink().attended())
        QTimer::singleShot(0, dialog.get(), [shown = dialog.get()] { shown->close(); });
    dialog->exec();
    const bool printed = dialog->Printed;
    // The configuration dialog was only hidden, its settings saved; it goes with the dialog.
    dialog.reset();
    // A host may end as soon as the call returns: a label still on its way to a network printer
    // gets there first.
    WaitForNetworkDeliveries(NetworkDeliveryWaitMs);
    return printed ? LabelDialogEnd::Printed : LabelDialogEnd::Closed;
}

namespace {

// Standard error, remembering whether an error was reported.
class BatchSink : public StderrMessageSink {
public:
    bool show(MessageKind kind, const QString &text) override
    {
        failed = failed || kind == MessageKind::Error;
        return StderrMessageSink::show(kind, text);
    }
    bool failed = false;
};

// The job of the configured label printer, built as "Imprimir" builds it into the dialog's job
// sink, and written to a file.
void saveLabelJob(TMainBarcode &d, const QByteArray &job, const QString &fileName)
{
    const QString type = PrinterConfigurationOf(Confs).printerType;
    if (type != ThermalPrinterType && type != TagTemplateType)
        throw Exception(QStringLiteral("The printer type \"%1\" builds no label-printer job to save: "
                                       "--save-job needs \"%2\" or \"%3\"")
                            .arg(type, ThermalPrinterType, TagTemplateType));
    if (type == ThermalPrinterType)
        d.PrintThermalJob();
    else
        d.PrintTagTemplate();
    WriteFileAtomically(fileName, job);
}

// The dialog's customisation file written anew by the writer, with exactly the components the
// file holds ticked, as "Salvar" of the component list writes it. Returns the path written.
QString saveCustomisation(TMainBarcode &d)
{
    TKvFormDesigner &designer = *d.KvFormDesigner1;
    const QString fileName = designer.FormFileName();
    if (fileName.isEmpty())
        throw Exception(QStringLiteral("The label dialog has no customisation file: its designer has no path manager"));
    // There is nothing to bring to the writer: an empty file would only stand where none was.
    if (!QFileInfo::exists(fileName))
        throw Exception(QStringLiteral("There is no customisation file to write again: %1").arg(fileName));
    const IniFile file(fileName);
    QStringList ticked;
    for (const QObject *component : d.Components())
        if (!component->objectName().isEmpty() && file.sectionExists(component->objectName()))
            ticked.append(component->objectName());
    SaveCustomisation(designer, ticked, fileName);
    return fileName;
}

class ScopedSink {
public:
    explicit ScopedSink(std::shared_ptr<MessageSink> sink) : previous_(setMessageSink(std::move(sink))) {}
    ~ScopedSink() { setMessageSink(previous_); }

private:
    std::shared_ptr<MessageSink> previous_;
};

} // namespace

QStringList ComponentListing(const TMainBarcode &dialog)
{
    QStringList lines{QStringLiteral("# form file: ") + dialog.KvFormDesigner1->FormFileName()};
    for (const QObject *component : dialog.Components()) {
        QStringList fields{component->objectName(), classNameOf(component)};
        if (component->isWidgetType()) {
            const auto *control = static_cast<const QWidget *>(component);
            const QWidget *parent = control->parentWidget();
            fields << (parent ? parent->objectName() : QString()) << QString::number(control->x())
                   << QString::number(control->y()) << QString::number(control->width())
                   << QString::number(control->height());
            const QMetaObject *meta = control->metaObject();
            const int source = meta->indexOfProperty("DataSource");
            const int field = meta->indexOfProperty("DataField");
            if (source >= 0 && field >= 0) {
                const QObject *dataSource = meta->property(source).read(control).value<QObject *>();
                fields << (dataSource ? dataSource->objectName() : QString())
                       << meta->property(field).read(control).toString();
            }
        } else {
            fields << QString() << QString() << QString() << QString() << QString();
        }
        for (QString &text : fields)
            text = escapeControlCharacters(text);
        lines.append(fields.join(u'\t'));
    }
    return lines;
}

bool RunLabelBatch(const KvVariant *params, const LabelBatch &batch)
{
    auto sink = std::make_shared<BatchSink>();
    ScopedSink scoped(sink);
    EnsureApplication();
    std::unique_ptr<TMainBarcode> dialog;
    if (!runGuarded([&] { dialog = CreateLabelDialog(params); }))
        return false;
    if (ApplicationTerminated())
        return false;
    TMainBarcode &d = *dialog;
    if (!batch.previewFile.isEmpty()) {
        runGuarded([&] {
            const QImage label = ComposeLabelImage(LabelSpecOf(d), *d.Bar);
            if (label.isNull())
                throw Exception(QStringLiteral("The label has no size: nothing to save in \"%1\"")
                                    .arg(batch.previewFile));
            WriteFileAtomically(batch.previewFile,
                                [&label](QIODevice &device) { return label.save(&device, "PNG"); });
        });
    }
    if (batch.dumpComponents || batch.saveComponents) {
        d.SaveSettings = false;
        d.setAttribute(Qt::WA_DontShowOnScreen, true);
        d.show();
        if (batch.dumpComponents)
            for (const QString &line : ComponentListing(d))
                std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        if (batch.saveComponents)
            runGuarded([&d] { std::fprintf(stdout, "%s\n", saveCustomisation(d).toUtf8().constData()); });
        std::fflush(stdout);
        // Hidden, not closed: closing would save the dialog's settings.
        d.hide();
    } else if (batch.print || !batch.jobFile.isEmpty()) {
        d.SkipPreview = true;
        d.WaitForDelivery = true;
        // A job to save goes to the sink from the start, so that showing the dialog opens no port.
        QByteArray job;
        if (!batch.jobFile.isEmpty())
            d.JobSink = [&job](const QByteArray &bytes) { job = bytes; };
        d.setAttribute(Qt::WA_DontShowOnScreen, true);
        d.show();
        if (batch.jobFile.isEmpty())
            runGuarded([&] { d.Button2Click(); });
        else
            runGuarded([&] { saveLabelJob(d, job, batch.jobFile); });
        d.close();
        d.JobSink = nullptr;
    } else {
        // As a normal close leaves the settings file.
        runGuarded([&] { d.FormClose(); });
    }
    dialog.reset();
    return !sink->failed;
}

} // namespace kv
