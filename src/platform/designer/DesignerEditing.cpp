// The designer's editing operations: clipboard, alignment, size, tab order, form files and undo.
#include "platform/designer/FormDesigner.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Messages.h"
#include "platform/designer/DesignerDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>

#include <algorithm>

namespace kv {

namespace {

// Keys under which a non-visual component's designer position travels in clipboard text, since
// such a component has no geometry of its own to stream.
const QString LeftKey = QStringLiteral("Left");
const QString TopKey = QStringLiteral("Top");

// Reads the file in one go; a file that cannot be opened raises the designer's Exception carrying
// the file name and the system's reason.
QByteArray readWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível abrir %1: %2").arg(fileName, file.errorString()));
    return file.readAll();
}

// The properties of `saved` that `component` no longer has. Only those are written back: a
// reference streams as a bare name, which finds nothing when it points to another form.
TStreamedComponent changedSince(const QObject *component, const TStreamedComponent &saved)
{
    // The component is streamed afresh and compared key by key with the saved properties. For
    // example, saved Caption=A and Width=10 against a current Caption=B and Width=10 gives back
    // only Caption=A. Properties that exist now but were absent from the saved state are not
    // touched, and the result carries no children.
    const TStreamedComponent now = StreamComponent(component, nullptr);
    TStreamedComponent changed{saved.name, saved.className, {}, {}};
    for (const auto &[key, value] : saved.properties)
        if (now.property(key) != value)
            changed.properties.append({key, value});
    return changed;
}

} // namespace

const char *const TRFDesigner::ClipboardMimeType = "application/x-kv-form-components";

// Returns the selected components that are not inside another selected control, so a container and
// its contents are copied or cut once, through the container. The form is skipped, and non-visual
// components are taken without the ancestor walk.
QList<QObject *> TRFDesigner::topSelection() const
{
    QList<QObject *> top;
    for (const QPointer<QObject> &c : selection_) {
        if (!c || c == form_)
            continue;
        bool inside = false;
        if (c->isWidgetType())
            for (const QWidget *p = static_cast<QWidget *>(c.data())->parentWidget(); p && p != form_; p = p->parentWidget())
                inside = inside || IsSelected(p);
        if (!inside)
            top.append(c);
    }
    return top;
}

QList<QWidget *> TRFDesigner::alignableSelection() const
{
    QList<QWidget *> controls;
    // Only live, unlocked controls other than the form are aligned or sized; non-visual components
    // stay where they are.
    for (const QPointer<QObject> &c : selection_)
        if (c && c != form_ && c->isWidgetType() && !IsLocked(c))
            controls.append(static_cast<QWidget *>(c.data()));
    return controls;
}

void TRFDesigner::CopySelection()
{
    QString text;
    for (QObject *c : topSelection()) {
        // Each top component is streamed with its children, relative to the form.
        TStreamedComponent tree = StreamComponent(c, form_);
        if (!c->isWidgetType()) {
            const QPoint at = NonVisualPosition(c);
            // Top is prepended first and Left after it, so the text starts with Left, then Top,
            // ahead of the streamed properties.
            tree.properties.prepend({TopKey, QString::number(at.y())});
            tree.properties.prepend({LeftKey, QString::number(at.x())});
        }
        text += WriteTextForm(tree);
    }
    // An empty selection leaves the clipboard untouched.
    if (text.isEmpty())
        return;
    auto *mime = new QMimeData;
    // The private format carries the text for pasting, and the same text also goes out as plain
    // text.
    mime->setData(QLatin1String(ClipboardMimeType), text.toUtf8());
    mime->setText(text);
    QApplication::clipboard()->setMimeData(mime);
}

void TRFDesigner::CutSelection()
{
    // The list is taken before copying, so the components that go to the clipboard are the ones
    // deleted, and an empty selection records no undo step.
    const QList<QObject *> cut = topSelection();
    if (cut.isEmpty())
        return;
    CopySelection();
    DeleteComponents(cut);
}

