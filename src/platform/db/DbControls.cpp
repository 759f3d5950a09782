/*
 * Data-aware widgets that each show one field of a dataset and write the user's change back into
 * it, plus a record navigator and a lookup combo filled from a second dataset. Each field control
 * owns a TFieldDataLink. The link finds its field by name through a TDataSource, tracks whether
 * the dataset edits, and calls the control's OnDataChange, OnUpdateData and OnEditingChange
 * callbacks. A control shows the field with its showing_ flag set, so its own change signals are
 * not taken as user input. A key, click or paste first asks the link to Edit, and the pending
 * value is written through OnUpdateData when UpdateRecord runs, at the latest when focus leaves
 * the control.
 */
#include "platform/db/DbControls.h"

#include "platform/db/DbGrid.h"
#include "platform/db/EditMask.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/NumberFormat.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMimeData>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

namespace {

// Writes the control's pending change as focus leaves it. A value the field refuses is shown as
// an error and the focus goes back to the control, as the class library's exit step does.
bool writeOnExit(QWidget *control, TFieldDataLink &link, const QFocusEvent *event)
{
    // When FocusStaysInside reports that the focus is still within the control, nothing is written
    // yet and the exit counts as a success.
    if (FocusStaysInside(control, event))
        return true;
    // UpdateRecord clears the pending mark only after OnUpdateData returns, so a refused value
    // stays in the control and is still pending.
    if (runGuarded([&link] { link.UpdateRecord(); }))
        return true;
    // Focus is taken back on a zero-delay timer, once the focus change now under way has finished.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
    return false;
}

QColor faceColour(const QWidget *control)
{
    return control->palette().color(QPalette::Active, QPalette::Window);
}

void setFaceColour(QWidget *control, const QColor &colour)
{
    QPalette p = control->palette();
    // All three colour groups are set, so the colour holds while the window is inactive or the
    // control is disabled. Without autoFillBackground the widget would not paint the Window colour
    // at all.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Window, colour);
    control->setPalette(p);
    control->setAutoFillBackground(true);
}

bool isEscape(const QKeyEvent *event)
{
    // Only a bare Escape counts; with a modifier the key goes on through the control's other key
    // handling.
    return event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
}

// A change that came another way than a key (the context menu's paste, a drop) before the
// dataset edits: the edit starts, which shows the field again, and the change goes back on top.
void keepUserEdit(QLineEdit *edit, TFieldDataLink &link)
{
    // Already editing: the change is simply pending, with nothing to restore.
    if (link.Editing())
        return;
    const QString changed = edit->text();
    const int cursor = edit->cursorPosition();
    // When the dataset does not go into edit, Reset throws the change away and shows the field's
    // value again.
    if (!link.Edit()) {
        link.Reset();
        return;
    }
    // Entering edit notifies the controls, and this one rewrites its text from the field. Putting
    // back the saved text and cursor keeps what the user did.
    edit->setText(changed);
    edit->setCursorPosition(cursor);
}

} // namespace

bool IsEditingKey(const QKeyEvent *event)
{
    // The standard editing shortcuts count as editing whatever their modifiers, so Ctrl+V starts
    // an edit although other Ctrl chords do not.
    for (QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine})
        if (event->matches(key))
            return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    // Any other Ctrl or Meta chord is a command rather than typing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // Printable text (a letter, a digit, a space) changes the text; arrows and function keys carry
    // no printable text.
    return !text.isEmpty() && text.at(0).isPrint();
}

// ---- TFieldDataLink -------------------------------------------------------------------------

TFieldDataLink::TFieldDataLink(QObject *parent) : QObject(parent) {}

void TFieldDataLink::setDataSource(TDataSource *source)
{
    // The same source again would only reconnect and show the field again, so it is skipped.
    if (source == dataSource_)
        return;
    RelinkDataSource(this, dataSource_, source, &TFieldDataLink::stateChanged, &TFieldDataLink::recordChanged,
                     &TFieldDataLink::UpdateRecord, &TFieldDataLink::refresh);
    dataSource_ = source;
    // Called after dataSource_ is stored, so that Active and Field already see the new source.
    refresh();
}

void TFieldDataLink::setFieldName(const QString &name)
{
    fieldName_ = name;
    refresh();
}

void TFieldDataLink::setReadOnly(bool value)
{
    readOnly_ = value;
    updateEditing();
}

TDataSet *TFieldDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TFieldDataLink::Active() const
{
    return dataSource_ && dataSource_->State() != TDataSet::dsInactive;
}

TField *TFieldDataLink::Field() const
{
    // No field while the source is inactive or no name is set. Even then FindField, which ignores
    // case, can still return null for an unknown name.
    if (!Active() || fieldName_.isEmpty())
        return nullptr;
    return dataSource_->DataSet()->FindField(fieldName_);
}

bool TFieldDataLink::CanModify() const
{
    const TField *field = Field();
    // Three gates: the link's own ReadOnly, a field that exists, and the field's own CanModify.
    return !readOnly_ && field && field->CanModify();
}

