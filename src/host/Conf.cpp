#include "host/Conf.h"

#include "host/Main.h"
#include "platform/Messages.h"
#include "shared/KvRoutines.h"

#include <QPrinterInfo>

namespace kv {

QPointer<TConfs> Confs;

TConfs::TConfs(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("Confs"));
    setWindowTitle(QStringLiteral("Configurações"));
    setFixedSize(494, 127);

    QFont bold = font();
    bold.setBold(true);
    const char *const captions[] = {"Tipo Impressora", "Impressora Padrão", "Porta Comunicação",
                                    "Modelo de Documento"};
    for (int i = 0; i < 4; ++i) {
        auto *label = create<TLabel>(QStringLiteral("Label") + QString::number(i + 1));
        label->setText(QString::fromUtf8(captions[i]));
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setBounds(label, 4, 8 + 24 * i, 128, 21);
    }

    CbTipoImpressora = create<TComboBox>(QStringLiteral("CbTipoImpressora"));
    setBounds(CbTipoImpressora, 136, 8, 273, 21);
    CbTipoImpressora->setItems({WindowsPrinterType, QStringLiteral("Impressora Rabbit 214"),
                                QStringLiteral("Zebra"), TagTemplateType});
    CbTipoImpressora->setText(WindowsPrinterType);
    CbTipoImpressora->setCursor(Qt::PointingHandCursor);

    SetPrinter = create<TComboBox>(QStringLiteral("SetPrinter"));
    setBounds(SetPrinter, 136, 32, 273, 21);
    SetPrinter->setItems(QPrinterInfo::availablePrinterNames());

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
    setBounds(SpeedButton1, 416, 80, 65, 22);

    Conf = create<TFormStorage>(QStringLiteral("Conf"));
    Conf->setActive(false);
    Conf->setStoredProps({QStringLiteral("CbPorta.Text"), QStringLiteral("CbTipoImpressora.Text"),
                          QStringLiteral("SetPrinter.Text"), QStringLiteral("EModDoc.FileName")});

    setTabOrder(CbTipoImpressora, SetPrinter);
    setTabOrder(SetPrinter, CbPorta);
    setTabOrder(CbPorta, EModDoc);

    LoadedAll();
    connect(CbTipoImpressora, &TComboBox::editTextChanged, this,
            [this] { runGuarded([this] { CbTipoImpressoraChange(); }); });
    FormCreate();

    // Created visible and closed at once by the label dialog: shown off screen so that the
    // show and close still take effect on the stored settings.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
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
    Conf->setIniFileName(MainBarcode->Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini"));
    Conf->RestoreFormPlacement();
    Conf->setActive(true);
    CbTipoImpressoraChange();
}

void TConfs::CbTipoImpressoraChange()
{
    const QString type = CbTipoImpressora->Text();
    if (type == WindowsPrinterType) {
        KvDisable({SetPrinter}, true);
        KvDisable({CbPorta, EModDoc}, false);
    } else if (type == TagTemplateType) {
        KvDisable({CbPorta, EModDoc}, true);
        KvDisable({SetPrinter}, false);
    } else {
        KvDisable({CbPorta}, true);
        KvDisable({SetPrinter, EModDoc}, false);
    }
}

} // namespace kv