QList<QObject *> TRFDesigner::PasteClipboard()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!form_ || !mime || !mime->hasFormat(QLatin1String(ClipboardMimeType)))
        return {};
    const QList<TStreamedComponent> roots = ReadTextForm(QString::fromUtf8(mime->data(QLatin1String(ClipboardMimeType))));
    QWidget *target = FirstSelectedControl();
    // A selected control that cannot hold children hands the paste to the nearest accepting parent
    // above it.
    if (target && target != form_ && !AcceptsControls(target))
        target = AcceptingParent(target->parentWidget());
    // A target that is not on this form, or no target at all, falls back to the form itself.
    if (!target || !(target == form_ || form_->isAncestorOf(target)))
        target = form_;
    // Pasted components are shifted one grid step right and down, so a copy pasted back onto the
    // same form does not sit exactly over its original.
    const QPoint offset(gridStep_, gridStep_);
    TComponentReader reader(form_);
    QList<QObject *> pasted;
    for (const TStreamedComponent &root : roots) {
        // A name already on the form is replaced by a free one for the class; an empty result
        // means no name could be made, and the root is skipped.
        const QString name = form_->FindComponent(root.name) ? FreeComponentName(form_, root.className) : root.name;
        if (name.isEmpty())
            continue;
        QObject *c = reader.Create(root, target, name);
        if (!c)
            continue;
        if (c->isWidgetType()) {
            auto *control = static_cast<QWidget *>(c);
            control->move(control->pos() + offset);
            control->show();
        } else {
            // Non-visual positions come from the Left and Top keys written by CopySelection,
            // reading 0 when a key is absent, plus the same offset.
            setNonVisualPosition(c, QPoint(root.property(LeftKey).value_or(QString()).toInt(),
                                           root.property(TopKey).value_or(QString()).toInt()) + offset);
        }
        pasted.append(c);
    }
    // Finish runs once after every root is created; then the whole paste becomes one undo step and
    // the new selection.
    reader.Finish();
    RecordCreation(pasted);
    setSelection(pasted);
    return pasted;
}

void TRFDesigner::DeleteComponents(const QList<QObject *> &components)
{
    QList<QObject *> freed, hidden;
    QStringList stay;
    for (QObject *c : components) {
        // The form, the designer itself, null entries and repeats are skipped.
        if (!c || c == form_ || c == this || freed.contains(c) || hidden.contains(c))
            continue;
        // Components the form does not own are deleted outright. The form's own controls can only
        // be hidden, and its own non-visual components stay and are reported once at the end.
        if (!isOwn(c))
            freed.append(c);
        else if (c->isWidgetType())
            hidden.append(c);
        else
            stay.append(c->objectName());
    }
    // Own controls inside freed containers leave them hidden, as if deleted themselves.
    QList<QObject *> kept = hidden;
    // ownInside finds these while their containers still exist, so their parent, bounds,
    // visibility and properties can be captured for undo.
    for (QObject *c : ownInside(freed))
        if (!kept.contains(c))
            kept.append(c);
    if (!freed.isEmpty() || !kept.isEmpty()) {
        // Both records are taken before anything is removed, since streaming needs the components
        // alive.
        const QList<KeptState> before = keptStates(kept);
        const QList<Snapshot> snapshots = snapshot(freed);
        const QList<QPointer<QObject>> hiding(hidden.cbegin(), hidden.cend());
        // Undo rebuilds the freed components under their old names, restores the kept controls'
        // state and selects everything that came back; redo repeats the removal. The step is
        // pushed before the first removal runs.
        pushStep({[this, snapshots, before] {
                      QList<QObject *> back = rebuild(snapshots);
                      restoreKept(before);
                      for (const KeptState &k : before)
                          if (k.component)
                              back.append(k.component);
                      setSelection(back);
                  },
                  [this, hiding, snapshots] { removeComponents(hiding, snapshots); }});
        removeComponents(hiding, snapshots);
    }
    if (!stay.isEmpty())
        messageSink().show(MessageKind::Information,
                           QStringLiteral("Os componentes do próprio formulário não podem ser apagados: %1")
                               .arg(stay.join(QStringLiteral(", "))));
}

void TRFDesigner::removeComponents(const QList<QPointer<QObject>> &hidden, const QList<Snapshot> &freed)
{
    if (!form_)
        return;
    // Hidden controls leave the selection, and the selection is announced once, only if one of
    // them was selected.
    bool deselected = false;
    for (const QPointer<QObject> &c : hidden) {
        if (!c)
            continue;
        static_cast<QWidget *>(c.data())->hide();
        deselected = selection_.removeAll(c) > 0 || deselected;
    }
    if (deselected)
        notifySelection();
    // Freed components are found again by name, so redo also works on objects rebuilt by an
    // earlier undo.
    freeByName(freed);
}

QWidget *TRFDesigner::containerFor(const QPointer<QWidget> &parent, const QString &parentName) const
{
    // A live pointer wins; otherwise the parent is looked up by its saved name, which finds a
    // container rebuilt by undo as a new object. A container outside the form, or none at all,
    // gives the form.
    QWidget *container = parent ? parent.data() : qobject_cast<QWidget *>(form_->FindComponent(parentName));
    return container && (container == form_ || form_->isAncestorOf(container)) ? container : form_.data();
}

bool TRFDesigner::isOwn(const QObject *component) const
{
    return form_ && form_->IsOwnComponent(component);
}

