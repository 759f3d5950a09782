#pragma once

// The family's entry controls that need no data: the edit, the combo box (also the base of the
// printer chooser), the speed button and the page control. Every data-entry form gets the same
// feel from them: the focused control turns aqua and gets its own colour back when focus leaves,
// and Enter moves on to the next control as Tab does.
//
// Both behaviours live once in TKvEntryControl<Base>, which the data-aware members build on too:
//
//     class TKvDbEdit : public TKvEntryControl<TDBEdit> {
//         Q_OBJECT
//     public:
//         explicit TKvDbEdit(QWidget *parent = nullptr)
//             : TKvEntryControl({.enterMove = EnterMove::AfterKey}, parent) {}
//     };
//
// What a member chooses (EntryBehaviour):
// - recolours: whether focus changes the background colour at all (a date edit does not);
// - colourBeforeEnterStep: the colour turns aqua before the inherited enter step, so the user's
//   enter handler already sees it (memo, check box); otherwise after it;
// - enterMove: whether Enter moves on, before or after the control's own key handling;
// - clearEnterKey: once moved, the key goes no further (not to the control when the move comes
//   first, not to the form when it comes after).
//
// What a member may override (all protected and virtual):
// - DoEnter() / DoExit(): the inherited enter and exit steps; they run the user's OnEnter and
//   OnExit. A member with a per-visit state resets it here (the combo box's one-shot flag: clear
//   it in DoEnter, set it in DoExit, then call the inherited step).
// - EnterMovesOn(event): asked at each Enter, before anything moves; False keeps the focus. The
//   one-shot flag and the memo's "second Enter in a row" rule answer here. A member that must
//   watch every key (the memo remembers the last character typed) overrides keyPressEvent,
//   takes note of the key and then calls TKvEntryControl::keyPressEvent.
// - EntryColour() / SetEntryColour(): the background that focus changes; the palette's Base by
//   default (edits, memos, combo boxes). A check box or radio group uses its face colour instead.
//
// Focus that leaves for a popup (a combo box's list) or for another window is no exit: the
// control stays aqua until focus goes to another control of the form.

#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Messages.h"

#include <QColor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <utility>

namespace kv {

// The colour of the focused entry control: the platform's standard aqua.
inline const QColor FocusColour{0, 255, 255};

enum class EnterMove {
    None,      // the platform's behaviour
    BeforeKey, // move on, then the control handles the key
    AfterKey,  // the control handles the key, then move on
};

struct EntryBehaviour {
    bool recolours = true;
    bool colourBeforeEnterStep = false;
    EnterMove enterMove = EnterMove::None;
    bool clearEnterKey = false;
};

// The carriage return: Return, or Enter on the keypad, without Ctrl, Alt or Meta (which give
// another character or none).
bool IsEnterKey(const QKeyEvent *event);

// The entry control in the focus colour, one in the whole program. A control notes itself when it
// turns aqua with the step that gives it its own colour back (and runs its exit step); that step
// runs when focus reaches another control of its window without the control seeing focus leave
// (focus moved by code while a message box or the search window had it).
void NoteFocusedEntry(QWidget *control, std::function<void()> leave);
// The control left in the ordinary way.
void ForgetFocusedEntry(const QWidget *control);

// Asks the form that holds `control` to move the focus to the next control in tab order, as the
// Tab key does, without giving `control` the chance to keep it (a memo would take a Tab).
void MoveFocusOn(QWidget *control);

// The focus colour and Enter-as-Tab for a control of the platform (see the top of this file).
// Not a QObject of its own: the concrete member declares Q_OBJECT and its properties.
template <class Base> class TKvEntryControl : public Base {
public:
    // The user's enter and exit handlers; the inspector binds a form's handlers to them.
    std::function<void(QObject *sender)> OnEnter;
    std::function<void(QObject *sender)> OnExit;

    // The colour the control had when focus last came to it.
    QColor SavedColour() const { return savedColour_; }
    const EntryBehaviour &Behaviour() const { return behaviour_; }

protected:
    template <class... Args>
    explicit TKvEntryControl(const EntryBehaviour &behaviour, Args &&...args)
        : Base(std::forward<Args>(args)...), behaviour_(behaviour)
    {
    }

    virtual void DoEnter()
    {
        if (OnEnter)
            OnEnter(this);
    }
    virtual void DoExit()
    {
        if (OnExit)
            OnExit(this);
    }
    virtual bool EnterMovesOn(QKeyEvent *) { return true; }
    virtual QColor EntryColour() const { return controlColor(this); }
    virtual void SetEntryColour(const QColor &colour) { setControlColor(this, colour); }

    void focusInEvent(QFocusEvent *event) override
    {
        Base::focusInEvent(event);
        if (entered_)
            return; // back from a popup or from another window
        entered_ = true;
        // A handler's error ends the enter step as it would the class library's.
        runGuarded([this] {
            savedColour_ = EntryColour();
            if (behaviour_.recolours && behaviour_.colourBeforeEnterStep)
                SetEntryColour(FocusColour);
            DoEnter();
            if (behaviour_.recolours && !behaviour_.colourBeforeEnterStep)
                SetEntryColour(FocusColour);
        });
        if (entered_)
            NoteFocusedEntry(this, [this] { leaveEntry(); });
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        Base::focusOutEvent(event);
        if (!entered_ || FocusStaysInside(this, event))
            return;
        ForgetFocusedEntry(this);
        leaveEntry();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (behaviour_.enterMove == EnterMove::None || !IsEnterKey(event) || !EnterMovesOn(event)) {
            Base::keyPressEvent(event);
            return;
        }
        if (behaviour_.enterMove == EnterMove::BeforeKey) {
            MoveFocusOn(this);
            if (behaviour_.clearEnterKey)
                event->accept();
            else
                Base::keyPressEvent(event);
            return;
        }
        Base::keyPressEvent(event);
        MoveFocusOn(this);
        if (behaviour_.clearEnterKey)
            event->accept();
    }

private:
    void leaveEntry()
    {
        entered_ = false;
        runGuarded([this] {
            // Whatever code did to the colour meanwhile, the control leaves in its own.
            if (behaviour_.recolours)
                SetEntryColour(savedColour_);
            DoExit();
        });
    }

    EntryBehaviour behaviour_;
    QColor savedColour_;
    bool entered_ = false;
};

// Edit. With UsarEnter, Enter moves on before the edit sees the key, and the edit still gets it.
class TKvEdit : public TKvEntryControl<TEdit> {
    Q_OBJECT
    Q_PROPERTY(bool UsarEnter READ UsarEnter WRITE setUsarEnter)
public:
    explicit TKvEdit(QWidget *parent = nullptr);
    bool UsarEnter() const { return usarEnter_; }
    void setUsarEnter(bool v) { usarEnter_ = v; }

protected:
    bool EnterMovesOn(QKeyEvent *event) override;

private:
    bool usarEnter_ = true;
};

// Combo box whose text is always one of its items: each change puts the first item in place of an
// empty text or one that matches no item (case-sensitive), before the user's change handler
// runs. A change is the user's: picking an item or typing (not a text set by code). Enter moves on
// after the combo box has seen the key, which then goes no further.
class TKvComboBox : public TKvEntryControl<TComboBox> {
    Q_OBJECT
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE setComboStyle)
    Q_PROPERTY(Qt::CursorShape Cursor READ Cursor WRITE setCursorShape)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
    Q_ENUM(TComboBoxStyle)