bool TFieldDataLink::CanEdit() const
{
    // Either already editing, or the dataset browses and AutoEdit lets a keystroke start an edit.
    // Controls use this to decide whether they take typing at all.
    return editing_ || (CanModify() && dataSource_->AutoEdit() && dataSource_->State() == TDataSet::dsBrowse);
}

bool TFieldDataLink::Edit()
{
    // An edit is tried only when not already editing. A refusal is caught by runGuarded, and
    // updateEditing then reads the state again, so editing_ stays false.
    if (!editing_ && CanModify())
        runGuarded([this] { dataSource_->Edit(); });
    updateEditing();
    return editing_;
}

void TFieldDataLink::Reset()
{
    modified_ = false;
    show();
}

void TFieldDataLink::UpdateRecord()
{
    // With nothing pending the field is left alone, so leaving an untouched control never writes.
    if (!modified_)
        return;
    // Writes only while the dataset edits or inserts and the field exists. If OnUpdateData throws,
    // modified_ stays set and the user's input is kept.
    if (editing_ && Field() && OnUpdateData)
        OnUpdateData();
    modified_ = false;
}

void TFieldDataLink::stateChanged()
{
    // Opening, closing or another dataset behind the data source: the field itself may differ.
    if (Active() != active_) {
        refresh();
        return;
    }
    // With the same active state, only the edit mode can have changed (browse to edit and back).
    updateEditing();
}

void TFieldDataLink::recordChanged(TField *field)
{
    // A change of another field is normally ignored; the exception below lets a calculated or
    // lookup field redraw when a data field changes.
    if (field && field != Field()) {
        // A calculated or looked-up field is made from the record's data fields: it shows their
        // change at once (a description beside its code), unless the user is changing it here.
        const TField *shown = Field();
        if (!shown || shown->FieldKind() == TField::fkData || field->FieldKind() != TField::fkData || modified_)
            return;
    }
    // A new record, a new value of this field, or the whole record changing replaces any pending
    // input in the control.
    show();
    modified_ = false;
}

void TFieldDataLink::refresh()
{
    // active_ remembers the state seen, so that stateChanged can tell an open or close from a mere
    // change of edit mode.
    active_ = Active();
    modified_ = false;
    updateEditing();
    show();
}

void TFieldDataLink::updateEditing()
{
    // Both flags are worked out again from the source's state, and OnEditingChange fires only when
    // one of them changes. With AutoEdit on, going from browse to edit flips editing_ but not
    // canEdit_. CanModify is false without a data source, so the AutoEdit call after it is reached
    // only with one.
    const TDataSet::TDataSetState state = dataSource_ ? dataSource_->State() : TDataSet::dsInactive;
    const bool editing = (state == TDataSet::dsEdit || state == TDataSet::dsInsert) && CanModify();
    const bool canEdit = editing || (CanModify() && dataSource_->AutoEdit() && state == TDataSet::dsBrowse);
    if (editing == editing_ && canEdit == canEdit_)
        return;
    editing_ = editing;
    canEdit_ = canEdit;
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::show()
{
    if (OnDataChange)
        OnDataChange();
}

// ---- TDBEdit --------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    // The edit starts read-only; OnEditingChange lifts that only while the link can edit.
    QLineEdit::setReadOnly(true);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->setText(EditedFieldText(this, link_.Field())); };
    link_.OnEditingChange = [this] { QLineEdit::setReadOnly(!link_.CanEdit()); };
    // showing_ separates showField's own setText from the user's changes, which mark the link
    // modified.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!showing_)
            link_.Modified();
    });
    // textEdited comes only from the user, after the change is made. A paste from the context menu
    // or a drop arrives here without a key press having started the edit.
    connect(this, &QLineEdit::textEdited, this, [this] { keepUserEdit(this, link_); });
}