QList<QObject *> TRFDesigner::ownInside(const QList<QObject *> &freed) const
{
    QList<QObject *> inside;
    if (!form_)
        return inside;
    for (QObject *c : form_->Components()) {
        if (!c->isWidgetType() || !isOwn(c))
            continue;
        // An own control counts when any ancestor below the form is in the freed list; the inner
        // loop stops at the first such ancestor.
        for (const QWidget *p = static_cast<QWidget *>(c)->parentWidget(); p && p != form_; p = p->parentWidget())
            if (freed.contains(p)) {
                inside.append(c);
                break;
            }
    }
    return inside;
}

void TRFDesigner::releaseOwnControls(const QList<QObject *> &freed)
{
    for (QObject *c : ownInside(freed)) {
        auto *control = static_cast<QWidget *>(c);
        QWidget *outermost = nullptr;
        // The loop keeps the last match, the freed ancestor nearest the form, so the control moves
        // clear of every freed container at once; ownInside guarantees at least one match.
        for (QWidget *p = control->parentWidget(); p && p != form_; p = p->parentWidget())
            if (freed.contains(p))
                outermost = p;
        QWidget *stays = outermost->parentWidget();
        // The control's origin is mapped into the new parent's coordinates, so it keeps its place
        // on screen. For example, a control at (5,5) in a freed panel at (10,10), itself inside a
        // freed panel at (20,20) on the form, lands at (35,35) on the form.
        const QPoint at = control->mapTo(stays, QPoint());
        // The control is hidden and reparented before the containers are deleted, since deleting a
        // parent deletes its children.
        control->hide();
        control->setParent(stays);
        control->move(at);
    }
}

QList<TRFDesigner::KeptState> TRFDesigner::keptStates(const QList<QObject *> &components) const
{
    QList<KeptState> states;
    for (QObject *c : components) {
        KeptState k;
        k.component = c;
        if (c->isWidgetType()) {
            const auto *control = static_cast<const QWidget *>(c);
            k.parent = control->parentWidget();
            k.parentName = k.parent ? k.parent->objectName() : QString();
            k.bounds = control->geometry();
            // Visibility is read as not hidden, so a control shown inside a hidden parent counts
            // as shown.
            k.shown = !control->isHidden();
        }
        // The properties are streamed with no root, for later comparison by changedSince.
        k.properties = StreamComponent(c, nullptr);
        states.append(k);
    }
    return states;
}

void TRFDesigner::restoreKept(const QList<KeptState> &states)
{
    if (!form_)
        return;
    TComponentReader reader(form_);
    for (const KeptState &k : states) {
        if (!k.component)
            continue;
        // Properties go first, and only those that changed are applied; changedSince explains why
        // the rest are not rewritten.
        reader.Apply(k.component, changedSince(k.component, k.properties));
        if (!k.component->isWidgetType())
            continue;
        auto *control = static_cast<QWidget *>(k.component.data());
        // Reparenting comes before setGeometry because the bounds are relative to the parent;
        // setVisible comes last because setParent hides a widget.
        QWidget *parent = containerFor(k.parent, k.parentName);
        if (control->parentWidget() != parent)
            control->setParent(parent);
        control->setGeometry(k.bounds);
        control->setVisible(k.shown);
    }
    reader.Finish();
}

