#pragma once

// Data-aware controls: each shows one field of a data source's dataset and writes the user's
// changes back into it. What they share lives in TFieldDataLink, which grids and lookup combos
// reuse: the control follows scrolling and state changes; a change of the user's first asks the
// data source to edit (as its AutoEdit allows) and goes no further when the dataset will not;
// the control is read-only when the field or its dataset cannot be modified. The change is
// written into the field when focus leaves the control or the dataset posts or scrolls.

#include "platform/core/Controls.h"
#include "platform/db/DataSet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace kv {

// A key that changes an edit's text: a printable character, Backspace, Delete, cut, paste,
// undo or redo. Such a key first puts the dataset into edit state.
bool IsEditingKey(const QKeyEvent *event);

// Moves a control's link from the data source `from` to `to`: the notices of `to` (state, data,
// pending input, its destruction) reach the receiver's members, those of `from` no longer do.
template <class R>
void RelinkDataSource(R *receiver, TDataSource *from, TDataSource *to, void (R::*state)(),
                      void (R::*data)(TField *), void (R::*update)(), void (R::*gone)())
{
    if (from)
        QObject::disconnect(from, nullptr, receiver, nullptr);
    if (!to)
        return;
    QObject::connect(to, &TDataSource::stateChange, receiver, state);
    QObject::connect(to, &TDataSource::dataChange, receiver, data);
    QObject::connect(to, &TDataSource::updateData, receiver, update);
    QObject::connect(to, &QObject::destroyed, receiver, gone);
}

// The link between a control and one field of a data source's dataset.
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject *parent = nullptr);

    TDataSource *DataSource() const { return dataSource_; }
    // Emptied when the data source is destroyed.
    void setDataSource(TDataSource *source);
    const QString &FieldName() const { return fieldName_; }
    void setFieldName(const QString &name);
    // The control's own read-only switch, on top of what the field allows.
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool value);

    TDataSet *DataSet() const;
    // The data source has an open (and enabled) dataset.
    bool Active() const;
    // Looked up by name in the open dataset each time: a dataset makes its default fields anew
    // at every opening. Null when there is none.
    TField *Field() const;
    bool CanModify() const;
    // The dataset edits or inserts and the field may be changed.
    bool Editing() const { return editing_; }
    // Editing, or an Edit() would start it: what the control shows as writable.
    bool CanEdit() const;
    // Before the user changes the control's value: puts the dataset into edit state through the
    // data source (when its AutoEdit allows). An error of the dataset is shown, not thrown.
    // True when the change may go ahead.
    bool Edit();
    // The control's value now differs from the field's.
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    // Shows the field's value again, dropping the control's change.
    void Reset();
    // Writes a pending change into the field while the dataset edits; a change made while it
    // does not is dropped. Errors of the field pass through and keep the change pending.
    void UpdateRecord();

    // The control shows the field's value, or its empty state without a field.
    std::function<void()> OnDataChange;
    // The control writes its value into Field().
    std::function<void()> OnUpdateData;
    // Editing() or CanEdit() changed: the control becomes writable or read-only.
    std::function<void()> OnEditingChange;

private:
    void stateChanged();
    void recordChanged(TField *field);
    void refresh();
    void updateEditing();
    void show();

    QPointer<TDataSource> dataSource_;
    QString fieldName_;
    bool readOnly_ = false;
    bool modified_ = false;
    bool editing_ = false;
    bool canEdit_ = false;
    bool active_ = false;
};

// The link of a data-aware control and the accessors each one publishes (the control's own
// Q_PROPERTYs name them). Each control shows the field through the link's handlers.
class TFieldDataLinkControl {
public:
    TDataSource *DataSource() const { return link_.DataSource(); }
    void setDataSource(TDataSource *source) { link_.setDataSource(source); }
    const QString &DataField() const { return link_.FieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    bool ReadOnly() const { return link_.ReadOnly(); }
    void setReadOnly(bool value) { link_.setReadOnly(value); }
    TField *Field() const { return link_.Field(); }
    TFieldDataLink &DataLink() { return link_; }

protected:
    TFieldDataLink link_;
};

// Edit of one field: the display text while another control has the focus, the edit text while
// it has it. Escape brings back the field's value; with nothing changed it goes on to the window.
class TDBEdit : public QLineEdit, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE setCharCase)
public:
    enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
    Q_ENUM(TEditCharCase)

    explicit TDBEdit(QWidget *parent = nullptr);
    // The link's switch, not the editor's own: the link decides what the editor allows.
    using TFieldDataLinkControl::setReadOnly;

    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }
    // Typed letters are turned to upper or lower case as they are typed.
    TEditCharCase CharCase() const { return charCase_; }
    void setCharCase(TEditCharCase c) { charCase_ = c; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();

    bool showing_ = false;
    TEditCharCase charCase_ = ecNormal;
};

