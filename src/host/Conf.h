#pragma once

#include "host/PrinterOffsets.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/FormStorage.h"
#include "shared/KvSetDefaultPrinter.h"

namespace kv {

// The printer types the configuration dialog offers.
inline const QString WindowsPrinterType = QStringLiteral("Impressora Padrão Windows");
inline const QString ThermalPrinterType = QStringLiteral("Impressora Rabbit 214");
inline const QString TagTemplateType = QStringLiteral("Modelo de TAG");

// The configuration dialog: printer type, printer, port and tag template. It has no OK or
// Cancel button: changes act at once, and its settings are saved whenever it is closed.
// Created visible and closed at once by the label dialog; made with no label dialog alive, it
// reads no settings and sets no port.
class TConfs : public TForm {
    Q_OBJECT
public:
    explicit TConfs(QWidget *parent = nullptr);

    // Handlers.
    void FormCreate();
    void CbTipoImpressoraChange();
    void CbPortaChange();
    void SpeedButton1Click();
    // The offsets of the port now named: shown when the port changes, stored when they change.
    void ShowPortOffsets();
    void OffsetChange();

    TLabel *Label1;
    TLabel *Label2;
    TLabel *Label3;
    TLabel *Label4;
    TComboBox *CbTipoImpressora;
    TKvSetDefaultPrinter *SetPrinter;
    TComboBox *CbPorta;
    TFilenameEdit *EModDoc;
    TSpeedButton *SpeedButton1;
    TLabel *Label5;
    TRxSpinEdit *ERowOffset;
    TRxSpinEdit *EColumnOffset;
    TFormStorage *Conf;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createControls();
    void bindHandlers();
    QString settingsFile() const;
};

// Where the configuration sends labels, as its dialog holds it now.
struct PrinterConfiguration {
    QString printerType;
    QString port; // a port, a device or a print queue
    QString templateFile; // the tag template
    PrinterOffsets offsets; // of the port
};
// Empty without a configuration dialog.
PrinterConfiguration PrinterConfigurationOf(const TConfs *confs);

} // namespace kv