void TRFDesigner::AlignSelection(THorzAlign horizontal, TVertAlign vertical)
{
    const QList<QWidget *> controls = alignableSelection();
    if (controls.isEmpty())
        return;
    const QList<QObject *> changed(controls.cbegin(), controls.cend());
    const QList<Placement> before = placements(changed);
    // The first selected control is the anchor for sides and centres; the group is the union of
    // all their rectangles.
    const QRect anchor = controls.first()->geometry();
    QRect group;
    for (const QWidget *c : controls)
        group |= c->geometry();
    const QWidget *parent = controls.first()->parentWidget();
    // The parent's rect starts at (0,0) in the coordinates the children's geometry uses, so the
    // window range and the controls' positions are comparable.
    const QRect window = parent ? parent->rect() : group;

    // One axis at a time: `pos`/`size` read a rectangle along it, `place` moves a control along it.
    const auto alignAxis = [&](int mode, auto pos, auto size, auto place, int anchorPos, int anchorSize, int groupPos,
                               int groupSize, int windowPos, int windowSize) {
        // Modes are the enum values as ints: 0 leaves the axis alone, and any value past 5 falls
        // to the default.
        switch (mode) {
        case 1: // lefts or tops
            for (QWidget *c : controls)
                place(c, anchorPos);
            break;
        case 2: // centres
            for (QWidget *c : controls)
                place(c, anchorPos + (anchorSize - size(c->geometry())) / 2);
            break;
        case 3: // rights or bottoms
            for (QWidget *c : controls)
                place(c, anchorPos + anchorSize - size(c->geometry()));
            break;
        case 4: { // space equally between the outermost ones
            // With two controls there are no inner ones to spread, so nothing moves.
            if (controls.size() < 3)
                break;
            QList<QWidget *> ordered = controls;
            // Stable sorting by position keeps the selection order among controls that start at
            // the same place.
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&](const QWidget *a, const QWidget *b) { return pos(a->geometry()) < pos(b->geometry()); });
            int sizes = 0;
            for (const QWidget *c : ordered)
                sizes += size(c->geometry());
            // The free space inside the group is split into equal gaps between neighbours. For
            // example, a group at 0 of width 100 holding widths 10, 20 and 10 gives a gap of 60 /
            // 2 = 30 and places them at 0, 40 and 90, so the last one ends at 100.
            const double gap = double(groupSize - sizes) / (ordered.size() - 1);
            double at = groupPos;
            for (QWidget *c : ordered) {
                // at is a double so rounding errors do not pile up across many controls.
                place(c, qRound(at));
                at += size(c->geometry()) + gap;
            }
            break;
        }
        case 5: { // the group centred in its parent
            // One shift moves the whole group and keeps the controls' spacing. For example, a
            // group at 10 of width 100 in a window 200 wide moves by 0 + 50 − 10 = 40.
            const int by = windowPos + (windowSize - groupSize) / 2 - groupPos;
            for (QWidget *c : controls)
                place(c, pos(c->geometry()) + by);
            break;
        }
        default:
            break;
        }
    };
    // The horizontal pass runs first. It only changes x, so the anchor and group values given to
    // the vertical pass still hold.
    alignAxis(
        int(horizontal), [](const QRect &r) { return r.x(); }, [](const QRect &r) { return r.width(); },
        [](QWidget *c, int x) { c->move(x, c->y()); }, anchor.x(), anchor.width(), group.x(), group.width(), window.x(),
        window.width());
    alignAxis(
        int(vertical), [](const QRect &r) { return r.y(); }, [](const QRect &r) { return r.height(); },
        [](QWidget *c, int y) { c->move(c->x(), y); }, anchor.y(), anchor.height(), group.y(), group.height(), window.y(),
        window.height());
    // A step is recorded only if some control actually moved.
    recordPlacements(before, changed);
    UpdateMarks();
}

void TRFDesigner::SizeSelection(TSizeMode widthMode, int width, TSizeMode heightMode, int height)
{
    const QList<QWidget *> controls = alignableSelection();
    if (controls.isEmpty())
        return;
    const QList<QObject *> changed(controls.cbegin(), controls.cend());
    const QList<Placement> before = placements(changed);
    // The smallest and largest sizes are taken over all the controls before any is resized. For
    // example, widths 30, 50 and 40 give 30 when shrinking and 50 when growing.
    const auto target = [&](TSizeMode mode, int given, auto size) {
        int smallest = size(controls.first()), largest = smallest;
        for (const QWidget *c : controls) {
            smallest = qMin(smallest, size(c));
            largest = qMax(largest, size(c));
        }
        switch (mode) {
        case TSizeMode::ShrinkToSmallest: return smallest;
        case TSizeMode::GrowToLargest: return largest;
        // A given size is raised to at least 1.
        case TSizeMode::Absolute: return qMax(1, given);
        // No change gives 0, which the resize below reads as keeping the control's own size.
        default: return 0;
        }
    };
    const int w = target(widthMode, width, [](const QWidget *c) { return c->width(); });
    const int h = target(heightMode, height, [](const QWidget *c) { return c->height(); });
    for (QWidget *c : controls)
        c->resize(w > 0 ? w : c->width(), h > 0 ? h : c->height());
    recordPlacements(before, changed);
    UpdateMarks();
}

void TRFDesigner::AlignComponentsToGrid(const QList<QObject *> &components)
{
    // All components are moved to the grid under one undo step.
    const QList<Placement> before = placements(components);
    for (QObject *c : components)
        AlignToGrid(c);
    recordPlacements(before, components);
}

void TRFDesigner::SetTabOrder(const QList<QWidget *> &controls)
{
    // The batch object lives across every call, and positions are given from 0 in list order.
    const TabOrderBatch batch;
    for (int i = 0; i < controls.size(); ++i)
        setControlTabOrder(controls.at(i), i);
}