void TDBEdit::showField()
{
    // The rollback restores showing_ on every return, including the early one below.
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    ApplyFieldLimits(this, field);
    if (!field) {
        setText(QString());
        return;
    }
    switch (field->Alignment()) {
    case TField::taRightJustify:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case TField::taCenter:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    case TField::taLeftJustify:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    // The edit text (EditFormat) while the user may change it, the display text otherwise.
    const QString shown = hasFocus() && link_.CanModify() ? field->Text() : field->DisplayText();
    // A mask shows the value in its own case: the same value in another case is no change, and
    // setting it again would put the cursor past the mask's end, where typing is lost.
    const Qt::CaseSensitivity sameValue = inputMask().isEmpty() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The text is set only on a difference, so a notification that brings back the same value
    // leaves the cursor and selection alone.
    if (shown.compare(EditedFieldText(this, field), sameValue) != 0)
        setText(shown);
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape takes back a change; with nothing to take back it goes on to the window.
    if (isEscape(event) && link_.IsModified()) {
        // Reset shows the field's value again, and selectAll marks the restored text.
        link_.Reset();
        selectAll();
        event->accept();
        return;
    }
    // A key that would change the text while the field may not change goes on, as a read-only
    // edit lets it.
    if (IsEditingKey(event) && !link_.Edit()) {
        event->ignore();
        return;
    }
    // With a CharCase set, a printable key's text is cased and a copy of the event goes to
    // QLineEdit. The original takes the copy's accepted state, so it propagates as QLineEdit
    // decided.
    if (charCase_ != ecNormal && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        const QString text = charCase_ == ecUpperCase ? event->text().toUpper() : event->text().toLower();
        QKeyEvent cased(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(),
                        static_cast<ushort>(event->count()));
        QLineEdit::keyPressEvent(&cased);
        event->setAccepted(cased.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    // On entry, showField swaps the display text for the edit text (it picks Text while focused),
    // unless a pending change would be overwritten.
    if (!link_.IsModified() && link_.CanModify())
        showField();
    QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, so hasFocus is already false and showField picks DisplayText.
    // The display form comes back only after a successful write, with the focus really gone and
    // nothing pending.
    QLineEdit::focusOutEvent(event);
    if (writeOnExit(this, link_, event) && !FocusStaysInside(this, event) && !link_.IsModified())
        showField();
}

// ---- TDBMemo --------------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tab leaves the memo instead of inserting a tab character.
    setTabChangesFocus(true);
    QPlainTextEdit::setReadOnly(true);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->setAsString(toPlainText()); };
    link_.OnEditingChange = [this] { QPlainTextEdit::setReadOnly(!link_.CanEdit()); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_)
            link_.Modified();
    });
}

namespace {

QString withLineFeeds(QString text)
{
    // CR LF is replaced first, then lone CRs, so "\r\n" becomes one line feed and not two.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

} // namespace

void TDBMemo::setText(const QString &text)
{
    setPlainText(withLineFeeds(text));
}

void TDBMemo::showField()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    if (!field) {
        clear();
        return;
    }
    const TField::TFieldType type = field->DataType();
    const bool blob = type == TField::ftMemo || type == TField::ftFmtMemo || type == TField::ftBlob;
    // Memo and blob fields show AsString, other fields their edit Text. Both go through
    // withLineFeeds, so a CR LF text compares equal to what the editor holds.
    const QString text = withLineFeeds(blob ? field->AsString() : field->Text());
    // The memo's own text written back: the cursor stays where the user left it.
    if (text != toPlainText())
        setPlainText(text);
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (isEscape(event) && link_.IsModified()) {
        link_.Reset();
        event->accept();
        return;
    }
    // Enter adds a line in a memo, so it also needs the edit to start. An Enter with Ctrl, Alt or
    // Meta is not taken as a new line here.
    const bool newLine = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if ((newLine || IsEditingKey(event)) && !link_.Edit()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    // A paste or a drop goes in only once the dataset edits; otherwise it is dropped.
    if (link_.Edit())
        QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The memo shows the same text with or without focus, so unlike TDBEdit nothing is shown again
    // after the write.
    writeOnExit(this, link_, event);
}

// ---- TDBText --------------------------------------------------------------------------------

TDBText::TDBText(QWidget *parent) : QLabel(parent)
{
    // Plain text, so a value containing markup characters shows as written.
    setTextFormat(Qt::PlainText);
    link_.OnDataChange = [this] { showField(); };
}

void TDBText::setAutoSize(bool value)
{
    autoSize_ = value;
    if (value)
        adjustSize();
}

void TDBText::showField()
{
    const TField *field = link_.Field();
    setText(field ? field->DisplayText() : QString());
    if (autoSize_)
        adjustSize();
}

// ---- TRxDBComboBox --------------------------------------------------------------------------

TRxDBComboBox::TRxDBComboBox(QWidget *parent) : TComboBox(parent)
{
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->setText(Value()); };
    link_.OnEditingChange = [this] { followEditing(); };
    // Both a picked item and text typed into an editable combo mark the link modified, unless
    // showField is setting them.
    connect(this, &QComboBox::currentIndexChanged, this, &TRxDBComboBox::userChanged);
    connect(this, &QComboBox::editTextChanged, this, &TRxDBComboBox::userChanged);
    followEditing();
}

void TRxDBComboBox::setComboStyle(TComboBoxStyle style)
{
    style_ = style;
    // csDropDown and csSimple take typed text; the other styles only pick from the list.
    setEditable(style == csDropDown || style == csSimple);
    followEditing();
    showField();
}

void TRxDBComboBox::setValues(const QStringList &values)
{
    values_ = values;
    showField();
}

void TRxDBComboBox::setEnableValues(bool value)
{
    enableValues_ = value;
    showField();
}

QString TRxDBComboBox::Value() const
{
    // Without EnableValues the shown text is the value. With it, the value is the entry of Values
    // at the item's index, empty when Values is shorter than the items: items A, B, C with Values
    // 1, 2 give an empty value for C.
    if (!enableValues_)
        return currentText();
    const int index = currentIndex();
    return index >= 0 && index < values_.size() ? values_[index] : QString();
}

