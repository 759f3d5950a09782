/*
 * Implements the family's data-aware entry controls on top of TKvEntryControl, and registers them
 * by class name. Each constructor chooses when Enter steps to the next control and whether the key
 * is then cleared. The edit can place a TDBText beside itself bound to a matching TKvCalcField.
 * The memo and combo box decide Enter with state kept across key presses or visits, and the check
 * box stores -1 and 0 on a TKvQuery or with a MySQL 4.1 hub.
 */
#include "data/KvDbEdit.h"

#include "data/KvCadCadastro.h"
#include "data/KvQuery.h"
#include "platform/core/ClassRegistry.h"
#include "shared/KvRoutines.h"

namespace kv {

// ---- TKvDbEdit ------------------------------------------------------------------------------

TKvDbEdit::TKvDbEdit(QWidget *parent)
    : TKvEntryControl({.enterMove = EnterMove::AfterKey, .clearEnterKey = false}, parent)
{
}

TKvDbEdit::~TKvDbEdit()
{
    // Deleting through the QPointer does nothing when the parent has already destroyed the label,
    // since data() is then null.
    delete calcLabel_.data();
}

void TKvDbEdit::setCriarCalcField(bool value)
{
    criarCalcField_ = value;
    // The flag is stored before these checks so Loaded can use it later. An existing label stops a
    // second one from being made.
    if (!value || calcLabel_ || !DataSource())
        return;
    // Both sides are upper-cased, so a data field "codcli" finds a TKvCalcField whose Campo is
    // "CODCLI". The first match wins.
    const QString wanted = DataField().toUpper();
    TKvCalcField *found = nullptr;
    if (const TDataSet *dataSet = DataSource()->DataSet())
        for (TField *field : dataSet->Fields()) {
            auto *calc = qobject_cast<TKvCalcField *>(field);
            if (calc && calc->Campo().toUpper() == wanted) {
                found = calc;
                break;
            }
        }
    if (!found) {
        MsgError({QStringLiteral("Não foi possível determinal o campo que de calculo pra este campo")});
        return;
    }
    auto *label = new TDBText(parentWidget());
    label->setDataSource(DataSource());
    label->setDataField(found->FieldName());
    label->setAutoSize(true);
    // The label sits 2 pixels right of the edit and 2 lower: an edit at x 10 with width 80 puts it
    // at x 92.
    label->move(x() + width() + 2, y() + 2);
    if (parentWidget())
        label->show();
    calcLabel_ = label;
}

void TKvDbEdit::Loaded()
{
    // A CriarCalcField set while DataSource was empty only stored the flag; this call then makes
    // the label.
    if (DataSource())
        setCriarCalcField(criarCalcField_);
}

// ---- TKvDBMemo ------------------------------------------------------------------------------

TKvDBMemo::TKvDBMemo(QWidget *parent)
    : TKvEntryControl(
          {.colourBeforeEnterStep = true, .enterMove = EnterMove::BeforeKey, .clearEnterKey = false}, parent)
{
}

void TKvDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        // Only an Enter straight after another Enter moves on: Enter, Enter gives true on the
        // second, while Enter, a, Enter gives false.
        enterInRow_ = lastKey_ == u'\r';
        lastKey_ = u'\r';
    } else if (!event->text().isEmpty()) {
        // Keys with no text, such as arrows, leave lastKey_ as it was, so they do not break a run
        // of Enters.
        lastKey_ = event->text().at(0);
    }
    TKvEntryControl::keyPressEvent(event);
}

bool TKvDBMemo::EnterMovesOn(QKeyEvent *)
{
    return enterInRow_;
}

// ---- TKvDBComboBox --------------------------------------------------------------------------

TKvDBComboBox::TKvDBComboBox(QWidget *parent)
    : TKvEntryControl({.enterMove = EnterMove::AfterKey, .clearEnterKey = true}, parent)
{
}

void TKvDBComboBox::DoEnter()
{
    entered_ = false;
    TKvEntryControl::DoEnter();
}

void TKvDBComboBox::DoExit()
{
    entered_ = true;
    TKvEntryControl::DoExit();
}

bool TKvDBComboBox::EnterMovesOn(QKeyEvent *)
{
    // The first Enter after DoEnter returns true and marks the visit. Later Enters return false
    // until DoExit and DoEnter run again.
    if (entered_)
        return false;
    entered_ = true;
    return true;
}

// ---- TKvDBCheckBox --------------------------------------------------------------------------

TKvDBCheckBox::TKvDBCheckBox(QWidget *parent)
    : TKvEntryControl(
          {.colourBeforeEnterStep = true, .enterMove = EnterMove::AfterKey, .clearEnterKey = false}, parent)
{
}

void TKvDBCheckBox::setKvDataCenter(TKvDataCenter *hub)
{
    kvDataCenter_ = hub;
    if (!hub)
        return;
    // Any other protocol keeps the hub stored but leaves the checked and unchecked values as they
    // were.
    if (hub->DataBaseProtocol() != TKvDataCenter::DbpMySql41) {
        MsgError(
            {QStringLiteral("Não foi definido o valor na Funcao SetKvDataCenter na Classe TKvDBCheckBox")});
        return;
    }
    setValueChecked(QStringLiteral("-1"));
    setValueUnchecked(QStringLiteral("0"));
}

void TKvDBCheckBox::Loaded()
{
    if (DataSource() && qobject_cast<TKvQuery *>(DataSource()->DataSet())) {
        setValueChecked(QStringLiteral("-1"));
        setValueUnchecked(QStringLiteral("0"));
    }
}

// ---- The others -----------------------------------------------------------------------------

TKvDBRadioGroup::TKvDBRadioGroup(QWidget *parent)
    : TKvEntryControl({.enterMove = EnterMove::AfterKey, .clearEnterKey = false}, parent)
{
}

TKvDbDateEdit::TKvDbDateEdit(QWidget *parent) : TDBDateEdit(parent) {}

TKvDbNavigator::TKvDbNavigator(QWidget *parent) : TDBNavigator(parent) {}

// ---- Registration ---------------------------------------------------------------------------

void RegisterKvDataControls()
{
    RegisterDataAwareControls();
    RegisterControlClass<TKvDbEdit>("TKvDbEdit");
    RegisterControlClass<TKvDBMemo>("TKvDBMemo");
    RegisterControlClass<TKvDBComboBox>("TKvDBComboBox");
    RegisterControlClass<TKvDBCheckBox>("TKvDBCheckBox");
    RegisterControlClass<TKvDBRadioGroup>("TKvDBRadioGroup");
    RegisterControlClass<TKvDbDateEdit>("TKvDbDateEdit");
    RegisterControlClass<TKvDbNavigator>("TKvDbNavigator");
    RegisterComponentClass<TKvCalcField>("TKvCalcField");
}

} // namespace kv
