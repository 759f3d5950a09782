#include "platform/designer/FormDesigner.h"

#include <QWidget>

namespace kv {

// Paints the grid, the selection and its handles above the designed form's controls.
class DesignerOverlay : public QWidget {
public:
    using QWidget::QWidget;
};

TRFDesigner::TRFDesigner(TForm *owner) : TComponent(owner), form_(owner) {}

TRFDesigner::~TRFDesigner()
{
    setActive(false);
}

void TRFDesigner::setActive(bool on)
{
    if (on == active_)
        return;
    active_ = on;
    if (!on) {
        ClearSelection();
        insertions_ = 0;
    }
}

void TRFDesigner::setShowNonVisual(bool on)
{
    showNonVisual_ = on;
}

void TRFDesigner::setLockedControls(const QStringList &names)
{
    lockedControls_ = names;
    UpdateMarks();
}

void TRFDesigner::setGridStep(int step)
{
    gridStep_ = qMax(1, step);
    UpdateMarks();
}

QObject *TRFDesigner::Selected(int index) const
{
    return index >= 0 && index < selection_.size() ? selection_.at(index).data() : nullptr;
}

QWidget *TRFDesigner::FirstSelectedControl() const
{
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
    selection_.clear();
    if (component)
        selection_.append(component);
    UpdateMarks();
    emit selectionChanged();
    if (OnSelectControl)
        OnSelectControl(this, component && component->isWidgetType() ? static_cast<QWidget *>(component) : nullptr);
}

void TRFDesigner::ToggleSelection(QObject *component)
{
    if (!component)
        return;
    if (IsSelected(component))
        selection_.removeAll(component);
    else
        selection_.append(component);
    UpdateMarks();
    emit selectionChanged();
    if (OnSelectControl)
        OnSelectControl(this, FirstSelectedControl());
}

void TRFDesigner::SelectAll()
{
    selection_.clear();
    if (form_)
        for (QObject *c : form_->Components())
            if (c != this && (c->isWidgetType() || showNonVisual_))
                selection_.append(c);
    UpdateMarks();
    emit selectionChanged();
    if (OnSelectControl)
        OnSelectControl(this, FirstSelectedControl());
}

void TRFDesigner::ClearSelection()
{
    if (selection_.isEmpty())
        return;
    SelectComponent(nullptr);
}

bool TRFDesigner::IsLocked(const QObject *component) const
{
    return component && lockedControls_.contains(component->objectName(), Qt::CaseInsensitive);
}

void TRFDesigner::AlignToGrid(QObject *component)
{
    const auto snap = [this](const QPoint &p) {
        return QPoint(qRound(double(p.x()) / gridStep_) * gridStep_, qRound(double(p.y()) / gridStep_) * gridStep_);
    };
    if (!component || IsLocked(component))
        return;
    if (component->isWidgetType()) {
        auto *control = static_cast<QWidget *>(component);
        control->move(snap(control->pos()));
    } else {
        setNonVisualPosition(component, snap(NonVisualPosition(component)));
    }
    UpdateMarks();
}

void TRFDesigner::UpdateMarks()
{
    if (overlay_)
        overlay_->update();
}

void TRFDesigner::BeginInsertion()
{
    ++insertions_;
}

void TRFDesigner::EndInsertion()
{
    if (insertions_ > 0)
        --insertions_;
    if (QWidget *grabber = QWidget::mouseGrabber(); grabber && form_ && (grabber == form_ || form_->isAncestorOf(grabber)))
        grabber->releaseMouse();
}

QWidget *TRFDesigner::ControlOfWindow(QWidget *window) const
{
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
    while (w && !AcceptsControls(w))
        w = w->parentWidget();
    return w;
}

QPoint TRFDesigner::NonVisualPosition(const QObject *component) const
{
    return nonVisualPositions_.value(component);
}

void TRFDesigner::setNonVisualPosition(QObject *component, const QPoint &position)
{
    if (!component)
        return;
    if (!nonVisualPositions_.contains(component))
        connect(component, &QObject::destroyed, this, [this](QObject *gone) { nonVisualPositions_.remove(gone); });
    nonVisualPositions_.insert(component, position);
    UpdateMarks();
}

QWidget *TRFDesigner::Placeholder(const QObject *) const
{
    return nullptr;
}

bool TRFDesigner::eventFilter(QObject *watched, QEvent *event)
{
    return TComponent::eventFilter(watched, event);
}

} // namespace kv