void TRxDBComboBox::followEditing()
{
    // Only an editable combo has a line edit. A list-only combo starts editing from keyPressEvent,
    // showPopup and wheelEvent instead.
    if (QLineEdit *edit = lineEdit())
        edit->setReadOnly(!link_.CanEdit());
}

void TRxDBComboBox::userChanged()
{
    if (!showing_)
        link_.Modified();
}

void TRxDBComboBox::showField()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    const QString value = field ? field->Text() : QString();
    // The item is found by its exact text. With EnableValues the index comes from Values instead,
    // and an index past the items selects nothing.
    int index = findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (enableValues_) {
        index = static_cast<int>(values_.indexOf(value));
        if (index >= count())
            index = -1;
    }
    setCurrentIndex(index);
    if (QLineEdit *edit = lineEdit())
        ApplyFieldLength(edit, enableValues_ ? nullptr : field);
    // An editable combo shows a value that is no item as its edit text.
    if (isEditable() && !enableValues_ && currentText() != value)
        setEditText(value);
}

void TRxDBComboBox::showPopup()
{
    // The list opens only when the dataset edits or can be put into edit; otherwise the click does
    // nothing.
    if (link_.Edit())
        TComboBox::showPopup();
}

void TRxDBComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Keys that pick another item, also in a list-only combo (where typing searches the items).
    const bool choosing =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
        (!isEditable() && (key == Qt::Key_Home || key == Qt::Key_End || IsEditingKey(event)));
    if (isEscape(event) && link_.IsModified()) {
        link_.Reset();
        event->accept();
        return;
    }
    // A key that would change the item goes ahead only if Edit succeeds; otherwise it is passed on
    // to the parent.
    if ((choosing || IsEditingKey(event)) && !link_.Edit()) {
        event->ignore();
        return;
    }
    TComboBox::keyPressEvent(event);
}

void TRxDBComboBox::wheelEvent(QWheelEvent *event)
{
    // The wheel changes the item only while the combo has focus and can edit. Otherwise the event
    // is ignored, and Qt passes it to the parent, so a scrolling form still scrolls.
    if (!hasFocus() || !link_.Edit()) {
        event->ignore();
        return;
    }
    TComboBox::wheelEvent(event);
}

void TRxDBComboBox::focusOutEvent(QFocusEvent *event)
{
    TComboBox::focusOutEvent(event);
    writeOnExit(this, link_, event);
}

// ---- TDBCheckBox ----------------------------------------------------------------------------

namespace {

bool inValueList(const QString &text, const QString &list)
{
    // ValueChecked and ValueUnchecked may each list several words separated by ';', and any of
    // them matches without regard to case: "T;Yes" matches "t" and "YES".
    for (const QString &value : list.split(u';'))
        if (value.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TDBCheckBox::TDBCheckBox(QWidget *parent) : TCheckBox(parent)
{
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] {
        TField *field = link_.Field();
        // A grey box writes Null, a Boolean field takes the check directly, and any other field
        // gets the first word of the matching list: ValueChecked "T;Yes" writes "T".
        if (checkState() == Qt::PartiallyChecked)
            field->Clear();
        else if (field->DataType() == TField::ftBoolean)
            field->setAsBoolean(isChecked());
        else
            field->setText((isChecked() ? valueChecked_ : valueUnchecked_).section(u';', 0, 0));
    };
}

void TDBCheckBox::setValueChecked(const QString &value)
{
    valueChecked_ = value;
    showField();
}

void TDBCheckBox::setValueUnchecked(const QString &value)
{
    valueUnchecked_ = value;
    showField();
}

QColor TDBCheckBox::Color() const
{
    return faceColour(this);
}

void TDBCheckBox::setColor(const QColor &c)
{
    setFaceColour(this, c);
}

void TDBCheckBox::showField()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    Qt::CheckState state = Qt::Unchecked;
    if (field) {
        // Null shows grey. Otherwise, for a non-Boolean field, a text in ValueChecked checks, one
        // in ValueUnchecked unchecks, and a text in neither shows grey.
        if (field->IsNull())
            state = Qt::PartiallyChecked;
        else if (field->DataType() == TField::ftBoolean)
            state = field->AsBoolean() ? Qt::Checked : Qt::Unchecked;
        else if (inValueList(field->Text(), valueChecked_))
            state = Qt::Checked;
        else if (!inValueList(field->Text(), valueUnchecked_))
            state = Qt::PartiallyChecked;
    }
    setCheckState(state);
    // Grey shows a value of neither kind; a click still only checks or unchecks.
    setTristate(false);
}

void TDBCheckBox::nextCheckState()
{
    // A click that cannot start an edit leaves the box as it is.
    if (!link_.Edit())
        return;
    TCheckBox::nextCheckState();
    // No change signal is connected here, so the click marks the link modified itself.
    link_.Modified();
}

void TDBCheckBox::focusOutEvent(QFocusEvent *event)
{
    TCheckBox::focusOutEvent(event);
    writeOnExit(this, link_, event);
}

// ---- TDBRadioGroup --------------------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(QWidget *parent) : QGroupBox(parent)
{
    // The group takes the focus itself, since its buttons take none, and the choice is written
    // when focus leaves the group.
    setFocusPolicy(Qt::StrongFocus);
    new QVBoxLayout(this);
    link_.OnDataChange = [this] { showField(); };
    // Writes the value of the chosen index; with no choice (-1) ButtonValue gives empty text.
    link_.OnUpdateData = [this] { link_.Field()->setText(ButtonValue(itemIndex_)); };
    connect(&buttons_, &QButtonGroup::idClicked, this, [this](int index) {
        // The buttons take no focus of their own: the group is the control.
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        userChose(index);
    });
}

void TDBRadioGroup::setItems(const QStringList &items)
{
    items_ = items;
    // The old buttons are deleted, which also takes them out of the group. The new ones get their
    // item index as id, so idClicked hands over the item index.
    for (QAbstractButton *b : buttons_.buttons())
        delete b;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        button->setFocusPolicy(Qt::NoFocus);
        buttons_.addButton(button, i);
        layout()->addWidget(button);
    }
    showField();
}