// Memo of one field. Its text keeps line feeds as line breaks; Tab leaves it.
class TDBMemo : public QPlainTextEdit, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    // The link's switch, not the editor's own: the link decides what the editor allows.
    using TFieldDataLinkControl::setReadOnly;

    QString Text() const { return toPlainText(); }
    void setText(const QString &text);
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A paste or a drop starts the edit first.
    void insertFromMimeData(const QMimeData *source) override;

private:
    void showField();

    bool showing_ = false;
};

// Label that shows a field's display text; with AutoSize it takes the size of its text.
class TDBText : public QLabel, public TFieldDataLinkControl {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
public:
    explicit TDBText(QWidget *parent = nullptr);

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool value);

private:
    void showField();

    bool autoSize_ = false;
};

// Combo box of one field. With EnableValues the field stores Values[i] for the item Items[i];
// otherwise it stores the text. The list opens only when the field may change.
class TRxDBComboBox : public TComboBox, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE setComboStyle)
    Q_PROPERTY(QStringList Values READ Values WRITE setValues)
    Q_PROPERTY(bool EnableValues READ EnableValues WRITE setEnableValues)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
    Q_ENUM(TComboBoxStyle)

    explicit TRxDBComboBox(QWidget *parent = nullptr);

    TComboBoxStyle Style() const { return style_; }
    void setComboStyle(TComboBoxStyle style);
    const QStringList &Values() const { return values_; }
    void setValues(const QStringList &values);
    bool EnableValues() const { return enableValues_; }
    void setEnableValues(bool value);
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }
    // What the field would store for the control's current choice.
    QString Value() const;

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void userChanged();
    void followEditing();

    TComboBoxStyle style_ = csDropDown;
    QStringList values_;
    bool enableValues_ = false;
    bool showing_ = false;
};

// Check box of one field. A Boolean field takes True or False; any other field takes the first
// of ValueChecked or ValueUnchecked (each may list several texts separated by ";", all of them
// read as that state, without regard to case). Null, or a text of neither list, shows grey.
class TDBCheckBox : public TCheckBox, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE setValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE setValueUnchecked)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    const QString &ValueChecked() const { return valueChecked_; }
    void setValueChecked(const QString &value);
    const QString &ValueUnchecked() const { return valueUnchecked_; }
    void setValueUnchecked(const QString &value);
    // The face colour (the palette's Window role).
    QColor Color() const;
    void setColor(const QColor &c);

protected:
    // A click or Space changes the state only when the field may change.
    void nextCheckState() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();

    QString valueChecked_ = QStringLiteral("True");
    QString valueUnchecked_ = QStringLiteral("False");
    bool showing_ = false;
};

// Radio group of one field: the field holds Values[i] for the item Items[i] (the item's own
// text where Values has none). The group takes the focus as one control; the arrow keys move
// the choice.
class TDBRadioGroup : public QGroupBox, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(QStringList Values READ Values WRITE setValues)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TDBRadioGroup(QWidget *parent = nullptr);

    const QStringList &Items() const { return items_; }
    void setItems(const QStringList &items);
    const QStringList &Values() const { return values_; }
    void setValues(const QStringList &values);
    // -1: no item chosen.
    int ItemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    // The face colour (the palette's Window role).
    QColor Color() const;
    void setColor(const QColor &c);
    // What the field stores for item `index`.
    QString ButtonValue(int index) const;
    QAbstractButton *Button(int index) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void userChose(int index);
    void checkButton();

    QButtonGroup buttons_;
    QStringList items_;
    QStringList values_;
    int itemIndex_ = -1;
    bool showing_ = false;
};

// Date edit of one field: a masked day/month/year text with a button that opens a calendar.
// An empty text writes Null; a text that is no date is refused when written.
class TDBDateEdit : public QLineEdit, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QDate Date READ Date WRITE setDate)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    // The link's switch, not the editor's own: the link decides what the editor allows.
    using TFieldDataLinkControl::setReadOnly;

    // Invalid when the text is empty or no date.
    QDate Date() const;
    void setDate(const QDate &date);
    bool IsEmpty() const;
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }
    // Opens the calendar on the shown date (today when there is none).
    void PopupCalendar();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void writeField();

    bool showing_ = false;
};

