/*
 * Puts a form into design mode: activating it installs an application-wide event filter that keeps
 * keys, focus changes and mouse input from the form's widgets and turns them into selecting,
 * moving, sizing and rubber-band gestures. Alternatively, while an insertion is under way, it
 * forwards mouse input as Windows-style messages through OnMessage. The Gesture record carries
 * state from a left press to its release. Every selection change goes through setSelection or
 * notifySelection, which repaint the overlay and tell listeners. Non-visual components get
 * placeholders in a strip below the controls. Positions the user or code gave survive between
 * sessions in nonVisualPositions_, while automatically chosen ones are dropped when the
 * placeholders go.
 */
#include "platform/designer/FormDesigner.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "platform/core/Messages.h"
#include "platform/designer/DesignerDialogs.h"
#include "platform/designer/DesignerWidgets.h"

namespace kv {

// What the left button started on the form, from its press to its release.
struct TRFDesigner::Gesture {
    // Pending is a press that has not yet moved by the start-drag distance; it becomes Moving or
    // Band once it does.
    enum Kind { None, Pending, Moving, Sizing, Band } kind = None;
    // Screen position of the press; every later delta is measured from it.
    QPoint pressGlobal;
    // Pending and Moving: the pressed component; Sizing: the control.
    QPointer<QObject> anchor;
    // Pending on a container that the press selected: a drag draws a band in it instead.
    bool bandIfDragged = false;
    // The widget whose direct children a band selects; band is kept in its coordinates.
    QPointer<QWidget> container;
    // Shift or Ctrl at the press: the band adds to the current selection instead of replacing it.
    bool bandAdds = false;
    QRect band; // in the container's coordinates
    // Index into grabHandles() order, 0 being the top-left corner and going clockwise; -1 when not
    // sizing.
    int handle = -1;
    // Geometry of the sized control at the press, in its parent's coordinates.
    QRect startBounds;
    // Each moved component with its top-left at the start of the drag; moves are applied as start
    // plus offset, so no error builds up over many mouse moves.
    QList<QPair<QPointer<QObject>, QPoint>> starts;
    // Where the moved or sized components stood, for the undo step.
    QList<Placement> before;
};

TRFDesigner::TRFDesigner(TForm *owner) : TComponent(owner), form_(owner), gesture_(std::make_unique<Gesture>())
{
    // Without a form the designer cannot be activated, because setActive returns on a null form_.
    if (!owner)
        return;
    connect(owner, &TForm::destroying, this, [this] {
        // No notification: the form is going, so neither focus is cleared nor a selection signal
        // sent.
        stop(false);
        // What follows runs in the form's base destructors, where it is a TForm no more.
        disconnect(form_, nullptr, this, nullptr);
        form_ = nullptr;
    });
    connect(owner, &TForm::componentRemoved, this, &TRFDesigner::forgetComponent);
    connect(owner, &TForm::componentInserted, this, [this](QObject *component) {
        // A component added during a session that shows placeholders gets one at once;
        // addPlaceholder itself passes over controls.
        if (active_ && showNonVisual_)
            addPlaceholder(component);
    });
}

TRFDesigner::~TRFDesigner()
{
    // The form announces this designer's own removal from its list while the designer is
    // already half destroyed: hear nothing more from it.
    if (form_)
        disconnect(form_, nullptr, this, nullptr);
    // Tears the session down without clearing focus or sending selection signals.
    stop(false);
}

void TRFDesigner::setActive(bool on)
{
    // A repeated call changes nothing.
    if (on == active_)
        return;
    if (!on) {
        stop(true);
        return;
    }
    if (!form_)
        return;
    // The focused control leaves as at run time (an entry control gets its own colour back)
    // before the session keeps focus changes from the form's controls. In a window that is not
    // active, Qt would tell it nothing.
    if (QWidget *focused = form_->focusWidget()) {
        // hasFocus() is false when the form's window is not active, and clearFocus then delivers
        // no FocusOut, so one is sent by hand.
        const bool told = focused->hasFocus();
        focused->clearFocus();
        if (!told) {
            QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(focused, &leave);
        }
    }
    // active_ is set before the filter goes in, because the filter does nothing while active_ is
    // false.
    active_ = true;
    MarkSaved(); // a session begins with nothing to save
    qApp->installEventFilter(this);
    // The overlay hands all of its painting back to paintMarks.
    overlay_ = new DesignerOverlay(form_, [this](QPainter &painter) { paintMarks(painter); });
    overlay_->show();
    if (showNonVisual_)
        showPlaceholders();
    // Raises the placeholders and then the overlay, so that the marks lie above every control.
    restack();
}

void TRFDesigner::stop(bool notify)
{
    // Nothing to undo when no session runs.
    if (!active_)
        return;
    // A control that a click focused while designing never saw the focus come: it must not
    // see it leave either, once the session is over.
    if (notify && form_)
        if (QWidget *focused = form_->focusWidget())
            focused->clearFocus();
    active_ = false;
    qApp->removeEventFilter(this);
    *gesture_ = Gesture();
    // Placeholders go before the overlay, and their positions are saved as they go.
    removePlaceholders();
    // overlay_ is a QPointer, so this is harmless if the overlay is already gone.
    delete overlay_.data();
    // The alignment palette belongs to the session.
    if (form_)
        delete form_->findChild<TAlignPalette *>();
    // A new session never starts in insertion mode.
    insertions_ = 0;
    // ClearSelection notifies only when something was selected; without notify the list is cleared
    // silently.
    if (notify)
        ClearSelection();
    else
        selection_.clear();
}

void TRFDesigner::setShowNonVisual(bool on)
{
    // Also stored while inactive; it then takes effect when the next session starts.
    showNonVisual_ = on;
    if (!active_)
        return;
    if (on)
        showPlaceholders();
    else
        removePlaceholders();
    UpdateMarks();
}

void TRFDesigner::setLockedControls(const QStringList &names)
{
    // IsLocked compares these names with objectName ignoring case.
    lockedControls_ = names;
    UpdateMarks();
}

void TRFDesigner::setGridStep(int step)
{
    // Clamped to at least 1, so snap never divides by zero.
    gridStep_ = qMax(1, step);
    UpdateMarks();
}

QObject *TRFDesigner::Selected(int index) const
{
    // Out of range or already-destroyed entries give nullptr.
    return index >= 0 && index < selection_.size() ? selection_.at(index).data() : nullptr;
}

QWidget *TRFDesigner::FirstSelectedControl() const
{
    // Selection order decides; the result may be the form itself when it is selected.
    for (const QPointer<QObject> &c : selection_)
        if (c && c->isWidgetType())
            return static_cast<QWidget *>(c.data());
    return nullptr;
}

bool TRFDesigner::IsSelected(const QObject *component) const
{
    for (const QPointer<QObject> &c : selection_)
        if (c == component)
            return true;
    return false;
}

void TRFDesigner::SelectComponent(QObject *component)
{
    // A null component leaves the selection empty, because setSelection drops nulls.
    setSelection({component});
}

void TRFDesigner::ToggleSelection(QObject *component)
{
    if (!component)
        return;
    if (IsSelected(component))
        selection_.removeAll(component);
    else
        selection_.append(component);
    // Toggling always notifies, even when the list order alone changed.
    notifySelection();
}

void TRFDesigner::SelectAll()
{
    QList<QObject *> all;
    if (form_)
        for (QObject *c : form_->Components()) {
            // A hidden control (one the session deleted among them) is not there to select.
            const bool shows = c->isWidgetType() ? static_cast<QWidget *>(c)->isVisibleTo(form_) : showNonVisual_;
            if (c != this && shows)
                all.append(c);
        }
    setSelection(all);
}

void TRFDesigner::ClearSelection()
{
    // No signal when the selection is already empty.
    if (selection_.isEmpty())
        return;
    setSelection({});
}

void TRFDesigner::setSelection(const QList<QObject *> &components)
{
    selection_.clear();
    // Nulls and duplicates are dropped, and the order given is kept.
    for (QObject *c : components)
        if (c && !IsSelected(c))
            selection_.append(c);
    notifySelection();
}

void TRFDesigner::notifySelection()
{
    // The callback receives the first selected control, which is null when only non-visual
    // components or nothing are selected.
    UpdateMarks();
    emit selectionChanged();
    if (OnSelectControl)
        OnSelectControl(this, FirstSelectedControl());
}

void TRFDesigner::forgetComponent(QObject *gone)
{
    // take() removes the entry even when its placeholder is already gone; deleting a null pointer
    // does nothing.
    delete placeholders_.take(gone).data();
    autoPlaces_.remove(gone);
    const qsizetype before = selection_.size();
    // Entries whose objects were already destroyed are swept out along with the removed one.
    selection_.removeIf([gone](const QPointer<QObject> &c) { return !c || c == gone; });
    // Listeners hear of it only when the selection really shrank.
    if (selection_.size() != before)
        notifySelection();
}

bool TRFDesigner::IsLocked(const QObject *component) const
{
    // A null component is never locked.
    return component && lockedControls_.contains(component->objectName(), Qt::CaseInsensitive);
}

int TRFDesigner::snap(int value) const
{
    // Rounds to the nearest grid line: with step 8, 13 gives qRound(1.625) * 8 = 16 and 11 gives
    // qRound(1.375) * 8 = 8.
    return qRound(double(value) / gridStep_) * gridStep_;
}

QPoint TRFDesigner::snap(const QPoint &point) const
{
    return QPoint(snap(point.x()), snap(point.y()));
}

void TRFDesigner::AlignToGrid(QObject *component)
{
    if (!component || IsLocked(component))
        return;
    // Only the top-left snaps; the size stays as it is, and no componentChanged is emitted here.
    moveComponent(component, snap(boundsOf(component).topLeft()));
    UpdateMarks();
}

void TRFDesigner::UpdateMarks()
{
    if (overlay_)
        overlay_->update();
}

void TRFDesigner::BeginInsertion()
{
    // Insertions nest as a counter; a gesture in progress is dropped.
    ++insertions_;
    *gesture_ = Gesture();
    UpdateMarks();
}

void TRFDesigner::EndInsertion()
{
    // The counter never drops below zero.
    if (insertions_ > 0)
        --insertions_;
    // A widget of the form that grabbed the mouse during the insertion lets it go.
    if (QWidget *grabber = QWidget::mouseGrabber(); grabber && form_ && (grabber == form_ || form_->isAncestorOf(grabber)))
        grabber->releaseMouse();
}

QWidget *TRFDesigner::ControlOfWindow(QWidget *window) const
{
    // Climbs from the widget under the mouse to the form or to the first widget the form owns, so
    // the inner parts of a compound control stand for the control; crossing into another window
    // gives null.
    for (QWidget *w = window; w; w = w->parentWidget()) {
        if (w == form_)
            return w;
        if (TForm::ownerOf(w) == form_)
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QWidget *TRFDesigner::AcceptingParent(QWidget *control)
{
    QWidget *w = control;
    // Climbs to the nearest widget that accepts controls; null when no ancestor does.
    while (w && !AcceptsControls(w))
        w = w->parentWidget();
    return w;
}

QPoint TRFDesigner::NonVisualPosition(const QObject *component) const
{
    // A shown placeholder's live position comes first; an unknown component gives QPoint(0, 0).
    if (const DesignerPlaceholder *placeholder = placeholders_.value(component))
        return placeholder->pos();
    return nonVisualPositions_.value(component);
}

void TRFDesigner::setNonVisualPosition(QObject *component, const QPoint &position)
{
    if (!component)
        return;
    // The destroyed connection is made only on a component's first entry, so the map loses
    // destroyed components without piling up connections.
    if (!nonVisualPositions_.contains(component))
        connect(component, &QObject::destroyed, this, [this](QObject *gone) { nonVisualPositions_.remove(gone); });
    nonVisualPositions_.insert(component, position);
    // A given position is no longer automatic, so removePlaceholders will keep it.
    autoPlaces_.remove(component);
    if (DesignerPlaceholder *placeholder = placeholders_.value(component))
        placeholder->move(position);
    UpdateMarks();
}

QWidget *TRFDesigner::Placeholder(const QObject *component) const
{
    return placeholders_.value(component);
}

QWidget *TRFDesigner::Overlay() const
{
    return overlay_;
}

void TRFDesigner::showPlaceholders()
{
    // The strip is measured once per showing and reset by removePlaceholders.
    if (!strip_) {
        // The strip starts below every control of the form, so that no placeholder covers one.
        int top = form_->height();
        for (const QObject *child : form_->children())
            if (child->isWidgetType() && TForm::ownerOf(child) == form_ && !static_cast<const QWidget *>(child)->isHidden())
                top = qMax(top, static_cast<const QWidget *>(child)->geometry().bottom() + 1);
        // The form's height and limits are remembered so that they can be restored when the
        // placeholders go.
        strip_ = Strip{top, form_->height(), form_->minimumHeight(), form_->maximumHeight()};
    }
    // Kept places first, so that the automatic ones keep clear of them.
    for (QObject *c : form_->Components())
        if (nonVisualPositions_.contains(c))
            addPlaceholder(c);
    // The second pass adds only components still without a placeholder, because addPlaceholder
    // skips the others.
    for (QObject *c : form_->Components())
        addPlaceholder(c);
}

void TRFDesigner::addPlaceholder(QObject *component)
{
    // Skips null, the designer itself, controls, and components that already have a live
    // placeholder.
    if (!component || component == this || component->isWidgetType() || placeholders_.value(component))
        return;
    auto *placeholder = new DesignerPlaceholder(component, form_);
    placeholders_.insert(component, placeholder);
    if (nonVisualPositions_.contains(component)) {
        placeholder->move(nonVisualPositions_.value(component));
    } else {
        const QPoint place = freePlaceholderPlace();
        placeholder->move(place);
        // Remembered as automatic, so the place is not kept past the session unless the
        // placeholder is moved.
        autoPlaces_.insert(component, place);
    }
    // A place kept from an earlier session may lie in the strip, below the form's own height.
    growFormToHold(placeholder->geometry());
    placeholder->show();
    // The new placeholder would otherwise lie above the overlay.
    restack();
    UpdateMarks();
}

void TRFDesigner::removePlaceholders()
{
    // Works on the map taken out of the member, which is left empty while the placeholders are
    // deleted.
    const auto placeholders = std::exchange(placeholders_, {});
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it) {
        if (!it.value())
            continue;
        // A place in the strip is the session's; one the user or code gave is the component's.
        QObject *component = it.value()->Component();
        const auto automatic = autoPlaces_.constFind(component);
        // A placeholder still on its automatic place is forgotten; one at a given place, or moved
        // away from its automatic one (say from (4, 324) to (36, 324)), keeps that position for
        // the next session.
        if (component && (automatic == autoPlaces_.cend() || *automatic != it.value()->pos()))
            nonVisualPositions_.insert(component, it.value()->pos());
        delete it.value().data();
    }
    autoPlaces_.clear();
    // The limits come back before the resize, so the old height is not held up by the raised
    // minimum.
    if (strip_ && strip_->grown && form_) {
        // The form gets its size back.
        form_->setMinimumHeight(strip_->minimumHeight);
        form_->setMaximumHeight(strip_->maximumHeight);
        form_->resize(form_->width(), strip_->formHeight);
    }
    strip_.reset();
}

// Scans a row-major grid of 28-pixel squares 4 apart in the strip and returns the first one that
// overlaps no existing placeholder; the loop ends because there are finitely many placeholders.
QPoint TRFDesigner::freePlaceholderPlace() const
{
    constexpr int Gap = 4;
    constexpr int Step = DesignerPlaceholder::Size + Gap;
    const int top = strip_ ? strip_->top : 0;
    // With width 200, (200 - 4) / 32 gives 6 per row, so index 7 lands at (36, top + 36); a narrow
    // form still gets one column.
    const int perRow = qMax(1, (form_->width() - Gap) / Step);
    for (int i = 0;; ++i) {
        const QRect place(Gap + i % perRow * Step, top + Gap + i / perRow * Step, DesignerPlaceholder::Size, DesignerPlaceholder::Size);
        bool taken = false;
        for (const QPointer<DesignerPlaceholder> &p : placeholders_)
            taken = taken || (p && p->geometry().intersects(place));
        if (!taken)
            return place.topLeft();
    }
}

void TRFDesigner::growFormToHold(const QRect &place)
{
    constexpr int Gap = 4;
    // Room for the square plus a 4-pixel gap below it.
    const int height = place.bottom() + 1 + Gap;
    // Only while a strip exists, and the form only ever grows here.
    if (!strip_ || height <= form_->height())
        return;
    strip_->grown = true;
    // The maximum is raised before the minimum so that the minimum never exceeds it.
    form_->setMaximumHeight(qMax(form_->maximumHeight(), height));
    form_->setMinimumHeight(qMax(form_->minimumHeight(), height));
    form_->resize(form_->width(), height);
}

void TRFDesigner::restack()
{
    for (const QPointer<DesignerPlaceholder> &p : std::as_const(placeholders_))
        if (p)
            p->raise();
    if (overlay_)
        overlay_->raise();
}

bool TRFDesigner::isDesigned(const QWidget *widget) const
{
    // Any widget inside the form's window, placeholders included, except the overlay.
    return form_ && widget != overlay_ && widget->window() == form_;
}

QObject *TRFDesigner::componentAt(QWidget *window) const
{
    // A placeholder stands for its component, which is null once that component is gone.
    if (const auto *placeholder = dynamic_cast<DesignerPlaceholder *>(window))
        return placeholder->Component();
    return ControlOfWindow(window);
}

QRect TRFDesigner::boundsOf(const QObject *component) const
{
    if (component->isWidgetType())
        return static_cast<const QWidget *>(component)->geometry();
    // A non-visual component's bounds are its placeholder square at its position.
    return QRect(NonVisualPosition(component), QSize(DesignerPlaceholder::Size, DesignerPlaceholder::Size));
}

QRect TRFDesigner::formBoundsOf(const QObject *component) const
{
    // In form coordinates; a null rect means there is nothing to mark: no placeholder, the form
    // itself, or a control outside the form.
    if (!component->isWidgetType()) {
        const DesignerPlaceholder *placeholder = placeholders_.value(component);
        return placeholder ? placeholder->geometry() : QRect();
    }
    const auto *control = static_cast<const QWidget *>(component);
    if (control == form_ || !form_->isAncestorOf(control))
        return QRect();
    return QRect(control->mapTo(form_, QPoint()), control->size());
}

void TRFDesigner::moveComponent(QObject *component, const QPoint &topLeft)
{
    if (component->isWidgetType())
        static_cast<QWidget *>(component)->move(topLeft);
    else
        setNonVisualPosition(component, topLeft);
}

QList<QObject *> TRFDesigner::movableSelection() const
{
    // The form and locked components never move.
    const auto moves = [this](const QObject *c) { return c && c != form_ && !IsLocked(c); };
    QList<QObject *> movable;
    for (const QPointer<QObject> &c : selection_) {
        if (!moves(c))
            continue;
        if (c->isWidgetType()) {
            const auto *control = static_cast<const QWidget *>(c.data());
            if (!form_->isAncestorOf(control))
                continue;
            // A control whose selected, movable ancestor moves already comes along with it; moving
            // it too would apply the offset twice.
            bool carried = false;
            for (const QWidget *p = control->parentWidget(); p && p != form_; p = p->parentWidget())
                carried = carried || (IsSelected(p) && moves(p));
            if (carried)
                continue;
        }
        movable.append(c);
    }
    return movable;
}

// The first selected, unlocked control with a handle under the point wins; its handle index is
// written through handle.
QWidget *TRFDesigner::handleAt(const QPoint &formPoint, int *handle) const
{
    for (const QPointer<QObject> &c : selection_) {
        if (!c || !c->isWidgetType() || IsLocked(c))
            continue;
        const QRect bounds = formBoundsOf(c);
        if (bounds.isNull())
            continue;
        const QList<QRect> handles = grabHandles(bounds);
        for (int i = 0; i < handles.size(); ++i) {
            // One pixel of slack around the small square.
            if (handles.at(i).adjusted(-1, -1, 1, 1).contains(formPoint)) {
                *handle = i;
                return static_cast<QWidget *>(c.data());
            }
        }
    }
    return nullptr;
}

QWidget *TRFDesigner::dropTarget(const QPoint &global, const QList<QObject *> &moved) const
{
    // A drop outside the form gives null, and the moved controls keep their parents.
    if (!form_->rect().contains(form_->mapFromGlobal(global)))
        return nullptr;
    // Descends to the deepest widget under the point, visiting children from the top of the
    // z-order down.
    QWidget *under = form_;
    for (;;) {
        const QPoint local = under->mapFromGlobal(global);
        QWidget *next = nullptr;
        const QObjectList &children = under->children();
        for (auto it = children.crbegin(); it != children.crend() && !next; ++it) {
            if (!(*it)->isWidgetType())
                continue;
            auto *child = static_cast<QWidget *>(*it);
            // The moved controls themselves are passed over, so a control is never dropped into
            // itself or into its own children.
            if (child->isWindow() || child->isHidden() || child == overlay_ || dynamic_cast<DesignerPlaceholder *>(child)
                || moved.contains(child))
                continue;
            if (child->geometry().contains(local))
                next = child;
        }
        if (!next)
            break;
        under = next;
    }
    return AcceptingParent(ControlOfWindow(under));
}

bool TRFDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Outside a session, the filter passes everything on.
    if (!active_ || !form_ || !watched->isWidgetType())
        return TComponent::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, the key goes to the focus widget as a key press (which stops here) and
        // no shortcut of the form fires.
        if (!isDesigned(widget))
            break;
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (!isDesigned(widget))
            break;
        runGuarded([&] { keyPress(static_cast<QKeyEvent *>(event)); });
        // Swallowed: the designed control never sees the key.
        return true;
    // These are swallowed for designed widgets as well, so the controls see no key release,
    // context menu or wheel.
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
    // Qt gives a clicked control the focus before any filter sees the click: the focus change
    // itself is kept from the control, which would run its run-time behaviour (an entry
    // control turns aqua, a data-aware one reads or writes its field).
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
        if (!isDesigned(widget))
            break;
        // Nor is a designed control painted as focused: the focus goes once Qt is done giving it.
        if (event->type() == QEvent::FocusIn && widget != form_)
            QMetaObject::invokeMethod(
                this,
                [this, focused = QPointer<QWidget>(widget)] {
                    if (active_ && focused && focused->hasFocus())
                        focused->clearFocus();
                },
                Qt::QueuedConnection);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!isDesigned(widget))
            break;
        runGuarded([&] {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // During an insertion the raw mouse input goes out as messages; otherwise it drives
            // the designer's gestures. A double click outside an insertion is swallowed without
            // any action.
            if (Inserting())
                sendMessage(widget, mouse);
            else if (event->type() == QEvent::MouseButtonPress)
                mousePress(widget, mouse);
            else if (event->type() == QEvent::MouseMove)
                mouseMove(mouse);
            else if (event->type() == QEvent::MouseButtonRelease)
                mouseRelease(mouse);
        });
        return true;
    case QEvent::Resize:
        // The overlay follows the form's size; the case then falls through to repaint the marks.
        if (widget == form_ && overlay_)
            overlay_->setGeometry(form_->rect());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (isDesigned(widget))
            UpdateMarks();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // A new child of the form may otherwise lie above the placeholders and the overlay.
        if (widget == form_)
            restack();
        break;
    case QEvent::ZOrderChange:
        // A control raised above the marks by code goes back under them.
        if (widget->parentWidget() == form_ && widget != overlay_ && !dynamic_cast<DesignerPlaceholder *>(widget))
            restack();
        break;
    default:
        break;
    }
    return TComponent::eventFilter(watched, event);
}