void TDBRadioGroup::setValues(const QStringList &values)
{
    values_ = values;
    showField();
}

QAbstractButton *TDBRadioGroup::Button(int index) const
{
    return buttons_.button(index);
}

QString TDBRadioGroup::ButtonValue(int index) const
{
    // A non-empty Values entry is what the field stores, otherwise the item's caption is. Items A
    // and B with Values "1" and "" store "1" for A and "B" for B.
    if (index >= 0 && index < values_.size() && !values_[index].isEmpty())
        return values_[index];
    return index >= 0 && index < items_.size() ? items_[index] : QString();
}

void TDBRadioGroup::setItemIndex(int index)
{
    // An index outside the items means no choice.
    itemIndex_ = index >= 0 && index < items_.size() ? index : -1;
    checkButton();
    // Only a change while editing counts as the user's; showField sets the index with showing_ on.
    if (!showing_ && link_.Editing())
        link_.Modified();
}

void TDBRadioGroup::checkButton()
{
    if (QAbstractButton *b = buttons_.button(itemIndex_)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: none is chosen only outside that rule.
    buttons_.setExclusive(false);
    for (QAbstractButton *b : buttons_.buttons())
        b->setChecked(false);
    buttons_.setExclusive(true);
}

QColor TDBRadioGroup::Color() const
{
    return faceColour(this);
}

void TDBRadioGroup::setColor(const QColor &c)
{
    setFaceColour(this, c);
}

void TDBRadioGroup::showField()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    int index = -1;
    if (field) {
        const QString value = field->Text();
        // The first item whose value equals the field's text is chosen; no match clears the
        // choice.
        for (int i = 0; i < items_.size() && index < 0; ++i)
            if (ButtonValue(i) == value)
                index = i;
    }
    setItemIndex(index);
}

void TDBRadioGroup::userChose(int index)
{
    // Guards against clicks that checkButton's own setChecked could report while showing.
    if (showing_)
        return;
    // Starting the edit shows the field's value again; the choice comes back on top of it.
    if (!link_.Edit()) {
        showField();
        return;
    }
    setItemIndex(index);
    link_.Modified();
}

void TDBRadioGroup::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)
        step = -1;
    else if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right)
        step = 1;
    if (step == 0 || items_.isEmpty()) {
        QGroupBox::keyPressEvent(event);
        return;
    }
    // Arrows step by one and stop at the ends, and with nothing chosen either arrow picks the
    // first item. With 3 items at index 2, Down gives clamp(3, 0, 2) = 2 and no change.
    const int index =
        std::clamp(itemIndex_ < 0 ? 0 : itemIndex_ + step, 0, static_cast<int>(items_.size()) - 1);
    if (index != itemIndex_)
        userChose(index);
    event->accept();
}

void TDBRadioGroup::focusOutEvent(QFocusEvent *event)
{
    QGroupBox::focusOutEvent(event);
    writeOnExit(this, link_, event);
}

// ---- TDBDateEdit ----------------------------------------------------------------------------

namespace {

QString dateFormat()
{
    // Always day, month and four-digit year, whatever the locale's order; only the separator comes
    // from the locale.
    const QString sep(formatSettings().dateSeparator);
    return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy");
}

} // namespace

TDBDateEdit::TDBDateEdit(QWidget *parent) : QLineEdit(parent)
{
    const QString sep(formatSettings().dateSeparator);
    // The mask fixes two, two and four digits around the separator. The blank after ';' fills the
    // empty positions, which IsEmpty looks for.
    setInputMask(QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("9999; "));
    QLineEdit::setReadOnly(true);
    QAction *calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, &TDBDateEdit::PopupCalendar);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { writeField(); };
    link_.OnEditingChange = [this] { QLineEdit::setReadOnly(!link_.CanEdit()); };
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!showing_)
            link_.Modified();
    });
    connect(this, &QLineEdit::textEdited, this, [this] { keepUserEdit(this, link_); });
}

