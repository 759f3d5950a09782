#pragma once

// The family's data-aware entry controls: the data-aware edit, memo, combo box, check box and
// radio group with the family's focus colour and Enter as Tab (see shared/KvEntryControls.h),
// and the date edit and navigator, which keep the platform's behaviour and are here for their
// class names, which the customisation files use.

#include "data/KvDataCenter.h"
#include "platform/core/Component.h"
#include "platform/db/DbControls.h"
#include "shared/KvEntryControls.h"

#include <QChar>
#include <QPointer>

namespace kv {

// Data-aware edit: Enter moves on once the edit has seen the key, which goes on to the form.
// With CriarCalcField it shows, right of itself, the description that the calculated field of
// its data field holds (a TKvCalcField of the record-maintenance dataset).
class TKvDbEdit : public TKvEntryControl<TDBEdit>, public Loadable {
    Q_OBJECT
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
    Q_PROPERTY(bool CriarCalcField READ CriarCalcField WRITE setCriarCalcField)
public:
    explicit TKvDbEdit(QWidget *parent = nullptr);
    ~TKvDbEdit() override;

    // Only stored; emptied when the hub is destroyed.
    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    void setKvDataCenter(TKvDataCenter *hub) { kvDataCenter_ = hub; }
    bool CriarCalcField() const { return criarCalcField_; }
    // Setting True on an edit with a data source and no description label yet creates the
    // label for the first TKvCalcField of the dataset whose Campo is the data field (in upper
    // case), or reports with MsgError that there is none.
    void setCriarCalcField(bool value);
    // The description label, owned by the edit and placed in its parent; null until made.
    TDBText *CalcLabel() const { return calcLabel_; }

    // Once loaded from a form, an edit with a data source applies CriarCalcField again.
    void Loaded() override;

private:
    QPointer<TKvDataCenter> kvDataCenter_;
    bool criarCalcField_ = false;
    QPointer<TDBText> calcLabel_;
};

// Data-aware memo: aqua before the enter step; a single Enter starts a new line and a second
// Enter in a row leaves the memo (the key still reaches the memo either way). The last
// character typed is remembered across visits.
class TKvDBMemo : public TKvEntryControl<TDBMemo> {
    Q_OBJECT
public:
    explicit TKvDBMemo(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool EnterMovesOn(QKeyEvent *event) override;

private:
    QChar lastKey_;
    bool enterInRow_ = false;
};

// Data-aware combo box: Enter moves on at the first Enter of each visit only, once the combo
// box has seen the key, which then goes no further (as with the family's other combo box).
class TKvDBComboBox : public TKvEntryControl<TRxDBComboBox> {
    Q_OBJECT
public:
    explicit TKvDBComboBox(QWidget *parent = nullptr);

protected:
    void DoEnter() override;
    void DoExit() override;
    bool EnterMovesOn(QKeyEvent *event) override;

private:
    // Set once this visit's Enter has moved on (and while away).
    bool entered_ = true;
};

// Data-aware check box: aqua (its face) before the enter step; Enter moves on once the check
// box has seen the key. On a TKvQuery, or with a MySQL 4.1 hub, it stores "-1" and "0".
class TKvDBCheckBox : public TKvEntryControl<TDBCheckBox>, public Loadable {
    Q_OBJECT
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
public:
    explicit TKvDBCheckBox(QWidget *parent = nullptr);

    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    // A MySQL 4.1 hub sets the stored values to "-1" and "0"; a hub of another protocol is
    // reported with MsgError and leaves them. Emptied when the hub is destroyed.
    void setKvDataCenter(TKvDataCenter *hub);

    // Once loaded from a form: on a TKvQuery (or descendant) the stored values are "-1" and "0".
    void Loaded() override;

protected:
    QColor EntryColour() const override { return Color(); }
    void SetEntryColour(const QColor &colour) override { setColor(colour); }

private:
    QPointer<TKvDataCenter> kvDataCenter_;
};

// Data-aware radio group: aqua (its face) on focus; Enter moves on once the group has seen the
// key.
class TKvDBRadioGroup : public TKvEntryControl<TDBRadioGroup> {
    Q_OBJECT
public:
    explicit TKvDBRadioGroup(QWidget *parent = nullptr);

protected:
    QColor EntryColour() const override { return Color(); }
    void SetEntryColour(const QColor &colour) override { setColor(colour); }
};

// Data-aware date edit of the family: the platform's behaviour.
class TKvDbDateEdit : public TDBDateEdit {
    Q_OBJECT
public:
    explicit TKvDbDateEdit(QWidget *parent = nullptr);
};

// Navigator of the family: the platform's behaviour.
class TKvDbNavigator : public TDBNavigator {
    Q_OBJECT
public:
    explicit TKvDbNavigator(QWidget *parent = nullptr);
};

// Registers the controls above, the platform's data-aware controls they build on and
// TKvCalcField under their class names. Safe to call more than once.
void RegisterKvDataControls();

} // namespace kv