void TRFDesigner::keyPress(QKeyEvent *event)
{
    int key = event->key();
    if (OnKeyDown) {
        const auto handler = OnKeyDown; // the handler may replace itself
        // A key of 0 after the handler has run ends handling here.
        handler(this, key, event->modifiers());
        if (key == 0)
            return;
    }
    // Only Shift, Ctrl and Alt count, so Meta or keypad flags do not spoil the undo and redo
    // matches.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Z && mods == Qt::ControlModifier) {
        Undo();
        return;
    }
    if ((key == Qt::Key_Y && mods == Qt::ControlModifier) || (key == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        Redo();
        return;
    }
    QPoint direction;
    switch (key) {
    case Qt::Key_Left: direction = {-1, 0}; break;
    case Qt::Key_Right: direction = {1, 0}; break;
    case Qt::Key_Up: direction = {0, -1}; break;
    case Qt::Key_Down: direction = {0, 1}; break;
    default: return;
    }
    const Qt::KeyboardModifiers shift = event->modifiers();
    // Arrows with Alt or Meta do nothing.
    if (shift & (Qt::AltModifier | Qt::MetaModifier))
        return;
    // Ctrl moves by the grid step: with step 8, Ctrl+Right moves 8 pixels.
    const QPoint by = direction * ((shift & Qt::ControlModifier) ? gridStep_ : 1);
    QList<QObject *> changing;
    // Shift resizes every selected unlocked control, children of selected containers included,
    // whereas a move takes only movableSelection().
    if (shift & Qt::ShiftModifier) {
        for (const QPointer<QObject> &c : selection_)
            if (c && c->isWidgetType() && c != form_ && !IsLocked(c))
                changing.append(c);
    } else {
        changing = movableSelection();
    }
    // Placements are captured before any change so that one undo step covers all of them.
    const QList<Placement> placed = placements(changing);
    for (QObject *c : changing) {
        const QRect before = boundsOf(c);
        if (shift & Qt::ShiftModifier) {
            // Width and height never drop below 1 pixel.
            static_cast<QWidget *>(c)->resize(qMax(1, before.width() + by.x()), qMax(1, before.height() + by.y()));
        } else {
            moveComponent(c, before.topLeft() + by);
        }
        // Only components whose bounds really changed are reported.
        if (boundsOf(c) != before)
            emit componentChanged(c);
    }
    recordPlacements(placed, changing);
    UpdateMarks();
}

