/*
 * Builds the barcode label dialog. The constructor creates the non-visual components, then lays
 * out the controls at fixed positions, then binds their handlers and restores the stored
 * placement. Font, font size and print check box changes recompose the preview through
 * BMakeBarCodeClick, which reads the controls into a LabelSpec with LabelSpecOf. Each showing
 * makes a new configuration dialog, and its printer type decides what "Imprimir" sends and whether
 * "Visualizar" is enabled. eCodCor looks its colour up in MercCores and Cores, and closing saves
 * the placement through the guard.
 */
#include "host/Main.h"

#include "host/Conf.h"
#include "host/DplPreview.h"
#include "host/PortDelivery.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QStyle>

namespace kv {

// Set at the end of a successful construction; as a QPointer it becomes null once that dialog is
// destroyed.
QPointer<TMainBarcode> MainBarcode;

namespace {

// The form's widths were laid out for captions of 11 pixels in a narrow face; a wider face cuts
// the check boxes' captions ("Imprimir Descriçã").
constexpr const char *FormFontFamily = "Nimbus Sans Narrow";
// A pixel size rather than a point size keeps the captions at the width the fixed layout expects.
constexpr int FormFontPixels = 11;

// Entry rows are placed 24 pixels apart, so 21 leaves 3 pixels between rows.
constexpr int EntryHeight = 21;
constexpr int CheckHeight = 17;
// Space between a caption's right edge and its control.
constexpr int LabelGap = 4;

// Each entry is "Component.Property"; MainBarcodeStoredProps hands the list to the form storage
// Conf in the constructor.
const char *const StoredPropertyNames[] = {
    "EDescricao.Text",        "EBarHeight.Value",      "EColunas.Value",
    "ELinhas.Value",          "eBarCode.Text",         "EBarWidth.Value",
    "EFontSize.Value",        "EEntreColunas.Value",   "EEntreLinhas.Value",
    "EMargemInferior.Value",  "EMargemSuperior.Value", "ChTravMed.Checked",
    "CPadrao.Text",           "EQtdCopias.Value",      "EModulo.Value",
    "CbFont.FontName",        "ChImpCodigo.Checked",   "ChImpDadosAdicionais.Checked",
    "ChImpDescricao.Checked", "ELargura.Value",        "EAltura.Value",
    "ChImpValor.Checked",     "eGrade.Text",           "ChIncluirTamanho.Checked",
};

// Lines of the token help of the tag templates, exactly as the operator sees them.
const char *const TokenHelpLines[] = {
    "BARCODESD              =Codigo de barras sem digito verificador",
    "BARCODECD              =Codigo de barras com digito ",
    "0DESCMERC              =PRIMEIRA LINHA PARA O CAMPO DA DESCRICAO",
    "1DESCMERC              =SEGUNDA LINHA PARA O CAMPO DA DESCRICAO ",
    "QTDCOPIAS              =QTD DE COPIAS ",
    "LIMITEDESCMERC         =LIMITE DE CARACTERES QUE DEVE SER RESPEITADO PARA AS LINHAS DO CAMPO DESCRICAO ",
    "VALORMERC              =VALOR DA MERCADORIA ",
    "0SDADOSADICIONAIS      =1 LINHA DOS DADOS ADICIONAIS ",
    "1SDADOSADICIONAIS      =2 LINHA DOS DADOS ADICIONAIS  ",
    "LIMITEDADOSADICIONAIS  =LIMITE DE ITENS POR LINHA EM DADOS ADICIONAIS ",
    "GRUPOMERC              =GRUPO DA MERCADORIA",
    "LIMITEFORNECEDOR       =LIMITE DE CARACTERES EM UMA LINHA DO CAMPO FORNECEDOR",
    "0FORNECEDOR            =FORNECEDOR 1 PARTE",
    "2FORNECEDOR            =FORNECEDOR 2 PARTE",
    "TAMANHO                =TAMANHO DA PECA",
    "REFA                   =REFERENCIA DO PRODUTO",
    "CODCOR                 =Codigo Cor",
    "GRADE                  =Grade",
    "DESCRICAOCOR           =Descrição Cor",
    "INTVALORMERC            =Valor da mercadoria inteiro",
};

// Every handler that a user action or a change starts runs through the guard.
template <class Handler> auto guarded(Handler handler)
{
    // Any signal arguments, such as toggled's bool or valueChanged's value, are dropped and the
    // handler runs inside runGuarded; connecting with this as context ends the connection when the
    // dialog is destroyed.
    return [handler](auto &&...) { runGuarded(handler); };
}

} // namespace

// Order matters: non-visual components first, then the controls, then LoadedAll, then handler
// binding, and FormCreate last.
TMainBarcode::TMainBarcode(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("MainBarcode"));
    setWindowTitle(QStringLiteral("Etiquetas de Código de Barras"));
    // Fixed, because every control is placed at absolute coordinates.
    setFixedSize(570, 552);
    QFont face(QString::fromLatin1(FormFontFamily));
    face.setPixelSize(FormFontPixels);
    setFont(face);
    // The form's own handlers are set before its components come up, so that a component may
    // take them over.
    OnShow = [this](QObject *) { FormShow(); };