bool TRFDesigner::ExecuteAlignDialog()
{
    // Both dialogs run modally over the form and return false on cancel, leaving the selection as
    // it was.
    TAlignDialog dialog(form_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AlignSelection(dialog.Horizontal(), dialog.Vertical());
    return true;
}

bool TRFDesigner::ExecuteSizeDialog()
{
    TSizeDialog dialog(form_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SizeSelection(dialog.WidthMode(), dialog.WidthValue(), dialog.HeightMode(), dialog.HeightValue());
    return true;
}

bool TRFDesigner::ExecuteTabOrderDialog()
{
    if (!form_)
        return false;
    const QWidget *first = FirstSelectedControl();
    // The candidates are the siblings of the first selected control, or the form's direct children
    // when no control is selected or the form comes first.
    QWidget *parent = first && first != form_ ? first->parentWidget() : form_.data();
    QList<QWidget *> controls;
    for (QObject *child : parent->children())
        if (child->isWidgetType() && TForm::ownerOf(child) == form_ && IsWindowedControl(static_cast<QWidget *>(child)))
            controls.append(static_cast<QWidget *>(child));
    // The list starts in the current tab order; controls with equal order keep their child order.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget *a, const QWidget *b) { return controlTabOrder(a) < controlTabOrder(b); });
    TTabOrderDialog dialog(form_, controls);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SetTabOrder(dialog.Order());
    return true;
}

void TRFDesigner::ShowAlignPalette()
{
    if (!form_)
        return;
    // There is one palette per form: one found among any of the form's descendants is shown and
    // raised again, and no second one is made.
    auto *palette = form_->findChild<TAlignPalette *>();
    if (!palette)
        palette = new TAlignPalette(this, form_);
    palette->show();
    palette->raise();
}

namespace {

QString notAFormFile(const QString &fileName, const QString &why)
{
    return QStringLiteral("O arquivo %1 não é um arquivo de formulário: %2").arg(fileName, why);
}

} // namespace

void TRFDesigner::LoadFromFormFile(const QString &fileName, bool binary)
{
    if (!form_)
        return;
    const QByteArray bytes = readWholeFile(fileName);
    QList<TStreamedComponent> roots;
    try {
        roots = binary ? ReadBinaryForm(bytes) : ReadTextForm(QString::fromUtf8(bytes));
    } catch (const Exception &e) {
        // Parse failures are rethrown as not-a-form-file errors that name the file and keep the
        // parser's message.
        throw Exception(notAFormFile(fileName, e.message()));
    }
    // A file of a whole form: the form's own properties, then what it holds.
    if (roots.size() == 1 && !roots.first().children.isEmpty()
        && (roots.first().className.compare(form_->ClassName(), Qt::CaseInsensitive) == 0
            || !IsClassRegistered(roots.first().className)))
        roots = roots.first().children;
    // The unwrap applies only to a single root with children whose class is the form's, or unknown
    // here; the root's own properties are then dropped. A file left with nothing is refused.
    if (roots.isEmpty())
        throw Exception(notAFormFile(fileName, QStringLiteral("não há nenhum componente nele")));
    // A class that nothing here makes is acceptable only for a namesake of the form of that class.
    const std::function<void(const TStreamedComponent &)> check = [&](const TStreamedComponent &tree) {
        // The check walks the whole tree before anything loads, so a refused file changes nothing
        // on the form.
        const QObject *namesake = form_->FindComponent(tree.name);
        // Class names are compared without regard to case.
        if (!IsClassRegistered(tree.className) && !(namesake && classNameOf(namesake).compare(tree.className, Qt::CaseInsensitive) == 0))
            throw Exception(notAFormFile(fileName, QStringLiteral("a classe %1 de %2 não é conhecida").arg(tree.className, tree.name)));
        for (const TStreamedComponent &child : tree.children)
            check(child);
    };
    for (const TStreamedComponent &root : std::as_const(roots))
        check(root);
    // A form file carries no parent names; nesting comes from the tree itself.
    loadComponents(roots, {});
}

void TRFDesigner::LoadFromProfile(const QString &fileName)
{
    if (!form_)
        return;
    // The read result is discarded; only its exception for a file that cannot be opened matters.
    readWholeFile(fileName); // a missing file is an error, not an empty profile
    const IniFile profile(fileName);
    QList<TStreamedComponent> trees;
    QHash<QString, QString> parents;
    for (const QString &section : profile.sections()) {
        // Each section becomes one component named after the section, with no children, so every
        // one of them comes in at the top level.
        TStreamedComponent tree{section, profile.readString(section, QStringLiteral("Class")), {}, {}};
        // A customisation file names its classes under ClassName: it is refused here.
        if (!IsClassRegistered(tree.className))
            throw Exception(notAFormFile(fileName, QStringLiteral("a seção %1 não tem uma classe conhecida (chave Class)").arg(section)));
        // Only these four keys are taken, and only when present, written back as whole numbers.
        for (const char *key : {"Left", "Top", "Width", "Height"})
            if (profile.valueExists(section, QLatin1String(key)))
                tree.properties.append({QLatin1String(key), QString::number(profile.readInteger(section, QLatin1String(key), 0))});
        // The Parent value is kept for every section, even when empty, and resolved after loading,
        // once every named control exists.
        parents.insert(section, profile.readString(section, QStringLiteral("Parent")));
        trees.append(tree);
    }
    if (trees.isEmpty())
        throw Exception(notAFormFile(fileName, QStringLiteral("não há nenhum componente nele")));
    loadComponents(trees, parents);
}

void TRFDesigner::loadComponents(const QList<TStreamedComponent> &roots, const QHash<QString, QString> &parents)
{
    // The lambda holds copies of the trees and parent names, so redo can run it again after the
    // caller's lists are gone.
    const auto load = [this, roots, parents] {
        ClearSelection();
        // Every control the form does not own is deleted and every own control is hidden; those
        // named in the file are shown again as they are placed.
        freeOtherControls();
        for (QObject *c : form_->Components())
            if (c->isWidgetType() && isOwn(c))
                static_cast<QWidget *>(c)->hide();
        TComponentReader reader(form_);
        for (const TStreamedComponent &tree : roots)
            placeLoaded(tree, form_, reader);
        reader.Finish();
        // Parents are taken up once every control exists; a control keeps its place in its parent.
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            auto *control = qobject_cast<QWidget *>(form_->FindComponent(it.key()));
            auto *parent = qobject_cast<QWidget *>(form_->FindComponent(it.value()));
            // A link is skipped when either name finds no control, when the parent is the control
            // itself or one of its descendants (which would make a cycle), or when the parent
            // cannot hold controls.
            if (control && parent && parent != control && !control->isAncestorOf(parent) && AcceptsControls(parent)) {
                const QPoint at = control->pos();
                control->setParent(parent);
                control->move(at);
                control->show();
            }
        }
        UpdateMarks();
    };
    // The form's state is captured before any change so undo can return to it, and the step is
    // pushed before the first load runs.
    const FormState before = formState();
    pushStep({[this, before] { restoreFormState(before); }, load});
    load();
}

void TRFDesigner::placeLoaded(const TStreamedComponent &tree, QWidget *parent, TComponentReader &reader)
{
    QObject *existing = form_->FindComponent(tree.name);
    // The designer is itself one of the form's components and is never loaded over.
    if (existing == this)
        return;
    QObject *component = nullptr;
    // An own component, or a non-visual one of the same name, is updated in place rather than
    // replaced.
    if (existing && (isOwn(existing) || !existing->isWidgetType())) {
        reader.Apply(existing, tree);
        component = existing;
        if (existing->isWidgetType()) {
            auto *control = static_cast<QWidget *>(existing);
            // The control is reparented only when that would not put it inside itself.
            if (control->parentWidget() != parent && !control->isAncestorOf(parent))
                control->setParent(parent);
            control->show();
        }
    } else {
        TStreamedComponent alone = tree;
        // Children are stripped so the reader makes this component alone; each child then goes
        // through this method, which reuses any child that already exists.
        alone.children.clear();
        // A name still held by a control the form does not own is swapped for a free name of the
        // class.
        const QString name = existing ? FreeComponentName(form_, tree.className) : tree.name;
        component = reader.Create(alone, parent, name);
        if (component && component->isWidgetType())
            static_cast<QWidget *>(component)->show();
    }
    if (!component)
        return;
    // Children of a non-visual component are placed in that component's parent.
    QWidget *inside = component->isWidgetType() ? static_cast<QWidget *>(component) : parent;
    for (const TStreamedComponent &child : tree.children)
        placeLoaded(child, inside, reader);
}

void TRFDesigner::freeOtherControls()
{
    QList<QObject *> others;
    for (QObject *c : form_->Components())
        if (c->isWidgetType() && !isOwn(c))
            others.append(c);
    // Own controls inside are moved out first so they survive the deletions.
    releaseOwnControls(others);
    // Guarded pointers turn entries already deleted with their parent into null, and deleting null
    // does nothing. For example, with a panel and a button inside it both listed, deleting the
    // panel deletes the button too, and the button's later delete is skipped.
    const QList<QPointer<QObject>> guarded(others.cbegin(), others.cend());
    for (const QPointer<QObject> &c : guarded)
        delete c.data();
}

TRFDesigner::FormState TRFDesigner::formState() const
{
    FormState state;
    QList<QObject *> own, controls, nonVisual;
    for (QObject *c : form_->Components()) {
        if (c == this)
            continue;
        // Own components are recorded as kept state, and non-visual ones the form does not own are
        // snapshotted with their positions.
        if (isOwn(c))
            own.append(c);
        else if (!c->isWidgetType())
            nonVisual.append(c);
        else if (const QWidget *p = static_cast<QWidget *>(c)->parentWidget(); !p || p == form_ || isOwn(p))
            controls.append(c);
    }
    state.controls = snapshot(controls);
    state.own = keptStates(own);
    state.nonVisual = snapshot(nonVisual);
    return state;
}

void TRFDesigner::restoreFormState(const FormState &state)
{
    if (!form_)
        return;
    ClearSelection();
    freeOtherControls();
    QSet<QString> known;
    // Names are case-folded so matching ignores case.
    for (const Snapshot &s : state.nonVisual)
        known.insert(s.tree.name.toCaseFolded());
    QList<QPointer<QObject>> added;
    // Non-visual components missing from the saved state were added since, and are deleted.
    for (QObject *c : form_->Components())
        if (c != this && !c->isWidgetType() && !isOwn(c) && !known.contains(c->objectName().toCaseFolded()))
            added.append(c);
    for (const QPointer<QObject> &c : added)
        delete c.data();
    // Other controls are rebuilt from scratch, since freeOtherControls has just deleted them all.
    rebuild(state.controls);
    restoreKept(state.own);
    TComponentReader reader(form_);
    // Non-visual components that remain get back their changed properties and their position in
    // place.
    for (const Snapshot &s : state.nonVisual)
        if (QObject *c = form_->FindComponent(s.tree.name)) {
            reader.Apply(c, changedSince(c, s.tree));
            setNonVisualPosition(c, s.nonVisualAt);
        }
    reader.Finish();
    // rebuild selects what it makes, so the selection is cleared again after the restore.
    ClearSelection();
    UpdateMarks();
}

void TRFDesigner::pushStep(UndoStep step)
{
    // Steps run by Undo or Redo record nothing of their own.
    if (replaying_)
        return;
    if (savedAt_ > undoCount_)
        savedAt_ = -1; // the saved state was among the steps undone, which this step drops
    // Any redo steps above the current count are dropped. For example, with five steps, three done
    // and the save taken after step four, the saved mark becomes -1, the list is cut to three and
    // the new step becomes the fourth.
    undoSteps_.resize(undoCount_);
    undoSteps_.append(std::move(step));
    ++undoCount_;
}

void TRFDesigner::Undo()
{
    if (!CanUndo())
        return;
    // replaying_ is set around the run so the actions it triggers, which call pushStep, add no
    // steps; the step is copied out before it runs.
    replaying_ = true;
    const UndoStep step = undoSteps_.at(--undoCount_);
    runGuarded(step.undo);
    replaying_ = false;
    UpdateMarks();
}

void TRFDesigner::Redo()
{
    if (!CanRedo())
        return;
    replaying_ = true;
    // Redo runs the step at the current count and then moves past it.
    const UndoStep step = undoSteps_.at(undoCount_++);
    runGuarded(step.redo);
    replaying_ = false;
    UpdateMarks();
}

void TRFDesigner::RecordPropertyChange(QObject *component, const char *property, const QVariant &before, const QVariant &after)
{
    RecordPropertyChanges({{component, property, before, after}});
}

void TRFDesigner::RecordPropertyChanges(const QList<TPropertyChange> &changes)
{
    // Steps find components by name: a rename is found by its new name when undone and by its
    // old one when redone.
    struct Change {
        QString nameBefore, nameAfter;
        QByteArray property;
        QVariant before, after;
    };
    QList<Change> recorded;
    for (const TPropertyChange &c : changes) {
        // Null components and unchanged values are skipped; a list that yields nothing records no
        // step.
        if (!c.component || c.before == c.after)
            continue;
        const QString name = c.component->objectName();
        // The component's current name is taken as the after-name, so the change must already be
        // applied when it is recorded. For a rename from A to B, undo looks up B and sets A, and
        // redo looks up A and sets B.
        const bool rename = c.property == "objectName";
        recorded.append({rename ? c.before.toString() : name, name, c.property, c.before, c.after});
    }
    if (recorded.isEmpty())
        return;
    const auto apply = [this, recorded](bool undo) {
        for (const Change &c : recorded) {
            const QString name = undo ? c.nameAfter : c.nameBefore;
            // The form is matched by its own name first, then the components are searched; a name
            // that finds nothing is skipped.
            QObject *component = !form_ ? nullptr : form_->objectName() == name ? form_.data() : form_->FindComponent(name);
            if (!component)
                continue;
            component->setProperty(c.property.constData(), undo ? c.before : c.after);
            // The inspector shows the value given back.
            emit componentChanged(component);
        }
    };
    pushStep({[apply] { apply(true); }, [apply] { apply(false); }});
}

void TRFDesigner::RecordCreation(const QList<QObject *> &components)
{
    if (components.isEmpty())
        return;
    // Snapshots are taken after the components exist; undo deletes them by name and redo rebuilds
    // them with the same names.
    const QList<Snapshot> snapshots = snapshot(components);
    pushStep({[this, snapshots] { freeByName(snapshots); }, [this, snapshots] { rebuild(snapshots); }});
}

QList<TRFDesigner::Placement> TRFDesigner::placements(const QList<QObject *> &components) const
{
    QList<Placement> result;
    for (const QObject *c : components) {
        if (!c)
            continue;
        QWidget *parent = c->isWidgetType() ? static_cast<const QWidget *>(c)->parentWidget() : nullptr;
        // A placement keeps the parent both as a pointer and by name, so containerFor can find a
        // container that undo rebuilt.
        result.append({c->objectName(), parent, parent ? parent->objectName() : QString(), boundsOf(c)});
    }
    return result;
}

void TRFDesigner::recordPlacements(const QList<Placement> &before, const QList<QObject *> &components)
{
    const QList<Placement> after = placements(components);
    // The lists are compared entry by entry, so both must come from the same components in the
    // same order; only bounds and parent pointers count.
    bool changed = before.size() != after.size();
    for (qsizetype i = 0; !changed && i < before.size(); ++i)
        changed = before.at(i).bounds != after.at(i).bounds || before.at(i).parent != after.at(i).parent;
    if (changed)
        pushStep({[this, before] { applyPlacements(before); }, [this, after] { applyPlacements(after); }});
}

void TRFDesigner::applyPlacements(const QList<Placement> &list)
{
    for (const Placement &p : list) {
        // Components are looked up by name, since undo and redo may have replaced the objects.
        QObject *c = form_ ? form_->FindComponent(p.name) : nullptr;
        if (!c)
            continue;
        if (c->isWidgetType()) {
            auto *control = static_cast<QWidget *>(c);
            if (QWidget *parent = containerFor(p.parent, p.parentName); control->parentWidget() != parent) {
                // setParent hides a widget, so its visibility is read first and put back after.
                const bool shown = !control->isHidden();
                control->setParent(parent);
                control->setVisible(shown);
            }
            // Bounds are set after reparenting because they are relative to the parent.
            control->setGeometry(p.bounds);
        } else {
            setNonVisualPosition(c, p.bounds.topLeft());
        }
        emit componentChanged(c);
    }
}

QList<TRFDesigner::Snapshot> TRFDesigner::snapshot(const QList<QObject *> &components) const
{
    // The form's own components inside are never freed with their container, so they are no
    // part of what comes back with it either.
    const std::function<void(TStreamedComponent &)> pruneOwn = [&](TStreamedComponent &tree) {
        // A child counts as own when its name finds an own component of the form; such children
        // are cut at every depth before the tree is stored.
        tree.children.removeIf([this](const TStreamedComponent &child) { return isOwn(form_->FindComponent(child.name)); });
        for (TStreamedComponent &child : tree.children)
            pruneOwn(child);
    };
    QList<Snapshot> result;
    for (const QObject *c : components) {
        // Controls keep their parent pointer and non-visual components their designer position;
        // each holds only the default of the other.
        Snapshot s{StreamComponent(c, form_), c->isWidgetType() ? static_cast<const QWidget *>(c)->parentWidget() : nullptr,
                   c->isWidgetType() ? QPoint() : NonVisualPosition(c)};
        pruneOwn(s.tree);
        result.append(s);
    }
    return result;
}

QList<QObject *> TRFDesigner::rebuild(const QList<Snapshot> &snapshots)
{
    QList<QObject *> made;
    if (!form_)
        return made;
    TComponentReader reader(form_);
    for (const Snapshot &s : snapshots) {
        // Components come back under their saved names, in their saved parent if it is still alive
        // and on the form otherwise.
        QObject *c = reader.Create(s.tree, s.parent ? s.parent.data() : form_.data(), s.tree.name);
        if (!c)
            continue;
        if (c->isWidgetType())
            static_cast<QWidget *>(c)->show();
        else
            setNonVisualPosition(c, s.nonVisualAt);
        made.append(c);
    }
    reader.Finish();
    // The rebuilt components become the selection.
    setSelection(made);
    return made;
}

void TRFDesigner::freeByName(const QList<Snapshot> &snapshots)
{
    if (!form_)
        return;
    QList<QObject *> freed;
    for (const Snapshot &s : snapshots)
        if (QObject *c = form_->FindComponent(s.tree.name); c && !isOwn(c))
            freed.append(c);
    releaseOwnControls(freed);
    const QList<QPointer<QObject>> guarded(freed.cbegin(), freed.cend());
    for (const QPointer<QObject> &c : guarded)
        delete c.data();
}

} // namespace kv