void TRFDesigner::mousePress(QWidget *receiver, QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    QObject *component = componentAt(receiver);
    // Right-clicking an unselected component selects it alone; an existing selection survives a
    // right-click inside it.
    if (event->button() == Qt::RightButton) {
        if (component && component != form_ && !IsSelected(component))
            SelectComponent(component);
        if (popupMenu_)
            popupMenu_->popup(global);
        return;
    }
    // Other buttons, and presses on nothing the designer knows, start no gesture.
    if (event->button() != Qt::LeftButton || !component)
        return;
    Gesture &g = *gesture_;
    g = Gesture();
    g.pressGlobal = global;
    int handle = -1;
    // Handles take priority over everything, so a press on a handle sizes without changing the
    // selection.
    if (QWidget *control = handleAt(form_->mapFromGlobal(global), &handle)) {
        g.kind = Gesture::Sizing;
        g.anchor = control;
        g.handle = handle;
        g.startBounds = control->geometry();
        g.before = placements({control});
        return;
    }
    const bool toggles = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // A press on the bare form starts a 1×1 band there at once.
    if (component == form_) {
        g.kind = Gesture::Band;
        g.container = form_;
        g.bandAdds = toggles;
        g.band = QRect(form_->mapFromGlobal(global), QSize(1, 1));
        UpdateMarks();
        return;
    }
    const bool wasSelected = IsSelected(component);
    if (toggles)
        ToggleSelection(component);
    else if (!wasSelected)
        SelectComponent(component);
    // A Ctrl or Shift press that deselected the component starts nothing.
    if (!IsSelected(component))
        return;
    g.kind = Gesture::Pending;
    g.anchor = component;
    // A press that newly selects a container turns into a band inside it when dragged, whereas
    // pressing an already selected container drags it.
    g.bandIfDragged = !toggles && !wasSelected && component->isWidgetType() && AcceptsControls(static_cast<QWidget *>(component));
}

