#include "host/Conf.h"

#include "host/Main.h"
#include "platform/devices/ComPort.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>

namespace kv {

QPointer<TConfs> Confs;

namespace {

// A handler bound to a user action runs through the guard of every user action.
auto guarded(std::function<void()> handler)
{
    return [handler = std::move(handler)] { runGuarded(handler); };
}

} // namespace

TConfs::TConfs(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Confs"));
    setWindowTitle(QStringLiteral("Configurações"));
    // Single fixed border, system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(494, 127);

    createControls();
    LoadedAll();
    bindHandlers();
    // An error while the form is created is shown, and the form is still made.
    runGuarded([this] { FormCreate(); });

    // Created visible and closed at once by the label dialog: shown off screen so that the
    // show and close still take effect on the stored settings.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
}

void TConfs::createControls()
{
    QFont bold = font();
    bold.setPixelSize(11);
    bold.setBold(true);
    TLabel **labels[] = {&Label1, &Label2, &Label3, &Label4};
    const char *const captions[] = {"Tipo Impressora", "Impressora Padrão", "Porta Comunicação",
                                    "Modelo de Documento"};
    for (int i = 0; i < 4; ++i) {
        TLabel *label = create<TLabel>(QStringLiteral("Label") + QString::number(i + 1));
        label->setText(QString::fromUtf8(captions[i]));
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setBounds(label, 4, 8 + 24 * i, 128, 21);
        *labels[i] = label;
    }

    CbTipoImpressora = create<TComboBox>(QStringLiteral("CbTipoImpressora"));
    setBounds(CbTipoImpressora, 136, 8, 273, 21);
    CbTipoImpressora->setItems(
        {WindowsPrinterType, ThermalPrinterType, QStringLiteral("Zebra"), TagTemplateType});
    CbTipoImpressora->setText(WindowsPrinterType);
    CbTipoImpressora->setCursor(Qt::PointingHandCursor);

    SetPrinter = create<TKvSetDefaultPrinter>(QStringLiteral("SetPrinter"));
    setBounds(SetPrinter, 136, 32, 273, 21);

    CbPorta = create<TComboBox>(QStringLiteral("CbPorta"));
    setBounds(CbPorta, 136, 56, 273, 21);
    CbPorta->setItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("LPT1")});
    CbPorta->setText(QStringLiteral("COM1"));
    CbPorta->setCursor(Qt::PointingHandCursor);

    EModDoc = create<TFilenameEdit>(QStringLiteral("EModDoc"));
    setBounds(EModDoc, 136, 80, 273, 21);

    SpeedButton1 = create<TSpeedButton>(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Editar"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton1->setFocusPolicy(Qt::NoFocus); // a speed button takes no focus and has no tab stop
    setBounds(SpeedButton1, 416, 80, 65, 22);

    // The port's offsets take the free row below the specified four.
    Label5 = create<TLabel>(QStringLiteral("Label5"));
    Label5->setText(QStringLiteral("Deslocamento"));
    Label5->setFont(bold);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBounds(Label5, 4, 104, 128, 21);
    const auto offset = [this](const char *name, int left, const char *hint) {
        auto *spin = create<TRxSpinEdit>(QLatin1String(name));
        spin->setValueType(TRxSpinEdit::vtInteger);
        spin->setRange(-MaxPrinterOffset, MaxPrinterOffset);
        spin->setToolTip(QString::fromUtf8(hint));
        setBounds(spin, left, 104, 65, 21);
        return spin;
    };
    ERowOffset = offset("ERowOffset", 136, "Linhas, em centésimos de polegada: para cima");
    EColumnOffset = offset("EColumnOffset", 208, "Colunas, em centésimos de polegada: para a direita");

    Conf = create<TFormStorage>(QStringLiteral("Conf"));
    Conf->setActive(false);
    Conf->setStoredProps({QStringLiteral("CbPorta.Text"), QStringLiteral("CbTipoImpressora.Text"),
                          QStringLiteral("SetPrinter.Text"), QStringLiteral("EModDoc.FileName")});

    setTabOrder(CbTipoImpressora, SetPrinter);
    setTabOrder(SetPrinter, CbPorta);
    setTabOrder(CbPorta, EModDoc);
    setTabOrder(EModDoc, ERowOffset);
    setTabOrder(ERowOffset, EColumnOffset);
}