bool TDBDateEdit::IsEmpty() const
{
    QString digits = text();
    // Empty means only blanks remain once the separators are removed: a mask with no digit typed.
    digits.remove(formatSettings().dateSeparator);
    return digits.trimmed().isEmpty();
}

QDate TDBDateEdit::Date() const
{
    // A partly typed or impossible date gives an invalid QDate.
    return QDate::fromString(text(), dateFormat());
}

void TDBDateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(dateFormat()) : QString());
}

void TDBDateEdit::showField()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    const TField *field = link_.Field();
    const QDate date = field && !field->IsNull() ? field->AsDateTime().date() : QDate();
    // The same date again keeps the user's selection.
    if (date != Date() || (!date.isValid() && !IsEmpty()))
        setDate(date);
}

void TDBDateEdit::writeField()
{
    TField *field = link_.Field();
    // An empty mask clears the field to Null instead of failing as an invalid date.
    if (IsEmpty()) {
        field->Clear();
        return;
    }
    const QDate date = Date();
    // A half-typed date throws here. writeOnExit then shows the message and returns the focus to
    // the edit.
    if (!date.isValid())
        throw EConvertError(
            QStringLiteral("\"%1\" não é uma data válida. Corrija a data ou apague-a.").arg(displayText()));
    // The time part is always midnight.
    field->setAsDateTime(QDateTime(date, QTime(0, 0)));
}

void TDBDateEdit::PopupCalendar()
{
    if (!link_.Edit())
        return;
    auto *calendar = new QCalendarWidget(this);
    // As a Qt::Popup the calendar closes on an outside click, and WA_DeleteOnClose frees it on
    // every close, after a choice too.
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setSelectedDate(Date().isValid() ? Date() : QDate::currentDate());
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](QDate date) {
        setDate(date);
        calendar->close();
    });
    // A single click chooses as activation (a double-click or Enter) does.
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    calendar->move(mapToGlobal(rect().bottomLeft()));
    calendar->show();
}

void TDBDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (isEscape(event) && link_.IsModified()) {
        link_.Reset();
        selectAll();
        event->accept();
        return;
    }
    // F4 or Alt+Down opens the calendar, as they open a combo's list.
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier)) {
        PopupCalendar();
        event->accept();
        return;
    }
    if (IsEditingKey(event) && !link_.Edit()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    writeOnExit(this, link_, event);
}

// ---- TDBNavigator ---------------------------------------------------------------------------

namespace {

struct NavigatorButton {
    TDBNavigator::TNavigateBtn button;
    const char *glyph;
    const char *hint;
};

// The table's order is the order of the buttons in buttons_, so Button and setVisibleButtons find
// a button by its index here.
const NavigatorButton navigatorButtons[] = {
    {TDBNavigator::nbFirst, "|\u25C0", "First record"}, {TDBNavigator::nbPrior, "\u25C0", "Prior record"},
    {TDBNavigator::nbNext, "\u25B6", "Next record"},    {TDBNavigator::nbLast, "\u25B6|", "Last record"},
    {TDBNavigator::nbInsert, "+", "Insert record"},     {TDBNavigator::nbDelete, "\u2212", "Delete record"},
    {TDBNavigator::nbEdit, "\u25B2", "Edit record"},    {TDBNavigator::nbPost, "\u2714", "Post edit"},
    {TDBNavigator::nbCancel, "\u2718", "Cancel edit"},  {TDBNavigator::nbRefresh, "\u27F3", "Refresh data"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const NavigatorButton &def : navigatorButtons) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(def.glyph));
        button->setToolTip(QString::fromUtf8(def.hint));
        // The buttons take no focus, so the focused data control keeps it across a click.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, id = def.button] { BtnClick(id); });
        row->addWidget(button);
        buttons_.append(button);
        // Every button starts visible.
        visible_ |= def.button;
    }
    updateButtons();
}