    // Bar's settings here are only the start; ComposeLabelImage receives Bar alongside each
    // LabelSpec.
    Bar = create<TBarcode>(QStringLiteral("Bar"));
    Bar->setHeight(50);
    Bar->setText(QStringLiteral("71010182"));
    Bar->setTop(56);
    Bar->setLeft(88);
    Bar->setModul(2);
    Bar->setRatio(2.0);
    Bar->setTyp(TBarcode::bcCodeEAN13);
    Bar->setCheckSumMethod(TBarcode::csmNone);
    Bar->setBarWidth(0);
    Bar->setTextFont(QStringLiteral("Abadi MT Condensed Light"));
    Bar->setFontSize(0);
    // Dir's SystemDir() later gives the serial port's device lookup, the database's alias
    // directory and the settings file's folder.
    Dir = create<TKvPathManager>(QStringLiteral("Dir"));
    Dir->setVerificarVersao(false);
    Dir->setApName(QStringLiteral("Kv_Tovo"));
    KvFormDesigner1 = create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    KvFormDesigner1->setClearBeforeLoad(false);
    KvFormDesigner1->setShowNonVisual(false);
    KvFormDesigner1->SetKvPathManager(Dir);
    // Kept inactive until FormCreate has given it its settings file name.
    Conf = create<TFormStorage>(QStringLiteral("Conf"));
    Conf->setActive(false);
    Conf->setStoredProps(MainBarcodeStoredProps());
    Com = create<TComPort>(QStringLiteral("Com"));
    // COM1 and COM2 are the machine's first serial devices unless section Portas names others.
    Com->setDeviceResolver([this](const QString &name) { return SerialDevice(Dir->SystemDir(), name); });
    // The Cores and MercCores tables open through this database name.
    Tovo = create<TDatabase>(QStringLiteral("Tovo"));
    Tovo->setAliasName(QStringLiteral("Tovo"));
    Tovo->setDatabaseName(QStringLiteral("Tovo"));
    Tovo->setLoginPrompt(false);
    Tovo->setSessionName(QStringLiteral("Default"));
    Tovo->setAliasDir(Dir->SystemDir());
    // Indexed by codcor, the key LookUpColour locates in it.
    Cores = create<TTable>(QStringLiteral("Cores"));
    Cores->setDatabaseName(QStringLiteral("Tovo"));
    Cores->setTableName(QStringLiteral("Cores"));
    Cores->setIndexFieldNames(QStringLiteral("codcor"));
    // The two-field index matches the "RefA;CodCor" key that LookUpColour locates.
    MercCores = create<TTable>(QStringLiteral("MercCores"));
    MercCores->setDatabaseName(QStringLiteral("Tovo"));
    MercCores->setTableName(QStringLiteral("MercCores"));
    MercCores->setIndexFieldNames(QStringLiteral("RefA;CodCor"));

    // Handlers are bound after the controls exist and before FormCreate, so restoring values there
    // runs the change handlers.
    createControls();
    LoadedAll();
    bindHandlers();
    FormCreate();
    // Reached only when nothing above threw, so MainBarcode never points at a half-built dialog.
    MainBarcode = this;
}

// Runs before QWidget's destructor deletes the child controls, which is why the configuration
// dialog goes and eCodCor's exit handler is cleared here.
TMainBarcode::~TMainBarcode()
{
    // Its section is saved as it goes, while this dialog's path manager still stands.
    delete confs_.data();
    // The edit goes with the children, after this part of the form: it must not call back.
    eCodCor->OnExit = nullptr;
}

