#pragma once

#include "platform/Component.h"
#include "platform/Controls.h"
#include "platform/FormStorage.h"

namespace kv {

// The printer types the configuration dialog offers.
inline const QString WindowsPrinterType = QStringLiteral("Impressora Padrão Windows");
inline const QString TagTemplateType = QStringLiteral("Modelo de TAG");

// The configuration dialog: printer type, printer, port and tag template. It has no OK or
// Cancel button: changes act at once, and its settings are saved whenever it is closed.
class TConfs : public TForm {
    Q_OBJECT
public:
    explicit TConfs(QWidget *parent = nullptr);

    void FormCreate();
    void CbTipoImpressoraChange();

    TComboBox *CbTipoImpressora;
    TComboBox *SetPrinter;
    TComboBox *CbPorta;
    TFilenameEdit *EModDoc;
    TSpeedButton *SpeedButton1;
    TFormStorage *Conf;

protected:
    void hideEvent(QHideEvent *event) override;
};

} // namespace kv