void TRFDesigner::mouseMove(QMouseEvent *event)
{
    Gesture &g = *gesture_;
    const QPoint global = event->globalPosition().toPoint();
    const QPoint delta = global - g.pressGlobal;
    if (g.kind == Gesture::Pending) {
        // Manhattan distance below the platform's start-drag distance counts as a click.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        if (g.bandIfDragged && g.anchor) {
            g.kind = Gesture::Band;
            g.container = static_cast<QWidget *>(g.anchor.data());
        } else {
            g.kind = Gesture::Moving;
            // The moving set and its starting placements are fixed once, at the start of the drag.
            const QList<QObject *> moving = movableSelection();
            for (QObject *c : moving)
                g.starts.append({c, boundsOf(c).topLeft()});
            g.before = placements(moving);
        }
    }
    switch (g.kind) {
    case Gesture::Moving: {
        QPoint by = delta;
        if (snapToGrid_ && !g.starts.isEmpty()) {
            // The pressed component lands on the grid; the others keep their distance to it.
            QPoint reference = g.starts.first().second;
            for (const auto &[c, start] : std::as_const(g.starts))
                if (c == g.anchor)
                    reference = start;
            by = snap(reference + delta) - reference;
        }
        for (const auto &[c, start] : std::as_const(g.starts))
            if (c)
                moveComponent(c, start + by);
        break;
    }
    case Gesture::Sizing: {
        auto *control = static_cast<QWidget *>(g.anchor.data());
        if (!control)
            break;
        const QRect &from = g.startBounds;
        // right and bottom are one past the last pixel, so right - left is the width.
        int left = from.x(), top = from.y(), right = from.x() + from.width(), bottom = from.y() + from.height();
        const auto edge = [this](int at, int by) { return snapToGrid_ ? snap(at + by) : at + by; };
        const int h = g.handle; // clockwise from the top-left corner
        // Left edge for handles 0, 6 and 7, right edge for 2 to 4, top for 0 to 2, bottom for 4 to
        // 6; the side handles 1, 3, 5 and 7 move a single edge.
        if (h == 0 || h == 6 || h == 7)
            left = qMin(edge(left, delta.x()), right - 1);
        if (h >= 2 && h <= 4)
            right = qMax(edge(right, delta.x()), left + 1);
        if (h <= 2)
            top = qMin(edge(top, delta.y()), bottom - 1);
        if (h >= 4 && h <= 6)
            bottom = qMax(edge(bottom, delta.y()), top + 1);
        control->setGeometry(left, top, right - left, bottom - top);
        break;
    }
    case Gesture::Band:
        if (g.container)
            g.band = QRect(g.container->mapFromGlobal(g.pressGlobal), g.container->mapFromGlobal(global)).normalized();
        UpdateMarks();
        break;
    default:
        break;
    }
}

