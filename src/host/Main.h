#pragma once

#include "barcode/Barcode.h"
#include "customisation/KvFormDesigner.h"
#include "host/LabelComposition.h"
#include "host/LabelSpec.h"
#include "platform/db/Bde.h"
#include "platform/devices/ComPort.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/FormStorage.h"
#include "shared/KvPathManager.h"
#include "shared/KvVersionLabel.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

class TConfs;

// The label dialog: the operator prepares the labels of one product. Its controls hold the
// label data, which the printing paths take as a LabelSpec (LabelSpecOf).
class TMainBarcode : public TForm {
    Q_OBJECT
public:
    explicit TMainBarcode(QWidget *parent = nullptr);
    ~TMainBarcode() override;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void ChTravMedClick();
    void ChIncluirTamanhoClick();
    void EFontSizeChange();
    void BMakeBarCodeClick();
    void Button2Click();
    void BConfigClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // "Visualizar": a picture of the job "Imprimir" would send to the label printer, not sent.
    void BVisualizarClick();
    // Enables "Visualizar" for the printer types whose job is a DPL text.
    void UpdatePreviewButton();
    // The colour lookup: the name of the colour in eCodCor when the colour tables list it for the
    // reference in eRefA, else an empty description (leaving the field also says so).
    void eCodCorChange();
    void eCodCorExit();

    // The code text that every printing path encodes or prints.
    QString BarcodeText() const;
    // Whether the label image no longer shows what the fields hold: never composed, or a field
    // that the composition reads changed since.
    bool LabelOutdated() const;

    // Printer jobs (MainJobs.cpp).
    // Repeats the label image in columns and rows on a sheet, saves it as the sheet file and
    // prints it through the report form: a preview for one copy, one job per copy otherwise.
    // Whether a job was sent (a preview closed without printing sends none).
    bool PrintSheet();
    // Batch use has no operator to close a preview: one copy then prints directly.
    bool SkipPreview = false;
    // Off, the dialog and the configuration dialog it makes leave the settings file as it was
    // (the batch listing of the components).
    bool SaveSettings = true;
    // The DPL stream of six labels for the thermal printer, written to Com in one write.
    void PrintThermalJob();
    // That stream, with the configured port's offsets, built and not sent.
    QByteArray ThermalJob() const;
    // The additional-data records of one label column, one per memo line, for the band whose
    // first line is at row Base / 10.
    QString AdditionalDataRecords(const QString &Column, int Base) const;
    // Fills the tag template of the configuration with the label data and sends it to its port.
    void PrintTagTemplate();
    // The filled template and where it goes, built and not sent: the dialog is left as it is.
    struct TagTemplateJob {
        QStringList lines;
        QString port;
        std::optional<QString> shortenedCode; // the code field once the job prints, when it changes
    };
    TagTemplateJob BuildTagTemplateJob() const;
    // Delivers a finished tag job: to Com for a port text beginning with "COM", else through
    // the job file in SystemDir to a device, a network printer or a print queue.
    void SendTagJob(const QStringList &Lines, const QString &Port);
    // Where finished printer jobs go instead of their port or device (batch use); unset, they
    // are sent. While it is set, the configuration opens no serial port: a saved job leaves the
    // printer's line alone.
    std::function<void(const QByteArray &job)> JobSink;
    // Batch use waits for the copy of a tag job, so that its failure is reported; the operator's
    // dialog goes on at once.
    bool WaitForDelivery = false;

    // Set once "Imprimir" has sent a job to its printer or port (a sheet's preview counts): the
    // export tells the host.
    bool Printed = false;

    // The last composed label image; null until the first composition.
    QImage FLabelBitmap;

    // Slots 4 and 11 of the parameter block.
    int FGradeWidth = 0;
    int FCodCorWidth = 0;

    // Controls, in creation order.
    TEdit *EDescricao;
    TEdit *eBarCode;
    TEdit *eRefA;
    TEdit *eDescricaoCor;
    TEdit *eCodCor;
    TEdit *eGrade;
    TCurrencyEdit *EValor;
    TRxSpinEdit *EColunas;
    TRxSpinEdit *ELinhas;
    TRxSpinEdit *EAltura;
    TRxSpinEdit *ELargura;
    TRxSpinEdit *EBarHeight;
    TRxSpinEdit *EBarWidth;
    TRxSpinEdit *EEntreLinhas;
    TRxSpinEdit *EEntreColunas;
    TRxSpinEdit *EMargemSuperior;
    TRxSpinEdit *EMargemInferior;
    TRxSpinEdit *EQtdCopias;
    TRxSpinEdit *EModulo;
    TRxSpinEdit *EFontSize;
    TComboBox *CPadrao;
    TEdit *EFornecedor;
    TEdit *EGrupoMerc;
    TCheckBox *ChTravMed;
    TCheckBox *ChImpDescricao;
    TCheckBox *ChImpCodigo;
    TCheckBox *ChImpDadosAdicionais;
    TGroupBox *GroupBox1;
    TMemo *EAdicionais;
    TFontComboBox *CbFont;
    TCheckBox *ChImpValor;
    TCheckBox *ChIncluirTamanho;
    TImage *Im;
    TBitBtn *BMakeBarCode;
    TBitBtn *BImp;
    TBitBtn *BConfig;
    TBitBtn *BVisualizar;
    TSpeedButton *SpeedButton2;
    TSpeedButton *SpeedButton1;
    TKvVersionLabel *KvVersionLabel1;

    // Non-visual components.
    TBarcode *Bar;
    TFormStorage *Conf;
    TKvPathManager *Dir;
    TKvFormDesigner *KvFormDesigner1;
    TComPort *Com;
    // The host's database (alias "Tovo" in the system folder) and its colour tables, opened at
    // their first use.
    TDatabase *Tovo;
    TTable *Cores;
    TTable *MercCores;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void bindHandlers();
    void LookUpColour(bool leaving);
    // The label of the last composition; none before the first.
    std::optional<LabelSpec> composedFrom_;
    // The configuration dialog of the last showing: hidden, never freed before this dialog.
    QPointer<TConfs> confs_;
    template <class T> T *addEntry(const QString &name, const QString &label, int left, int top, int width);
};

// The label the dialog's fields describe now: the one place that reads them for a label.
LabelSpec LabelSpecOf(const TMainBarcode &dialog);

// The properties the label dialog keeps in its settings section, in the order they are written.
QStringList MainBarcodeStoredProps();

// The label dialog while it exists, and the configuration dialog it created and owns.
extern QPointer<TMainBarcode> MainBarcode;
extern QPointer<TConfs> Confs;

} // namespace kv
