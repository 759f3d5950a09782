#pragma once

// The merchandise search: TTovoRotinas gathers the application's tables and the search's settings
// files; TKvGridProcMerc is a grid whose reference column, left with an unknown reference, opens
// the search window TProcMercGrids, whose double-click brings the chosen reference back.

#include "data/KvDbGrid.h"
#include "data/KvMenuLoadFile.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/FormStorage.h"
#include "platform/core/IniFile.h"
#include "platform/core/Menus.h"
#include "platform/db/Bde.h"
#include "platform/db/DataSet.h"
#include "platform/reports/Report.h"
#include "shared/KvPathManager.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

class TTovoRotinas : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TQuery *AuxQuery1 READ AuxQuery1 WRITE setAuxQuery1)
    Q_PROPERTY(kv::TQuery *AuxQuery READ AuxQuery WRITE setAuxQuery)
    Q_PROPERTY(kv::TQuery *AuxQueryTmp READ AuxQueryTmp WRITE setAuxQueryTmp)
    Q_PROPERTY(kv::TDataSet *DetCondPag READ DetCondPag WRITE setDetCondPag)
    Q_PROPERTY(kv::TDataSet *ConfDataSet READ ConfDataSet WRITE setConfDataSet)
    Q_PROPERTY(kv::TDataSet *UserDataSet READ UserDataSet WRITE setUserDataSet)
    Q_PROPERTY(kv::TDataSet *CondPagDataSet READ CondPagDataSet WRITE setCondPagDataSet)
    Q_PROPERTY(kv::TDataSet *FormPagDataSet READ FormPagDataSet WRITE setFormPagDataSet)
    Q_PROPERTY(kv::TDataSet *DetCondPagRepreDataSet READ DetCondPagRepreDataSet WRITE setDetCondPagRepreDataSet)
    Q_PROPERTY(kv::TTable *TipoReceitaTable READ TipoReceitaTable WRITE setTipoReceitaTable)
    Q_PROPERTY(kv::TTable *ClientesTable READ ClientesTable WRITE setClientesTable)
    Q_PROPERTY(kv::TTable *FornecedoresTable READ FornecedoresTable WRITE setFornecedoresTable)
    Q_PROPERTY(kv::TTable *MercadoriasTable READ MercadoriasTable WRITE setMercadoriasTable)
    Q_PROPERTY(kv::TTable *TipoDespesaTable READ TipoDespesaTable WRITE setTipoDespesaTable)
    Q_PROPERTY(kv::TTable *CondPagRepreTable READ CondPagRepreTable WRITE setCondPagRepreTable)
    Q_PROPERTY(kv::TTable *RepreTable READ RepreTable WRITE setRepreTable)
    Q_PROPERTY(kv::TTable *TransportadoraTable READ TransportadoraTable WRITE setTransportadoraTable)
    Q_PROPERTY(kv::TTable *EstoqueTable READ EstoqueTable WRITE setEstoqueTable)
    Q_PROPERTY(kv::TTable *CidadesTable READ CidadesTable WRITE setCidadesTable)
    Q_PROPERTY(kv::TTable *MatPrimaTable READ MatPrimaTable WRITE setMatPrimaTable)
    Q_PROPERTY(kv::TDataSet *TmpReceCliDataSet READ TmpReceCliDataSet WRITE setTmpReceCliDataSet)
    Q_PROPERTY(kv::TKvPathManager *PathManager READ PathManager WRITE setPathManager)
    Q_PROPERTY(kv::TppReport *ppReport READ ppReport WRITE setppReport)