    explicit TKvComboBox(QWidget *parent = nullptr);

    TComboBoxStyle Style() const { return style_; }
    // The list styles keep no text of their own. (Not setStyle: QWidget has one.)
    void setComboStyle(TComboBoxStyle style);
    Qt::CursorShape Cursor() const { return cursor().shape(); }
    void setCursorShape(Qt::CursorShape shape) { setCursor(shape); }
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }

    // The change handling: the text rule, then the user's change handler (changed()). Runs for
    // each change the user makes; derived choosers add their steps before it.
    virtual void Change();

signals:
    // The user's change handler.
    void changed();

private:
    void watchUserChanges();
    void userChanged();
    TComboBoxStyle style_ = csDropDown;
};

// Speed button of the family; it adds nothing, the customisation files name it by its class.
class TKvSpeedButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TKvSpeedButton(QWidget *parent = nullptr);
};

class TKvPageControl;

// A page of a page control: its caption is the tab's text.
class TTabSheet : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("AcceptsControls", "true")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE setTabVisible)
public:
    // A sheet made inside a page control becomes its last page.
    explicit TTabSheet(QWidget *parent = nullptr);
    TKvPageControl *PageControl() const;
    void setPageControl(TKvPageControl *pageControl);
    QString Caption() const { return caption_; }
    void setCaption(const QString &caption);
    // Whether the page's tab shows; a hidden page cannot be chosen.
    bool TabVisible() const { return tabVisible_; }
    void setTabVisible(bool on);

private:
    QString caption_;
    bool tabVisible_ = true;
};

// Page control with pages named by a list: each line of NewPage that no page has as its caption
// (compared in upper case) becomes a new sheet, owned by the form that holds the control and
// named after the control, "_Pagina" and the line's index. Once loaded from a form, the first page
// is the active one.
class TKvPageControl : public QTabWidget, public Loadable {
    Q_OBJECT
    Q_PROPERTY(QStringList NewPage READ NewPage WRITE setNewPage)
    Q_PROPERTY(int ActivePageIndex READ currentIndex WRITE setCurrentIndex)
public:
    explicit TKvPageControl(QWidget *parent = nullptr);
    void Loaded() override;

    const QStringList &NewPage() const { return newPage_; }
    // Throws kv::Exception when the form already owns a component of a new sheet's name.
    void setNewPage(const QStringList &lines);

    int PageCount() const { return count(); }
    TTabSheet *Page(int index) const;

private:
    QStringList newPage_;
};

// Registers the controls above (and TTabSheet) under their class names.
void RegisterKvEntryControls();

} // namespace kv