void TConfs::bindHandlers()
{
    // The type follows every change of its text, restored ones included: it only switches controls.
    connect(CbTipoImpressora, &TComboBox::editTextChanged, this,
            guarded([this] { CbTipoImpressoraChange(); }));
    // The port follows the user's choice only: restoring the settings must not open a port that
    // the restored type does not use (FormCreate applies the port once the type is known).
    connect(CbPorta, &TComboBox::activated, this, guarded([this] { CbPortaChange(); }));
    connect(CbPorta->lineEdit(), &QLineEdit::textEdited, this, guarded([this] { CbPortaChange(); }));
    SpeedButton1->OnClick = [this](QObject *) { SpeedButton1Click(); };
    // Any change of the port text, restored ones included, shows that port's offsets.
    connect(CbPorta, &TComboBox::editTextChanged, this, guarded([this] { ShowPortOffsets(); }));
    for (TRxSpinEdit *spin : {ERowOffset, EColumnOffset})
        connect(spin, &TRxSpinEdit::valueChanged, this, guarded([this] { OffsetChange(); }));
}

void TConfs::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Centred on the screen, wherever the label dialog that shows it stands.
    if (const QScreen *where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TConfs::hideEvent(QHideEvent *event)
{
    TForm::hideEvent(event);
    // After the first, off-screen close the dialog shows normally.
    setAttribute(Qt::WA_DontShowOnScreen, false);
}

void TConfs::FormCreate()
{
    Conf->setActive(false);
    if (MainBarcode)
        Conf->setIniFileName(MainBarcode->Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini"));
    Conf->RestoreFormPlacement();
    Conf->setActive(true);
    ShowPortOffsets();
    CbTipoImpressoraChange();
    if (SetPrinter->isEnabledTo(this))
        SetPrinter->SelectPrinter(nullptr);
    else
        CbPortaChange();
}

void TConfs::CbTipoImpressoraChange()
{
    const QString type = CbTipoImpressora->Text();
    if (type == WindowsPrinterType) {
        KvDisable({SetPrinter}, true);
        KvDisable({CbPorta, EModDoc, ERowOffset, EColumnOffset}, false);
    } else if (type == TagTemplateType) {
        // A template's positions are its own: the offsets move the thermal job only.
        KvDisable({CbPorta, EModDoc}, true);
        KvDisable({SetPrinter, ERowOffset, EColumnOffset}, false);
    } else {
        KvDisable({CbPorta, ERowOffset, EColumnOffset}, true);
        KvDisable({SetPrinter, EModDoc}, false);
    }
}

void TConfs::CbPortaChange()
{
    if (!CbPorta->isEnabledTo(this) || !MainBarcode)
        return;
    const QString text = CbPorta->Text();
    TComPort *com = MainBarcode->Com;
    // Only the serial ports go to the port component; the tag job copies to the others itself.
    com->setPortName(text == QLatin1String("COM1") || text == QLatin1String("COM2") ? text : QString());
    // A job that is saved instead of sent needs no open port.
    if (!com->PortName().isEmpty() && !MainBarcode->JobSink) {
        com->Close();
        com->Open();
    }
}

QString TConfs::settingsFile() const
{
    return MainBarcode ? MainBarcode->Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini") : QString();
}

void TConfs::ShowPortOffsets()
{
    const PrinterOffsets offsets =
        MainBarcode ? ReadPrinterOffsets(settingsFile(), CbPorta->Text()) : PrinterOffsets{};
    // Shown, not changed: nothing is written back.
    const QSignalBlocker rowBlocker(ERowOffset);
    const QSignalBlocker columnBlocker(EColumnOffset);
    ERowOffset->setValue(offsets.row);
    EColumnOffset->setValue(offsets.column);
}

void TConfs::OffsetChange()
{
    if (!MainBarcode || !MainBarcode->SaveSettings)
        return;
    WritePrinterOffsets(settingsFile(), CbPorta->Text(), {ERowOffset->AsInteger(), EColumnOffset->AsInteger()});
}

void TConfs::SpeedButton1Click()
{
    ShellOpenFile(EModDoc->text(), ShellOpen);
}

PrinterConfiguration PrinterConfigurationOf(const TConfs *confs)
{
    if (!confs)
        return {};
    const QString port = confs->CbPorta->Text();
    PrinterOffsets offsets;
    if (HasStorableOffsets(port))
        offsets = {confs->ERowOffset->AsInteger(), confs->EColumnOffset->AsInteger()};
    return {confs->CbTipoImpressora->Text(), port, confs->EModDoc->text(), offsets};
}

} // namespace kv
