#include "shared/KvEntryControls.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Exceptions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <utility>

namespace kv {

namespace {

// Reaches QWidget's protected step to the next control, the one Tab takes.
struct FocusChain : QWidget {
    static void next(QWidget *from) { (from->*&FocusChain::focusNextPrevChild)(true); }
};

struct FocusedEntry {
    QPointer<QWidget> control;
    std::function<void()> leave;
    QMetaObject::Connection watch;
};

FocusedEntry &focusedEntry()
{
    static FocusedEntry entry;
    return entry;
}

// Gives the noted control its own colour back; it is forgotten first, since its exit step may
// move the focus again.
void leaveFocusedEntry()
{
    FocusedEntry &entry = focusedEntry();
    const std::function<void()> leave = std::exchange(entry.leave, {});
    const bool alive = !entry.control.isNull();
    entry.control = nullptr;
    if (alive && leave)
        leave();
}

} // namespace

void NoteFocusedEntry(QWidget *control, std::function<void()> leave)
{
    FocusedEntry &entry = focusedEntry();
    if (entry.control && entry.control != control)
        leaveFocusedEntry();
    entry.control = control;
    entry.leave = std::move(leave);
    if (entry.watch)
        return;
    // Focus that reaches a control that is no family member (a grid, a plain edit) ends the
    // noted control's visit too; focus in another window (a message box) does not.
    entry.watch = QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        const QWidget *noted = focusedEntry().control;
        if (noted && now && now->window() == noted->window() && now != noted && !noted->isAncestorOf(now))
            leaveFocusedEntry();
    });
}

void ForgetFocusedEntry(const QWidget *control)
{
    FocusedEntry &entry = focusedEntry();
    if (entry.control == control) {
        entry.control = nullptr;
        entry.leave = {};
    }
}

bool IsEnterKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void MoveFocusOn(QWidget *control)
{
    // Starting at the parent skips the control's own answer to Tab; the form then moves on from
    // its focused control.
    FocusChain::next(control->isWindow() ? control : control->parentWidget());
}

TKvEdit::TKvEdit(QWidget *parent)
    : TKvEntryControl({.enterMove = EnterMove::BeforeKey, .clearEnterKey = false}, parent)
{
}

bool TKvEdit::EnterMovesOn(QKeyEvent *)
{
    return usarEnter_;
}

TKvComboBox::TKvComboBox(QWidget *parent)
    : TKvEntryControl({.enterMove = EnterMove::AfterKey, .clearEnterKey = true}, parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QComboBox::activated, this, &TKvComboBox::userChanged);
    watchUserChanges();
}

void TKvComboBox::setComboStyle(TComboBoxStyle style)
{
    style_ = style;
    setEditable(style == csDropDown || style == csSimple);
    watchUserChanges(); // a new edit comes with the editable styles
}

void TKvComboBox::watchUserChanges()
{
    if (QLineEdit *edit = lineEdit())
        connect(edit, &QLineEdit::textEdited, this, &TKvComboBox::userChanged, Qt::UniqueConnection);
}

void TKvComboBox::userChanged()
{
    runGuarded([this] { Change(); });
}

void TKvComboBox::Change()
{
    // An empty list has no first item: the text stays as it is and the handler still runs.
    const QString text = Text();
    if ((text.isEmpty() || findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) && count() > 0)
        setText(itemText(0));
    emit changed();
}

TKvSpeedButton::TKvSpeedButton(QWidget *parent) : TSpeedButton(parent) {}

TTabSheet::TTabSheet(QWidget *parent) : QWidget(parent)
{
    if (auto *pages = qobject_cast<TKvPageControl *>(parent))
        setPageControl(pages);
}

TKvPageControl *TTabSheet::PageControl() const
{
    // A page lies in the page control's stack of pages, not directly in the control.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *pages = qobject_cast<TKvPageControl *>(p))
            return pages->indexOf(this) >= 0 ? pages : nullptr;
    return nullptr;
}

void TTabSheet::setPageControl(TKvPageControl *pageControl)
{
    TKvPageControl *current = PageControl();
    if (current == pageControl)
        return;
    if (current)
        current->removeTab(current->indexOf(this));
    if (pageControl)
        pageControl->addTab(this, caption_);
}

void TTabSheet::setCaption(const QString &caption)
{
    caption_ = caption;
    if (TKvPageControl *pages = PageControl())
        pages->setTabText(pages->indexOf(this), caption);
}

void TTabSheet::setTabVisible(bool on)
{
    tabVisible_ = on;
    if (TKvPageControl *pages = PageControl())
        pages->setTabVisible(pages->indexOf(this), on);
}

TKvPageControl::TKvPageControl(QWidget *parent) : QTabWidget(parent) {}

void TKvPageControl::Loaded()
{
    if (count() > 0)
        setCurrentIndex(0);
}

TTabSheet *TKvPageControl::Page(int index) const
{
    return qobject_cast<TTabSheet *>(widget(index));
}

void TKvPageControl::setNewPage(const QStringList &lines)
{
    newPage_ = lines;
    auto *form = qobject_cast<TForm *>(window());
    for (int n = 0; n < newPage_.size(); ++n) {
        const QString caption = newPage_[n];
        bool present = false;
        for (int i = 0; i < count() && !present; ++i)
            present = tabText(i).toUpper() == caption.toUpper();
        if (present)
            continue;
        const QString name = objectName() + QLatin1String("_Pagina") + QString::number(n);
        // A form finds its components by name: two of one name would hide each other.
        if (form && form->FindComponent(name))
            throw Exception(QStringLiteral("A component named %1 already exists").arg(name));
        auto *sheet = new TTabSheet(this);
        sheet->setObjectName(name);
        sheet->setCaption(caption);
        if (form)
            form->InsertComponent(sheet);
    }
}

void RegisterKvEntryControls()
{
    RegisterControlClass<TKvEdit>("TKvEdit");
    RegisterControlClass<TKvComboBox>("TKvComboBox");
    RegisterControlClass<TKvSpeedButton>("TKvSpeedButton");
    RegisterControlClass<TKvPageControl>("TKvPageControl");
    RegisterControlClass<TTabSheet>("TTabSheet");
}

} // namespace kv