void TDBNavigator::setDataSource(TDataSource *source)
{
    if (source == dataSource_)
        return;
    // Drops every connection from the old source to the navigator.
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
    dataSource_ = source;
    if (source) {
        connect(source, &TDataSource::stateChange, this, &TDBNavigator::updateButtons);
        connect(source, &TDataSource::dataChange, this, &TDBNavigator::dataChanged);
        // The buttons are worked out again when the source goes away.
        connect(source, &QObject::destroyed, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

void TDBNavigator::dataChanged()
{
    updateButtons();
    // A dataset tells of a move before it sets its ends (first, last): look again once the
    // move is over.
    if (!updatePending_) {
        // updatePending_ merges the data changes of one move into a single queued update.
        updatePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                updatePending_ = false;
                updateButtons();
            },
            Qt::QueuedConnection);
    }
}

void TDBNavigator::setVisibleButtons(TNavButtonSet buttons)
{
    visible_ = buttons;
    // Button i belongs to entry i of navigatorButtons.
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setVisible(visible_.testFlag(navigatorButtons[i].button));
}

QToolButton *TDBNavigator::Button(TNavigateBtn button) const
{
    for (int i = 0; i < buttons_.size(); ++i)
        if (navigatorButtons[i].button == button)
            return buttons_[i];
    return nullptr;
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet *dataSet = dataSource_ ? dataSource_->DataSet() : nullptr;
    if (!dataSet)
        return;
    // runGuarded handles what the dataset throws, so a refused post or delete ends the click
    // quietly.
    runGuarded([&] {
        switch (button) {
        case nbFirst:
            dataSet->First();
            break;
        case nbPrior:
            dataSet->Prior();
            break;
        case nbNext:
            dataSet->Next();
            break;
        case nbLast:
            dataSet->Last();
            break;
        case nbInsert:
            dataSet->Insert();
            break;
        case nbDelete:
            // With ConfirmDelete set, the record is deleted only after the user confirms.
            if (!confirmDelete_ ||
                messageSink().show(MessageKind::Confirmation, QStringLiteral("Excluir este registro?")))
                dataSet->Delete();
            break;
        case nbEdit:
            dataSet->Edit();
            break;
        case nbPost:
            dataSet->Post();
            break;
        case nbCancel:
            dataSet->Cancel();
            break;
        case nbRefresh:
            dataSet->Refresh();
            break;
        }
    });
    // The buttons follow the dataset's state whether or not the action succeeded.
    updateButtons();
}

void TDBNavigator::updateButtons()
{
    const TDataSet::TDataSetState state = dataSource_ ? dataSource_->State() : TDataSet::dsInactive;
    // An inactive source leaves dataSet null, which disables every button below.
    const TDataSet *dataSet = state != TDataSet::dsInactive ? dataSource_->DataSet() : nullptr;
    const bool editing = state == TDataSet::dsEdit || state == TDataSet::dsInsert;
    const bool canModify = dataSet && dataSet->CanModify();
    // First and Prior are enabled when the dataset is not at Bof, Next and Last when it is not at
    // Eof.
    const bool up = dataSet && !dataSet->Bof();
    const bool down = dataSet && !dataSet->Eof();
    Button(nbFirst)->setEnabled(up);
    Button(nbPrior)->setEnabled(up);
    Button(nbNext)->setEnabled(down);
    Button(nbLast)->setEnabled(down);
    Button(nbInsert)->setEnabled(canModify);
    // canModify implies a dataset, so IsEmpty is only called on one.
    Button(nbDelete)->setEnabled(canModify && !dataSet->IsEmpty());
    Button(nbEdit)->setEnabled(canModify && !editing);
    Button(nbPost)->setEnabled(canModify && editing);
    Button(nbCancel)->setEnabled(canModify && editing);
    Button(nbRefresh)->setEnabled(dataSet != nullptr);
}

// ---- Registration ---------------------------------------------------------------------------

// ---- TRxDBLookupCombo -----------------------------------------------------------------------

TRxDBLookupCombo::TRxDBLookupCombo(QWidget *parent) : TComboBox(parent)
{
    // The combo only picks from the list; the key it stores is value_, not the shown text.
    setEditable(false);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->setText(value_); };
    // activated comes from the user's choices, not from showField's setCurrentIndex.
    connect(this, &QComboBox::activated, this, &TRxDBLookupCombo::chosen);
}

void TRxDBLookupCombo::setLookupSource(TDataSource *source)
{
    if (source == lookupSource_)
        return;
    if (lookupSource_)
        disconnect(lookupSource_, nullptr, this, nullptr);
    lookupSource_ = source;
    if (source) {
        connect(source, &TDataSource::dataChange, this, &TRxDBLookupCombo::listChanged);
        connect(source, &TDataSource::stateChange, this, &TRxDBLookupCombo::RefreshList);
        connect(source, &QObject::destroyed, this, &TRxDBLookupCombo::RefreshList);
    }
    RefreshList();
}

void TRxDBLookupCombo::setLookupField(const QString &name)
{
    lookupField_ = name;
    RefreshList();
}

void TRxDBLookupCombo::setLookupDisplay(const QString &names)
{
    lookupDisplay_ = names;
    RefreshList();
}

void TRxDBLookupCombo::setDisplayAllFields(bool value)
{
    displayAllFields_ = value;
    RefreshList();
}

void TRxDBLookupCombo::setListStyle(TLookupListStyle style)
{
    listStyle_ = style;
    RefreshList();
}

void TRxDBLookupCombo::listChanged(TField *field)
{
    // A change of one field of the list's current row is no change of its rows.
    if (!field && !showing_)
        RefreshList();
}