// Creates a control and its caption, which is named "Label" followed by ComponentCount() at that
// moment.
template <class T>
T *TMainBarcode::addEntry(const QString &name, const QString &label, int left, int top, int width)
{
    T *control = create<T>(name);
    setBounds(control, left, top, width, EntryHeight);
    auto *caption = create<TLabel>(QStringLiteral("Label") + QString::number(ComponentCount()));
    caption->setText(label);
    caption->adjustSize();
    // Right edge a few pixels before the control, on the control's row.
    setBounds(caption, left - LabelGap - caption->width(), top + 3, caption->width(), 13);
    return control;
}

// Entries form a column at left 216, one row every 24 pixels from the top; check boxes and buttons
// fill the left column at left 8.
void TMainBarcode::createControls()
{
    EDescricao = addEntry<TEdit>(QStringLiteral("EDescricao"), QStringLiteral("Descrição"), 216, 0, 345);
    EDescricao->setText(QStringLiteral("0123456789F01234567890F012345FIMTESTEPGREGR"));
    eBarCode = addEntry<TEdit>(QStringLiteral("eBarCode"), QStringLiteral("Codigo de barras"), 216, 24, 73);
    eRefA = addEntry<TEdit>(QStringLiteral("eRefA"), QStringLiteral("RefA"), 216, 48, 73);
    eDescricaoCor =
        addEntry<TEdit>(QStringLiteral("eDescricaoCor"), QStringLiteral("Descrição cor"), 216, 72, 73);
    eCodCor = addEntry<TEdit>(QStringLiteral("eCodCor"), QStringLiteral("Cor"), 216, 96, 73);
    eGrade = addEntry<TEdit>(QStringLiteral("eGrade"), QStringLiteral("Tamanho da Peça"), 216, 120, 73);
    // Starts disabled; ChIncluirTamanhoClick changes its state with the "Incluir Tamanho" check.
    eGrade->setEnabled(false);
    eGrade->setColor(parentColour(eGrade));
    EValor = addEntry<TCurrencyEdit>(QStringLiteral("EValor"), QStringLiteral("Valor"), 216, 144, 73);

    // The pointer to member lets one loop create all thirteen spin edits and store each in its own
    // field.
    struct Spin {
        TRxSpinEdit *TMainBarcode::*member;
        const char *name;
        const char *label;
        TRxSpinEdit::ValueTypeKind type;
    };
    const Spin spins[] = {
        {&TMainBarcode::EColunas, "EColunas", "Colunas", TRxSpinEdit::vtInteger},
        {&TMainBarcode::ELinhas, "ELinhas", "Linhas", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EAltura, "EAltura", "Altura", TRxSpinEdit::vtFloat},
        {&TMainBarcode::ELargura, "ELargura", "Largura", TRxSpinEdit::vtFloat},
        {&TMainBarcode::EBarHeight, "EBarHeight", "Altura Código", TRxSpinEdit::vtFloat},
        {&TMainBarcode::EBarWidth, "EBarWidth", "Largura Codigo", TRxSpinEdit::vtFloat},
        {&TMainBarcode::EEntreLinhas, "EEntreLinhas", "Entre Linhas", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EEntreColunas, "EEntreColunas", "Entre Colunas", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EMargemSuperior, "EMargemSuperior", "Margem Superior", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EMargemInferior, "EMargemInferior", "Margem Inferior", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EQtdCopias, "EQtdCopias", "Qtd Copias", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EModulo, "EModulo", "Distancia Entre Barras", TRxSpinEdit::vtInteger},
        {&TMainBarcode::EFontSize, "EFontSize", "Tamanho da Fonte", TRxSpinEdit::vtInteger},
    };
    // Thirteen spins from 168 in steps of 24 put the last, EFontSize, at 456 and leave 480 for
    // CPadrao.
    int top = 168;
    for (const Spin &s : spins) {
        TRxSpinEdit *spin =
            addEntry<TRxSpinEdit>(QLatin1String(s.name), QString::fromUtf8(s.label), 216, top, 73);
        spin->setValueType(s.type);
        this->*s.member = spin;
        top += 24;
    }

    CPadrao = addEntry<TComboBox>(QStringLiteral("CPadrao"), QStringLiteral("Padrão"), 216, 480, 73);
    QStringList standards;
    // Items come from LabelStandards in table order, so LabelStandardOf finds a row for each item.
    for (const LabelStandardRow &row : LabelStandards)
        standards.append(row.text);
    CPadrao->setItems(standards);
    // Empty at first, so the standard is None until an item is chosen or restored.
    CPadrao->setText(QString());
    EFornecedor = addEntry<TEdit>(QStringLiteral("EFornecedor"), QStringLiteral("Fornecedor"), 216, 504, 233);
    // Shares CPadrao's row, to its right.
    EGrupoMerc = addEntry<TEdit>(QStringLiteral("EGrupoMerc"), QStringLiteral("Grupo"), 328, 480, 233);

    auto check = [this](const char *name, const char *caption, int top, int width) {
        auto *box = create<TCheckBox>(QLatin1String(name));
        box->setText(QString::fromUtf8(caption));
        setBounds(box, 8, top, width, CheckHeight);
        return box;
    };
    ChTravMed = check("ChTravMed", "Travar Medidas", 328, 97);
    ChImpDescricao = check("ChImpDescricao", "Imprimir Descrição", 344, 105);
    ChImpCodigo = check("ChImpCodigo", "Imprimir Codigo", 360, 97);
    ChImpDadosAdicionais = check("ChImpDadosAdicionais", "Imprimir Dados Adicionais", 376, 145);

    GroupBox1 = create<TGroupBox>(QStringLiteral("GroupBox1"));
    GroupBox1->setTitle(QStringLiteral("Dados Adicionais"));
    setBounds(GroupBox1, 296, 336, 265, 105);
    EAdicionais = create<TMemo>(QStringLiteral("EAdicionais"), GroupBox1);
    // Fills the group box below its caption.
    setBounds(EAdicionais, 2, 15, 261, 88);
    EAdicionais->setLines({QStringLiteral("TAMANHO")});

    // On EFontSize's row, to the right of it.
    CbFont = addEntry<TFontComboBox>(QStringLiteral("CbFont"), QStringLiteral("Fonte"), 328, 456, 217);
    ChImpValor = check("ChImpValor", "Imprimir Valor", 392, 89);
    ChIncluirTamanho = check("ChIncluirTamanho", "Incluir Tamanho", 408, 137);

    Im = create<TImage>(QStringLiteral("Im"));
    // BMakeBarCodeClick resizes it to the composed label's size.
    setBounds(Im, 296, 24, 20, 20);

    // Each big button is 73 by 65 pixels at left 8, with an icon from the current style.
    auto button = [this](auto *b, const char *caption, int top, QStyle::StandardPixmap picture) {
        b->setText(QString::fromUtf8(caption));
        b->setIcon(style()->standardIcon(picture));
        setBounds(b, 8, top, 73, 65);
        return b;
    };
    BMakeBarCode =
        button(create<TBitBtn>(QStringLiteral("BMakeBarCode")), "Gerar", 40, QStyle::SP_BrowserReload);
    BImp = button(create<TBitBtn>(QStringLiteral("BImp")), "Imprimir", 104, QStyle::SP_DialogSaveButton);
    BConfig = button(create<TBitBtn>(QStringLiteral("BConfig")), "Configurar", 168,
                     QStyle::SP_FileDialogDetailedView);
    SpeedButton2 = button(create<TSpeedButton>(QStringLiteral("SpeedButton2")), "Sair", 232,
                          QStyle::SP_DialogCloseButton);
    SpeedButton1 = create<TSpeedButton>(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Ajuda"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setBounds(SpeedButton1, 8, 296, 73, 25);
    // The casts give the initializer list one element type.
    for (QToolButton *speed :
         {static_cast<QToolButton *>(SpeedButton1), static_cast<QToolButton *>(SpeedButton2)})
        speed->setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus

    KvVersionLabel1 = create<TKvVersionLabel>(QStringLiteral("KvVersionLabel1"));
    KvVersionLabel1->move(8, 528);

    // Made last, so that the specified components keep their order; below the check boxes,
    // where the left column is free, so that the specified layout stays as it is.
    BVisualizar = create<TBitBtn>(QStringLiteral("BVisualizar"));
    BVisualizar->setText(QStringLiteral("Visualizar"));
    BVisualizar->setToolTip(QStringLiteral("Mostra o trabalho que \"Imprimir\" envia à impressora de etiquetas"));
    // Just below the last check box, which ends at 408 + 17 = 425.
    setBounds(BVisualizar, 8, 440, 73, 25);
    // Enabled by UpdatePreviewButton once the configuration dialog exists.
    BVisualizar->setEnabled(false);

    // Tab order as the table gives it; the memo takes the group box's place.
    const QList<QWidget *> tabOrder = {
        EDescricao,       eBarCode,        eRefA,
        eDescricaoCor,    eCodCor,         eGrade,
        EValor,           EColunas,        ELinhas,
        EAltura,          ELargura,        EBarHeight,
        EBarWidth,        EEntreLinhas,    EEntreColunas,
        EMargemSuperior,  EMargemInferior, EQtdCopias,
        EModulo,          EFontSize,       CPadrao,
        EFornecedor,      EGrupoMerc,      ChTravMed,
        ChImpDescricao,   ChImpCodigo,     ChImpDadosAdicionais,
        EAdicionais,      CbFont,          ChImpValor,
        ChIncluirTamanho, BMakeBarCode,    BImp,
        BConfig,          BVisualizar,
    };
    // Chains each widget to the next: 35 widgets, 34 setTabOrder calls; the speed buttons and the
    // version label stay out.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TMainBarcode::bindHandlers()
{
    // Change handlers follow programmatic changes too: restoring settings relies on it.
    connect(EFontSize, &TRxSpinEdit::valueChanged, this, guarded([this] { BMakeBarCodeClick(); }));
    connect(CbFont, &TFontComboBox::fontNameChanged, this, guarded([this] { BMakeBarCodeClick(); }));
    // The four print check boxes recompose the label whenever they toggle.
    for (TCheckBox *box : {ChImpDescricao, ChImpCodigo, ChImpDadosAdicionais, ChImpValor})
        connect(box, &QCheckBox::toggled, this, guarded([this] { BMakeBarCodeClick(); }));
    connect(ChTravMed, &QCheckBox::toggled, this, guarded([this] { ChTravMedClick(); }));
    connect(ChIncluirTamanho, &QCheckBox::toggled, this, guarded([this] { ChIncluirTamanhoClick(); }));
    // The controls' own handlers run through the guard; a plug-in may take them over.
    BMakeBarCode->OnClick = [this](QObject *) { BMakeBarCodeClick(); };
    BImp->OnClick = [this](QObject *) { Button2Click(); };
    BConfig->OnClick = [this](QObject *) { BConfigClick(); };
    BVisualizar->OnClick = [this](QObject *) { BVisualizarClick(); };
    SpeedButton1->OnClick = [this](QObject *) { SpeedButton1Click(); };
    SpeedButton2->OnClick = [this](QObject *) { SpeedButton2Click(); };
    // Typing looks the colour up silently, while leaving the field reports a colour missing for
    // the reference.
    eCodCor->OnChange = [this](QObject *) { eCodCorChange(); };
    eCodCor->OnExit = [this](QObject *) { eCodCorExit(); };
}

void TMainBarcode::FormCreate()
{
    Conf->setActive(false);
    // The settings file sits in the path manager's system directory.
    Conf->setIniFileName(Dir->SystemDir() + QLatin1String("/Za_Zavevoz.ini"));
    Conf->RestoreFormPlacement();
    // Im is set back to 20 by 20 after the restore, whatever size it had then.
    Im->resize(20, 20);
    // Called directly because toggled fires only on a change, and the restored state may equal the
    // initial one.
    ChTravMedClick();
}

void TMainBarcode::FormShow()
{
    // Each showing makes the configuration dialog anew; the one of an earlier showing goes.
    delete confs_.data();
    // The old dialog, if any, was deleted just above; Confs and confs_ now point at the same new
    // dialog.
    confs_ = new TConfs();
    Confs = confs_;
    // When SaveSettings is false, the configuration dialog's storage is deactivated.
    if (!SaveSettings)
        Confs->Conf->setActive(false);
    // Created but kept hidden; "Configurar" shows it modally.
    Confs->close();
    // "Visualizar" follows the printer type as the operator changes it.
    connect(confs_->CbTipoImpressora, &TComboBox::editTextChanged, this, [this] { UpdatePreviewButton(); });
    // Sets the button's state for the new dialog's printer type without waiting for an edit.
    UpdatePreviewButton();
}

void TMainBarcode::FormClose()
{
    // Null when the dialog was never shown.
    if (Confs)
        Confs->close();
    Conf->SaveFormPlacement();
    Com->Close();
}

void TMainBarcode::ChTravMedClick()
{
    // Fifteen controls, including CPadrao, EGrupoMerc and EFornecedor besides the measures, all
    // follow ChTravMed.
    const QList<QWidget *> measures = {EColunas,        ELinhas,       EBarHeight, EBarWidth,
                                       EEntreLinhas,    EEntreColunas, EFontSize,  EMargemInferior,
                                       EMargemSuperior, CPadrao,       EModulo,    EAltura,
                                       ELargura,        EGrupoMerc,    EFornecedor};
    // KvDisable is given the negation of ChTravMed's check, while ChIncluirTamanhoClick passes its
    // check as it is.
    KvDisable(measures, !ChTravMed->isChecked());
}

void TMainBarcode::ChIncluirTamanhoClick()
{
    KvDisable({eGrade}, ChIncluirTamanho->isChecked());
}

// Keeps the memo's face and changes only its point size.
void TMainBarcode::EFontSizeChange()
{
    QFont font = EAdicionais->font();
    font.setPointSize(EFontSize->AsInteger());
    EAdicionais->setFont(font);
}

QStringList MainBarcodeStoredProps()
{
    QStringList entries;
    for (const char *entry : StoredPropertyNames)
        entries.append(QLatin1String(entry));
    return entries;
}

// A snapshot of the controls; the two code widths come from FGradeWidth and FCodCorWidth, not from
// any control.
LabelSpec LabelSpecOf(const TMainBarcode &dialog)
{
    LabelSpec label;
    // ELargura, EAltura and EBarHeight are float spin edits read here through AsInteger.
    label.width = dialog.ELargura->AsInteger();
    label.height = dialog.EAltura->AsInteger();
    label.barHeight = dialog.EBarHeight->AsInteger();
    label.module = dialog.EModulo->AsInteger();
    label.fontSize = dialog.EFontSize->AsInteger();
    label.fontName = dialog.CbFont->FontName();
    label.printDescription = dialog.ChImpDescricao->isChecked();
    label.printCode = dialog.ChImpCodigo->isChecked();
    label.printAdditional = dialog.ChImpDadosAdicionais->isChecked();
    label.printPrice = dialog.ChImpValor->isChecked();
    label.description = dialog.EDescricao->text();
    label.standard = LabelStandardOf(dialog.CPadrao->Text());
    label.productCode = dialog.eBarCode->text();
    label.size = dialog.eGrade->text();
    label.colourCode = dialog.eCodCor->text();
    label.sizeWidth = dialog.FGradeWidth;
    label.colourCodeWidth = dialog.FCodCorWidth;
    label.additional = dialog.EAdicionais->Lines();
    label.priceText = dialog.EValor->text();
    label.price = dialog.EValor->Value();
    label.copies = dialog.EQtdCopias->AsInteger();
    label.reference = dialog.eRefA->text();
    label.colourDescription = dialog.eDescricaoCor->text();
    label.group = dialog.EGrupoMerc->text();
    label.supplier = dialog.EFornecedor->text();
    return label;
}

void TMainBarcode::BMakeBarCodeClick()
{
    // Read once, so the composition, the preview size and composedFrom_ all use the same values.
    const LabelSpec label = LabelSpecOf(*this);
    // A failed composition leaves the last label and its preview as they were.
    FLabelBitmap = ComposeLabelImage(label, *Bar);
    const int W = UnitsToPixels(label.width);
    const int H = UnitsToPixels(label.height);
    // The preview shows a copy of the label on white.
    QImage preview = FLabelBitmap.isNull() ? QImage() : QImage(W, H, QImage::Format_RGB32);
    if (!preview.isNull()) {
        preview.fill(Qt::white);
        // A label smaller than W by H leaves white on its right and bottom.
        QPainter(&preview).drawImage(0, 0, FLabelBitmap);
    }
    Im->resize(W, H);
    Im->setPicture(preview);
    // Kept so LabelOutdated can compare later edits with what was composed.
    composedFrom_ = label;
}

bool TMainBarcode::LabelOutdated() const
{
    // True before the first composition, or when the current values would not compose like the
    // recorded ones.
    return !composedFrom_ || !ComposesAlike(*composedFrom_, LabelSpecOf(*this));
}

void TMainBarcode::Button2Click()
{
    // No configuration dialog exists before the first showing, so nothing prints.
    if (!Confs)
        return;
    const QString type = PrinterConfigurationOf(Confs).printerType;
    // The thermal and tag paths report nothing, so only the sheet path can leave sent false.
    bool sent = true;
    if (type == WindowsPrinterType)
        sent = PrintSheet();
    else if (type == ThermalPrinterType)
        PrintThermalJob();
    else if (type == TagTemplateType)
        PrintTagTemplate();
    else
        return; // "Zebra" has no job of its own and prints nothing, as any unknown type.
    // Printed is only ever set here, never reset, so one sent job marks the whole session.
    if (sent)
        Printed = true;
}

void TMainBarcode::BConfigClick()
{
    // Modal; the printer type chosen there is read again by each print.
    if (Confs)
        Confs->exec();
}

void TMainBarcode::UpdatePreviewButton()
{
    const QString type = PrinterConfigurationOf(Confs).printerType;
    // Only these two types have a job that BVisualizarClick can build.
    BVisualizar->setEnabled(type == ThermalPrinterType || type == TagTemplateType);
}

void TMainBarcode::BVisualizarClick()
{
    // Builds the same bytes that "Imprimir" sends for that type, but shows them instead of sending
    // them.
    const QString type = PrinterConfigurationOf(Confs).printerType;
    QByteArray job;
    if (type == ThermalPrinterType)
        job = ThermalJob();
    else if (type == TagTemplateType)
        job = TagJobBytes(BuildTagTemplateJob().lines);
    else
        return;
    // Non-modal, parented to the dialog, and deleted when closed.
    auto *preview = new DplPreview(job, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
}

void TMainBarcode::SpeedButton1Click()
{
    // One MsgInfo call receives the heading, then "\r" and a token line for each entry.
    QList<Variant> values{
        QStringLiteral("Tokens a serem utilizados para impressão das modelos de etiqueta para")};
    for (const char *line : TokenHelpLines) {
        values.append(QStringLiteral("\r"));
        values.append(QString::fromUtf8(line));
    }
    MsgInfo(values);
}

void TMainBarcode::SpeedButton2Click()
{
    // Goes through closeEvent, and so through FormClose.
    close();
}

QString TMainBarcode::BarcodeText() const
{
    // Built from the current controls, not from the last composition.
    return kv::BarcodeText(LabelSpecOf(*this));
}

void TMainBarcode::eCodCorChange()
{
    LookUpColour(false);
}

void TMainBarcode::eCodCorExit()
{
    LookUpColour(true);
}

void TMainBarcode::LookUpColour(bool leaving)
{
    const QString colour = eCodCor->text();
    // Example: reference R1 with colour 05 present in MercCores and in Cores shows Cores' "cor"
    // field; absent from MercCores, the description is cleared.
    if (LocateKey(MercCores, QStringLiteral("RefA;CodCor"), {eRefA->text(), colour})) {
        // A colour listed for the reference but missing from Cores shows no name rather than
        // the name of the record Cores happened to stand on.
        const bool named = LocateKey(Cores, QStringLiteral("codcor"), {colour});
        eDescricaoCor->setText(named ? Cores->FieldByName(QStringLiteral("cor"))->AsString() : QString());
        return;
    }
    // Only leaving the field reports the miss; typing clears the description silently.
    if (leaving)
        MsgInfo({QStringLiteral("Cor não disponivel para ref"), eRefA->text()});
    eDescricaoCor->setText(QString());
}

void TMainBarcode::closeEvent(QCloseEvent *event)
{
    // A settings file that cannot be written is reported, and the dialog closes all the same:
    // the operator must always be able to leave.
    runGuarded([this] { FormClose(); });
    // Accepted even when FormClose threw inside the guard.
    event->accept();
}

} // namespace kv