// A row of buttons that moves through a data source's dataset and edits it. Each button is
// enabled only when its operation can run.
class TDBNavigator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(TNavButtonSet VisibleButtons READ VisibleButtons WRITE setVisibleButtons)
    Q_PROPERTY(bool ConfirmDelete READ ConfirmDelete WRITE setConfirmDelete)
public:
    enum TNavigateBtn {
        nbFirst = 0x1,
        nbPrior = 0x2,
        nbNext = 0x4,
        nbLast = 0x8,
        nbInsert = 0x10,
        nbDelete = 0x20,
        nbEdit = 0x40,
        nbPost = 0x80,
        nbCancel = 0x100,
        nbRefresh = 0x200,
    };
    Q_DECLARE_FLAGS(TNavButtonSet, TNavigateBtn)
    Q_FLAG(TNavButtonSet)

    explicit TDBNavigator(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return dataSource_; }
    // Emptied when the data source is destroyed.
    void setDataSource(TDataSource *source);
    TNavButtonSet VisibleButtons() const { return visible_; }
    void setVisibleButtons(TNavButtonSet buttons);
    // Deleting asks first ("Delete record?").
    bool ConfirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool value) { confirmDelete_ = value; }

    QToolButton *Button(TNavigateBtn button) const;
    // What a click on the button does; errors are shown, not thrown.
    void BtnClick(TNavigateBtn button);

private:
    void updateButtons();
    void dataChanged();

    QPointer<TDataSource> dataSource_;
    QList<QToolButton *> buttons_;
    TNavButtonSet visible_;
    bool confirmDelete_ = true;
    bool updatePending_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDBNavigator::TNavButtonSet)

// Lookup combo: its value is a key of the list dataset (LookupSource), and it shows the
// LookupDisplay fields (names separated by ";", or every field with DisplayAllFields) of the
// row whose LookupField holds it. Bound to a field, it shows the field's value and a choice
// writes the key into the field. The drop-down lists every row of the list dataset, read again
// whenever that dataset changes; choosing a key also moves the list dataset to its row, so that
// details of the list follow.
class TRxDBLookupCombo : public TComboBox, public TFieldDataLinkControl {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(kv::TDataSource *LookupSource READ LookupSource WRITE setLookupSource)
    Q_PROPERTY(QString LookupField READ LookupField WRITE setLookupField)
    Q_PROPERTY(QString LookupDisplay READ LookupDisplay WRITE setLookupDisplay)
    Q_PROPERTY(QString Value READ Value WRITE setValue)
    Q_PROPERTY(bool DisplayAllFields READ DisplayAllFields WRITE setDisplayAllFields)
    Q_PROPERTY(TLookupListStyle ListStyle READ ListStyle WRITE setListStyle)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    enum TLookupListStyle { lsFixed, lsDelimited };
    Q_ENUM(TLookupListStyle)

    explicit TRxDBLookupCombo(QWidget *parent = nullptr);

    // Emptied when the data source is destroyed.
    TDataSource *LookupSource() const { return lookupSource_; }
    void setLookupSource(TDataSource *source);
    const QString &LookupField() const { return lookupField_; }
    void setLookupField(const QString &name);
    const QString &LookupDisplay() const { return lookupDisplay_; }
    void setLookupDisplay(const QString &names);
    bool DisplayAllFields() const { return displayAllFields_; }
    void setDisplayAllFields(bool value);
    // Fixed: each display field but the last padded to its display width; delimited: " | "
    // between them.
    TLookupListStyle ListStyle() const { return listStyle_; }
    void setListStyle(TLookupListStyle style);
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }

    // The key chosen, as text; empty when none.
    const QString &Value() const { return value_; }
    // Chooses a key; bound to a field, the dataset is put into edit and the field takes it.
    void setValue(const QString &key);
    // The text shown for the current key (empty when the list has no such row).
    QString DisplayValue() const { return currentText(); }
    // Reads the list dataset's rows into the drop-down again.
    void RefreshList();

    void showPopup() override;

signals:
    // The value changed, by the user or by code.
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void listChanged(TField *field);
    void chosen(int index);
    void selectValue();
    void moveList();
    QString rowText(TDataSet *list, const TRecord &record) const;

    QPointer<TDataSource> lookupSource_;
    QString lookupField_;
    QString lookupDisplay_;
    bool displayAllFields_ = false;
    TLookupListStyle listStyle_ = lsFixed;
    QString value_;
    // The key of each item, in item order.
    QStringList keys_;
    bool showing_ = false;
};

// Registers the data-aware controls above and the grid (DbGrid.h) under their class names.
// Safe to call more than once.
void RegisterDataAwareControls();

} // namespace kv