public:
    static inline const QString GlobalConfFileName = QStringLiteral("GlobalConf.Inf");
    static inline const QString LocalConfFileName = QStringLiteral("LocalConf.Inf");

    explicit TTovoRotinas(QObject *owner = nullptr);
    ~TTovoRotinas() override;

    // Every reference is weak (a QPointer): it empties itself when its component goes.
    TQuery *AuxQuery1() const { return auxQuery1_; }
    void setAuxQuery1(TQuery *v) { auxQuery1_ = v; }
    TQuery *AuxQuery() const { return auxQuery_; }
    void setAuxQuery(TQuery *v) { auxQuery_ = v; }
    TQuery *AuxQueryTmp() const { return auxQueryTmp_; }
    void setAuxQueryTmp(TQuery *v) { auxQueryTmp_ = v; }
    TDataSet *DetCondPag() const { return detCondPag_; }
    void setDetCondPag(TDataSet *v) { detCondPag_ = v; }
    TDataSet *ConfDataSet() const { return confDataSet_; }
    void setConfDataSet(TDataSet *v) { confDataSet_ = v; }
    TDataSet *UserDataSet() const { return userDataSet_; }
    void setUserDataSet(TDataSet *v) { userDataSet_ = v; }
    TDataSet *CondPagDataSet() const { return condPagDataSet_; }
    void setCondPagDataSet(TDataSet *v) { condPagDataSet_ = v; }
    TDataSet *FormPagDataSet() const { return formPagDataSet_; }
    void setFormPagDataSet(TDataSet *v) { formPagDataSet_ = v; }
    TDataSet *DetCondPagRepreDataSet() const { return detCondPagRepreDataSet_; }
    void setDetCondPagRepreDataSet(TDataSet *v) { detCondPagRepreDataSet_ = v; }
    TTable *TipoReceitaTable() const { return tipoReceitaTable_; }
    void setTipoReceitaTable(TTable *v) { tipoReceitaTable_ = v; }
    TTable *ClientesTable() const { return clientesTable_; }
    // The first run-time query takes the table's database and is made ready for its receipts.
    void setClientesTable(TTable *table);
    TTable *FornecedoresTable() const { return fornecedoresTable_; }
    void setFornecedoresTable(TTable *v) { fornecedoresTable_ = v; }
    TTable *MercadoriasTable() const { return mercadoriasTable_; }
    // The second run-time query takes the table's database.
    void setMercadoriasTable(TTable *table);
    TTable *TipoDespesaTable() const { return tipoDespesaTable_; }
    void setTipoDespesaTable(TTable *v) { tipoDespesaTable_ = v; }
    TTable *CondPagRepreTable() const { return condPagRepreTable_; }
    void setCondPagRepreTable(TTable *v) { condPagRepreTable_ = v; }
    TTable *RepreTable() const { return repreTable_; }
    void setRepreTable(TTable *v) { repreTable_ = v; }
    TTable *TransportadoraTable() const { return transportadoraTable_; }
    void setTransportadoraTable(TTable *v) { transportadoraTable_ = v; }
    TTable *EstoqueTable() const { return estoqueTable_; }
    void setEstoqueTable(TTable *v) { estoqueTable_ = v; }
    TTable *CidadesTable() const { return cidadesTable_; }
    void setCidadesTable(TTable *v) { cidadesTable_ = v; }
    TTable *MatPrimaTable() const { return matPrimaTable_; }
    void setMatPrimaTable(TTable *v) { matPrimaTable_ = v; }
    TDataSet *TmpReceCliDataSet() const { return tmpReceCliDataSet_; }
    void setTmpReceCliDataSet(TDataSet *v) { tmpReceCliDataSet_ = v; }
    TKvPathManager *PathManager() const { return pathManager_; }
    // Opens the two settings files (again when the company changed since the last opening).
    void setPathManager(TKvPathManager *pathManager);
    TppReport *ppReport() const { return ppReport_; }
    void setppReport(TppReport *v) { ppReport_ = v; }

    // The settings files opened by setPathManager (null before), opened again first when the
    // path manager's company changed since.
    IniFile *GlobalConf();
    IniFile *LocalConf();
    // The run-time queries: "FQueryReceCli" on the customers' database, and the one on the
    // merchandise's database.
    TQuery *ReceCliQuery() const { return receCliQuery_; }
    TQuery *MercQuery() const { return mercQuery_; }

    // Positions MercadoriasTable on the merchandise that `code` names (its reference, its
    // barcode, a short numeric reference or a barcode kept in RefProcMerc) and returns its
    // reference; empty when nothing has it.
    QString ResolveMerc(const QString &code);

private:
    void openSettingsFiles();

    QPointer<TQuery> auxQuery1_, auxQuery_, auxQueryTmp_;
    QPointer<TDataSet> detCondPag_, confDataSet_, userDataSet_, condPagDataSet_, formPagDataSet_,
        detCondPagRepreDataSet_, tmpReceCliDataSet_;
    QPointer<TTable> tipoReceitaTable_, clientesTable_, fornecedoresTable_, mercadoriasTable_, tipoDespesaTable_,
        condPagRepreTable_, repreTable_, transportadoraTable_, estoqueTable_, cidadesTable_, matPrimaTable_;
    QPointer<TKvPathManager> pathManager_;
    QPointer<TppReport> ppReport_;
    TQuery *receCliQuery_ = nullptr;
    TQuery *mercQuery_ = nullptr;
    QString empresa_;
    std::unique_ptr<IniFile> globalConf_;
    std::unique_ptr<IniFile> localConf_;
};

