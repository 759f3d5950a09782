#pragma once

// The family's lookup combo, which builds its own list query from a table name, and the
// advanced record search window that F3 opens in it (and that the record-maintenance dataset
// opens for an unknown code), with the popup menu that offers the search fields.

#include "data/KvDataCenter.h"
#include "data/KvDbGrid.h"
#include "data/KvQuery.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/FormStorage.h"
#include "platform/core/Menus.h"
#include "platform/db/DbControls.h"
#include "shared/KvEntryControls.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace kv {

class TKvCalcField;

// A lookup combo whose list is "select LookupDisplay, LookupField from Tabela WhereSQl order by
// LookupDisplay" on a TKvQuery of its hub (AutoCreateMasterSource), restricted to the master
// combo's current key with MasterListSource. Each visit reads the list again; F3 opens the
// record search on Tabela.
class TKvDbLookupCombo : public TRxDBLookupCombo, public Loadable {
    Q_OBJECT
    Q_PROPERTY(Qt::CursorShape Cursor READ Cursor WRITE setCursorShape)
    Q_PROPERTY(QString Tabela READ Tabela WRITE setTabela)
    Q_PROPERTY(QString WhereSQl READ WhereSQl WRITE setWhereSQl)
    Q_PROPERTY(bool AutoCreateMasterSource READ AutoCreateMasterSource WRITE setAutoCreateMasterSource)
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
    Q_PROPERTY(kv::TKvDbLookupCombo *MasterListSource READ MasterListSource WRITE setMasterListSource)
public:
    explicit TKvDbLookupCombo(QWidget *parent = nullptr);

    Qt::CursorShape Cursor() const { return cursor().shape(); }
    void setCursorShape(Qt::CursorShape shape) { setCursor(shape); }
    // Kept in lower case: a running program has no design time.
    const QString &Tabela() const { return tabela_; }
    void setTabela(const QString &table) { tabela_ = table.toLower(); }
    // Goes between the table and "order by " as it is: a where clause ends with a space.
    const QString &WhereSQl() const { return whereSQl_; }
    void setWhereSQl(const QString &text) { whereSQl_ = text; }
    bool AutoCreateMasterSource() const { return autoCreateMasterSource_; }
    void setAutoCreateMasterSource(bool v) { autoCreateMasterSource_ = v; }
    // Weak references, emptied when their component goes.
    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    void setKvDataCenter(TKvDataCenter *hub) { kvDataCenter_ = hub; }
    TKvDbLookupCombo *MasterListSource() const { return masterListSource_; }
    void setMasterListSource(TKvDbLookupCombo *master) { masterListSource_ = master; }

    // Opens a closed list dataset, then builds the list.
    void Loaded() override;
    // Builds the list query and its data source once (AutoCreateMasterSource, no list source
    // yet); a missing table, hub or key field ends the operation with a message.
    void BuildList();
    // The query made by BuildList; null before.
    TKvQuery *ListQuery() const { return listQuery_; }
    // Opens the record search for this combo, modally.
    void OpenSearch();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString tabela_;
    QString whereSQl_;
    bool autoCreateMasterSource_ = false;
    QPointer<TKvDataCenter> kvDataCenter_;
    QPointer<TKvDbLookupCombo> masterListSource_;
    QPointer<TKvQuery> listQuery_;
    bool listBuilt_ = false;
};

// A popup menu that mirrors the items of a combo box: choosing an item puts its caption (without
// hot-key marks) into the combo box and then calls ClickSenderTo.
class TKvComboMenu : public TPopupMenu {
    Q_OBJECT
    Q_PROPERTY(kv::TComboBox *ListItems READ ListItems WRITE setListItems)
    Q_PROPERTY(bool AutoHotkeys READ AutoHotkeys WRITE setAutoHotkeys)
public:
    explicit TKvComboMenu(QWidget *parent = nullptr);

    // Adds one radio item (group 1) per item of the combo box, after the items present.
    TComboBox *ListItems() const { return listItems_; }
    void setListItems(TComboBox *combo);
    // With automatic hot keys each caption gets a "&" before its first letter not taken yet.
    bool AutoHotkeys() const { return autoHotkeys_; }
    void setAutoHotkeys(bool v) { autoHotkeys_ = v; }

    std::function<void(QObject *sender)> ClickSenderTo;

private:
    void itemClicked(QObject *sender);

    QPointer<TComboBox> listItems_;
    bool autoHotkeys_ = false;
};

// "Localizar Dados": the rows of a table whose chosen search field contains the typed text; a
// double click or Enter gives the row's key back to the lookup combo or calculated field served.
class TfKvProcRegistroAvancado : public TForm {
    Q_OBJECT
public:
    explicit TfKvProcRegistroAvancado(QWidget *parent = nullptr);

    TPanel *Panel1;
    TLabel *Label1;
    TKvComboBox *LProcPor;
    TLabel *Label2;
    TKvEdit *EValorBusca;
    TKvDBGrid *GridBusca;
    TKvReadOnlyQuery *Busca;
    TDataSource *EBusca;
    TKvComboMenu *PopupListaItens;
    TFormStorage *SalvaConf;

    // Prepares the window for a TKvDbLookupCombo or a TKvCalcField: table, key field, the
    // dependency restriction, the search fields from the dictionary, the first search, and the
    // stored choice of search field. Returns False when the window is to close at once (no table).
    bool Prepare(QObject *component);
    // Runs the search for the typed text; an error is reported and the grid keeps its rows.
    void Search();
    // Gives the current row's key to the component served and closes the window.
    void Choose();
    // Prepares a window over `parent`'s window for one choice and shows it modally.
    static void Run(QObject *component, QWidget *parent);

    // Working state, for the tests.
    const QString &Table() const { return table_; }
    const QString &Restriction() const { return restriction_; }
    QString ColumnList() const { return columns_.join(QStringLiteral(",\n")); }

    // The field that the choice in "Localizar Por" names: the choices are the dictionary's
    // captions; a field's own name (as older preference files keep it) names it too. Empty when
    // the text names no search field.
    QString SearchField() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape closes the window without a choice.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The text "Localizar Por" shows for a search field: its caption, else its name.
    QString choiceFor(const QString &field) const;

    QPointer<TKvDbLookupCombo> combo_;
    QPointer<TKvCalcField> calcField_;
    QString table_;
    QString keyField_;
    QString dependencyTable_;
    QString dependencyField_;
    QString restriction_;
    QList<Variant> restrictionValues_;
    QStringList columns_;
    // The dictionary's caption of each search field, by its name in lower case.
    QHash<QString, QString> captions_;
};

// Registers the lookup combo and the combo menu under their class names. Safe to call more than
// once.
void RegisterKvDbLookupCombo();

} // namespace kv