QString TRxDBLookupCombo::rowText(TDataSet *list, const TRecord &record) const
{
    QList<TField *> shown;
    if (displayAllFields_) {
        shown = list->Fields();
    } else {
        // Names are separated by ';' and trimmed, and unknown names are skipped.
        for (const QString &name : lookupDisplay_.split(u';', Qt::SkipEmptyParts))
            if (TField *f = list->FindField(name.trimmed()))
                shown.append(f);
    }
    QStringList parts;
    for (int i = 0; i < shown.size(); ++i) {
        QString text = shown[i]->DisplayText(record);
        // The fixed style pads every column but the last to its DisplayWidth and joins with a
        // space; the other style joins with " | ".
        if (listStyle_ == lsFixed && i + 1 < shown.size())
            text = text.leftJustified(shown[i]->DisplayWidth());
        parts.append(text);
    }
    return parts.join(listStyle_ == lsFixed ? QStringLiteral(" ") : QStringLiteral(" | "));
}

void TRxDBLookupCombo::RefreshList()
{
    // showing_ keeps the clearing and refilling of the items from counting as a choice.
    const QScopedValueRollback<bool> showing(showing_, true);
    clear();
    keys_.clear();
    TDataSet *list = lookupSource_ ? lookupSource_->DataSet() : nullptr;
    TField *key = list && list->Active() ? list->FindField(lookupField_) : nullptr;
    if (key) {
        // RecordCount reads every row of the lookup dataset. Record(row) gives each row with its
        // calculated values without moving the list's current record.
        for (int row = 0; row < list->RecordCount(); ++row) {
            const TRecord record = list->Record(row);
            // keys_ holds one key text per item, index for index, so an item index maps to the
            // stored key.
            keys_.append(key->AsString(record));
            addItem(rowText(list, record));
        }
    }
    selectValue();
}

void TRxDBLookupCombo::selectValue()
{
    const QScopedValueRollback<bool> showing(showing_, true);
    // An empty value, or one not in the list, selects nothing (-1).
    setCurrentIndex(value_.isEmpty() ? -1 : static_cast<int>(keys_.indexOf(value_)));
}

void TRxDBLookupCombo::moveList()
{
    TDataSet *list = lookupSource_ ? lookupSource_->DataSet() : nullptr;
    const int row = static_cast<int>(keys_.indexOf(value_));
    // The list's current record follows the chosen key. RecNo is 1-based, hence row + 1; already
    // there means no move.
    if (!list || row < 0 || list->RecNo() == row + 1)
        return;
    // Keeps the move's null data change from refilling the list through listChanged.
    const QScopedValueRollback<bool> showing(showing_, true);
    list->setRecNo(row + 1);
}

void TRxDBLookupCombo::setValue(const QString &key)
{
    // A user's choice needs the edit first; if the dataset will not edit, the old selection comes
    // back.
    if (link_.Field() && !showing_) {
        if (!link_.Edit()) {
            selectValue();
            return;
        }
        link_.Modified();
    }
    const bool changed = key != value_;
    value_ = key;
    selectValue();
    moveList();
    // The key is written into the field at once, not only when focus leaves the combo.
    if (link_.Field() && !showing_)
        link_.UpdateRecord();
    // valueChanged is emitted only for a different key.
    if (changed)
        emit valueChanged();
}

void TRxDBLookupCombo::chosen(int index)
{
    if (index >= 0 && index < keys_.size())
        setValue(keys_[index]);
}

void TRxDBLookupCombo::showField()
{
    const TField *field = link_.Field();
    const QString key = field ? field->AsString() : QString();
    // Under showing_, setValue moves the selection and the list without starting an edit or
    // writing back.
    const QScopedValueRollback<bool> showing(showing_, true);
    setValue(key);
}

void TRxDBLookupCombo::showPopup()
{
    // Without a data source the combo is a plain picker; with one, opening the list needs the
    // edit.
    if (!link_.DataSource() || link_.Edit())
        TComboBox::showPopup();
}

void TRxDBLookupCombo::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool choosing = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End ||
                          IsEditingKey(event);
    if (choosing && link_.DataSource() && !link_.Edit()) {
        event->ignore();
        return;
    }
    // A key that moves the item (arrows, Home, End, a typed search) is handled as a choice through
    // chosen.
    const int before = currentIndex();
    TComboBox::keyPressEvent(event);
    if (currentIndex() != before)
        chosen(currentIndex());
}

void TRxDBLookupCombo::focusOutEvent(QFocusEvent *event)
{
    TComboBox::focusOutEvent(event);
    writeOnExit(this, link_, event);
}

void RegisterDataAwareControls()
{
    RegisterControlClass<TRxDBLookupCombo>("TRxDBLookupCombo");
    RegisterControlClass<TDBEdit>("TDBEdit");
    RegisterControlClass<TDBMemo>("TDBMemo");
    RegisterControlClass<TDBText>("TDBText");
    RegisterControlClass<TRxDBComboBox>("TRxDBComboBox");
    RegisterControlClass<TDBCheckBox>("TDBCheckBox");
    RegisterControlClass<TDBRadioGroup>("TDBRadioGroup");
    RegisterControlClass<TDBDateEdit>("TDBDateEdit");
    RegisterControlClass<TDBNavigator>("TDBNavigator");
    RegisterControlClass<TDBGrid>("TDBGrid");
}

} // namespace kv