void TRFDesigner::mouseRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The gesture is taken out and reset first, so the final repaint shows no band.
    const Gesture g = std::exchange(*gesture_, Gesture());
    switch (g.kind) {
    case Gesture::Moving: {
        QList<QObject *> moved;
        for (const auto &[c, start] : g.starts)
            if (c)
                moved.append(c);
        QWidget *target = dropTarget(event->globalPosition().toPoint(), moved);
        for (const auto &[c, start] : g.starts) {
            if (!c)
                continue;
            bool changed = boundsOf(c).topLeft() != start;
            auto *control = c->isWidgetType() ? static_cast<QWidget *>(c.data()) : nullptr;
            // Dropped over another accepting widget, the control is reparented there at the same
            // screen position.
            if (control && target && control->parentWidget() != target) {
                const QPoint onScreen = control->mapToGlobal(QPoint());
                const bool shown = !control->isHidden();
                control->setParent(target);
                control->move(target->mapFromGlobal(onScreen));
                // Qt's setParent hides the widget, so a control that was showing is shown again.
                if (shown)
                    control->show();
                changed = true;
            }
            if (changed)
                emit componentChanged(c);
        }
        recordPlacements(g.before, moved);
        break;
    }
    case Gesture::Sizing:
        // A press on a handle with no change of size records nothing.
        if (g.anchor && static_cast<QWidget *>(g.anchor.data())->geometry() != g.startBounds) {
            emit componentChanged(g.anchor);
            recordPlacements(g.before, {g.anchor.data()});
        }
        break;
    case Gesture::Band: {
        if (!g.container)
            break;
        QList<QObject *> touched;
        // Adding keeps the existing selection; setSelection drops any duplicates.
        if (g.bandAdds)
            for (const QPointer<QObject> &c : std::as_const(selection_))
                touched.append(c);
        for (QObject *c : form_->Components()) {
            QRect bounds;
            if (c->isWidgetType()) {
                const auto *control = static_cast<const QWidget *>(c);
                // Only direct, unhidden children of the band's container are hit.
                if (control->parentWidget() != g.container || control->isHidden())
                    continue;
                bounds = control->geometry();
            } else if (g.container == form_ && placeholders_.value(c)) {
                bounds = placeholders_.value(c)->geometry();
            }
            if (bounds.intersects(g.band))
                touched.append(c);
        }
        setSelection(touched);
        break;
    }
    default:
        break;
    }
    UpdateMarks();
}