class TKvGridProcMerc : public TKvDBGrid {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(TJanela Janela READ Janela WRITE setJanela)
    Q_PROPERTY(kv::TTovoRotinas *TovoRotinas READ TovoRotinas WRITE setTovoRotinas)
    Q_PROPERTY(TTipoMerc TipoMerc READ TipoMerc WRITE setTipoMerc)
public:
    // The host application's windows, in its fixed order: only JNul (the second) changes
    // anything here. The others keep their ordinals for stored files.
    enum TJanela {
        JOutra, JNul, J02, J03, J04, J05, J06, J07, J08, J09, J10, J11, J12, J13, J14, J15, J16,
        J17, J18, J19, J20, J21, J22, J23, J24, J25, J26, J27, J28, J29, J30, J31, J32, J33, J34,
        J35, J36, J37, J38, J39, J40, J41, J42, J43, J44, J45, J46, J47, J48, J49
    };
    Q_ENUM(TJanela)
    enum TTipoMerc { TmAmbos, TmMercadorias, TmMatPrima };
    Q_ENUM(TTipoMerc)

    explicit TKvGridProcMerc(QWidget *parent = nullptr);

    const QString &DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    TJanela Janela() const { return janela_; }
    void setJanela(TJanela v) { janela_ = v; }
    TTovoRotinas *TovoRotinas() const { return tovoRotinas_; }
    void setTovoRotinas(TTovoRotinas *v) { tovoRotinas_ = v; }
    TTipoMerc TipoMerc() const { return tipoMerc_; }
    void setTipoMerc(TTipoMerc v) { tipoMerc_ = v; }

    std::function<void(QObject *sender)> OnAfterFindMerc;

    // Applies `text` when MercadoriasTable has it as a reference; else opens the search window
    // for this grid and ends the operation silently (EAbort), so the user stays on the column.
    void FindMerc(const QString &text);
    // Puts the reference of the merchandise table's current record into DataField.
    void ApplyReference();

protected:
    void ColExit() override;

private:
    QString dataField_;
    TJanela janela_ = JOutra;
    QPointer<TTovoRotinas> tovoRotinas_;
    TTipoMerc tipoMerc_ = TmAmbos;
};

class TProcMercGrids : public TForm {
    Q_OBJECT
public:
    // Runs after a choice, with the merchandise table on the chosen merchandise.
    using Callback = std::function<void(QObject *target)>;

    static inline const QString Caption = QStringLiteral("Localizar Mercadorias");
    static inline const QString ByDescription = QStringLiteral("Localizar por Descrição");
    static inline const QString ByShortDescription = QStringLiteral("Localizar por Descrição Abreviada");
    static inline const QString ByNumericReference = QStringLiteral("Localizar por Referencia Numérica");
    static inline const QString ByBarcode = QStringLiteral("Localizar por Código de Barras");
    static inline const QString ByReference = QStringLiteral("Localizar por Referencia Alpha Numerica");
    static inline const QString ByGroup = QStringLiteral("Localizar Por Grupo");
    static inline const QString LowStock = QStringLiteral("Mercadorias com estoque em baixa");

    explicit TProcMercGrids(QWidget *parent = nullptr);

    // The open search window, maximised and reused, or a new one, set up for the caller.
    static TProcMercGrids *Open(TKvGridProcMerc::TJanela janela, TTovoRotinas *routines, TKvPathManager *pathManager,
                                TKvGridProcMerc::TTipoMerc type, Callback callback, QObject *target);
    // The one that is open, if any.
    static TProcMercGrids *Current();

    // Runs the search for the criterion and text; `sender` a menu item picks its criterion.
    void ExecSql(QObject *sender = nullptr);
    // Brings the current row's merchandise to the caller; closes unless janela is JNul.
    void Choose();
    // The statement last run (empty before).
    const QString &LastStatement() const { return lastStatement_; }

    TPanel *Panel1;
    TLabel *Label2;
    TComboBox *RelDe;
    TLabel *Label1;
    TEdit *Edit1;
    TCheckBox *ChAutoSel;
    TKvDBGrid *Tab;
    TPopupMenu *Menu;
    TQuery *Q;
    TDataSource *Dq;
    TFormStorage *Conf;
    TKvMenuLoadFile *KvMenuLoadFile1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp(TKvGridProcMerc::TJanela janela, TTovoRotinas *routines, TKvPathManager *pathManager,
               TKvGridProcMerc::TTipoMerc type, Callback callback, QObject *target);
    void chooseOnEnter();
    void applyDisplayFormats();

    TKvGridProcMerc::TJanela janela_ = TKvGridProcMerc::JOutra;
    QPointer<TTovoRotinas> routines_;
    QPointer<TKvPathManager> pathManager_;
    Callback callback_;
    QPointer<QObject> target_;
    QString typeCondition_;
    QList<Variant> typeValues_;
    bool menuBuilt_ = false;
    QString lastStatement_;
};

// Registers TTovoRotinas and TKvGridProcMerc under their class names. Safe to call more than once.
void RegisterKvGridProcMerc();

} // namespace kv