void TRFDesigner::sendMessage(QWidget *receiver, QMouseEvent *event)
{
    const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
    unsigned number = 0;
    switch (event->type()) {
    case QEvent::MouseMove:
        number = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
        // Buttons other than left and right give 0, and the event is dropped.
        number = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
        break;
    case QEvent::MouseButtonRelease:
        number = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
        break;
    case QEvent::MouseButtonDblClick:
        number = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : 0;
        break;
    default:
        break;
    }
    if (number == 0 || !OnMessage)
        return;
    quint32 keys = 0;
    if (event->buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    const QPoint at = event->position().toPoint();
    // Packs y into the high 16 bits and x into the low 16: (30, 12) gives 0x000C001E; a negative
    // coordinate keeps only its low 16 bits.
    TMessage message{receiver, number, keys, (quint32(at.y()) & 0xFFFF) << 16 | (quint32(at.x()) & 0xFFFF)};
    // Called through a copy, so the handler may replace itself.
    const auto handler = OnMessage;
    handler(this, message);
}

void TRFDesigner::paintMarks(QPainter &painter) const
{
    if (!form_)
        return;
    // Grid dots on the form's free space; a step this small would only grey it over.
    if (gridStep_ >= 4) {
        // Dots appear only where no unhidden child widget, placeholders included, covers the form;
        // the overlay itself is left out.
        QRegion free(form_->rect());
        for (QObject *child : form_->children())
            if (child->isWidgetType() && child != overlay_ && !static_cast<QWidget *>(child)->isWindow()
                && !static_cast<QWidget *>(child)->isHidden())
                free -= static_cast<QWidget *>(child)->geometry();
        QList<QPoint> dots;
        // Dots start one step in from the edge, not at 0.
        for (int y = gridStep_; y < form_->height(); y += gridStep_)
            for (int x = gridStep_; x < form_->width(); x += gridStep_)
                dots.append(QPoint(x, y));
        painter.setClipRegion(free);
        painter.setPen(Qt::black);
        painter.drawPoints(dots.constData(), int(dots.size()));
        painter.setClipping(false);
    }
    for (const QPointer<QObject> &c : selection_) {
        if (!c)
            continue;
        const QRect bounds = formBoundsOf(c);
        if (bounds.isNull())
            continue;
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one, because a 1-pixel pen draws a rect one pixel wider and taller than given.
        painter.drawRect(bounds.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        // Locked controls show grey handles.
        painter.setBrush(IsLocked(c) ? Qt::gray : Qt::black);
        for (const QRect &handle : grabHandles(bounds))
            painter.drawRect(handle.adjusted(0, 0, -1, -1));
    }
    const Gesture &g = *gesture_;
    if (g.kind == Gesture::Band && g.container) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The band is kept in container coordinates and is moved into form coordinates only to be
        // drawn.
        painter.drawRect(QRect(g.container->mapTo(form_, g.band.topLeft()), g.band.size()).adjusted(0, 0, -1, -1));
    }
}

} // namespace kv
