#include "platform/core/Controls.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Messages.h"
#include "platform/core/NumberFormat.h"
#include "platform/core/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace kv {

namespace {

// A user's handler runs through the guard of user actions; a copy runs, as the handler may
// replace itself.
void runHandler(const std::function<void(QObject *sender)> &handler, QObject *sender)
{
    if (handler) {
        const auto current = handler;
        runGuarded([&] { current(sender); });
    }
}

} // namespace

void setControlColor(QWidget *control, const QColor &colour)
{
    QPalette p = control->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    control->setPalette(p);
}

QColor controlColor(const QWidget *control)
{
    return control->palette().color(QPalette::Active, QPalette::Base);
}

QColor windowColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor menuColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor parentColour(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    return (parent ? parent->palette() : QApplication::palette()).color(QPalette::Active, QPalette::Window);
}

bool FocusStaysInside(const QWidget *control, const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    return (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) &&
           control->window()->focusWidget() == control;
}

void setBounds(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

int ClampedPosition(int value, bool *clamped)
{
    const int bounded = qBound(-MaxControlExtent, value, MaxControlExtent);
    if (clamped)
        *clamped = bounded != value;
    return bounded;
}

int ClampedSize(int value, bool *clamped)
{
    const int bounded = qBound(0, value, MaxControlExtent);
    if (clamped)
        *clamped = bounded != value;
    return bounded;
}

QColor ColorFromTColor(int value)
{
    if (value >= 0)
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // The system colours the forms use, by their index.
    const QPalette palette = QApplication::palette();
    switch (value & 0xFF) {
    case 4: // menu
    case 15: // button face
        return palette.color(QPalette::Button);
    case 5: // window
        return palette.color(QPalette::Base);
    case 7: // menu text
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 16: // button shadow
        return palette.color(QPalette::Dark);
    case 17: // grey text
        return palette.color(QPalette::Disabled, QPalette::Text);
    default:
        return palette.color(QPalette::WindowText);
    }
}

namespace {

const char *const AlignProperty = "kvAlign";

// Lays out the aligned controls of one parent again whenever the parent changes size: top ones
// stack down from the top, bottom ones up from the bottom, then left and right ones in what is
// left, and client ones fill the rest.
class ControlAligner : public QObject {
public:
    explicit ControlAligner(QWidget *parent) : QObject(parent) { parent->installEventFilter(this); }

    void realign()
    {
        if (realigning_)
            return;
        realigning_ = true;
        auto *parent = static_cast<QWidget *>(this->parent());
        QRect free = parent->contentsRect();
        const auto aligned = [parent](TAlign kind) {
            QList<QWidget *> controls;
            for (QObject *child : parent->children())
                if (child->isWidgetType() && controlAlign(static_cast<QWidget *>(child)) == kind)
                    controls.append(static_cast<QWidget *>(child));
            return controls;
        };
        for (QWidget *c : aligned(TAlign::alTop)) {
            c->setGeometry(free.left(), free.top(), free.width(), c->height());
            free.setTop(free.top() + c->height());
        }
        for (QWidget *c : aligned(TAlign::alBottom)) {
            c->setGeometry(free.left(), free.bottom() + 1 - c->height(), free.width(), c->height());
            free.setBottom(free.bottom() - c->height());
        }
        for (QWidget *c : aligned(TAlign::alLeft)) {
            c->setGeometry(free.left(), free.top(), c->width(), free.height());
            free.setLeft(free.left() + c->width());
        }
        for (QWidget *c : aligned(TAlign::alRight)) {
            c->setGeometry(free.right() + 1 - c->width(), free.top(), c->width(), free.height());
            free.setRight(free.right() - c->width());
        }
        for (QWidget *c : aligned(TAlign::alClient))
            c->setGeometry(free);
        realigning_ = false;
    }

    // An aligned control that code moves or sizes goes back to its place.
    void watch(QWidget *control) { control->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest ||
            type == QEvent::ParentChange)
            realign();
        return false;
    }

private:
    bool realigning_ = false;
};

// Controls that left the focus chain (no focus policy) keep their place at the end of the tab
// order listed so far.
void appendControlsOutOfChain(QWidget *parent, QList<QWidget *> &controls)
{
    const QSet<QWidget *> listed(controls.cbegin(), controls.cend());
    for (QObject *child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(child);
        if (!listed.contains(w) && IsWindowedControl(w) && !w->isWindow())
            controls.append(w);
    }
}

// The focusable controls of one parent in their tab order.
QList<QWidget *> tabOrderOf(QWidget *parent)
{
    QList<QWidget *> controls;
    if (!parent)
        return controls;
    QWidget *first = parent->nextInFocusChain();
    for (QWidget *w = first; w && w != parent; w = w->nextInFocusChain()) {
        if (w->parentWidget() == parent && w->focusPolicy() != Qt::NoFocus && !controls.contains(w))
            controls.append(w);
        if (w->nextInFocusChain() == first)
            break;
    }
    appendControlsOutOfChain(parent, controls);
    return controls;
}

} // namespace

TAlign controlAlign(const QWidget *control)
{
    const QVariant v = control->property(AlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::alNone;
}

void setControlAlign(QWidget *control, TAlign align)
{
    control->setProperty(AlignProperty, static_cast<int>(align));
    QWidget *parent = control->parentWidget();
    if (!parent || align == TAlign::alNone || align == TAlign::alCustom)
        return;
    ControlAligner *aligner = nullptr;
    for (QObject *child : parent->children())
        if ((aligner = dynamic_cast<ControlAligner *>(child)))
            break;
    if (!aligner)
        aligner = new ControlAligner(parent);
    aligner->watch(control);
    aligner->realign();
}

namespace {

// The tab orders set while a TabOrderBatch lives. Nothing relinks the focus chain meanwhile, so
// a window's chain is still the one first looked at, with the widgets made since at its end.
struct PendingTabOrders {
    int depth = 0;
    // Where each widget stood in its window's focus chain; a widget moved to another parent of
    // the same window keeps its place there.
    struct ChainPlace {
        QPointer<QWidget> widget; // null once the widget is gone and its address may be reused
        QPointer<QWidget> window;
        qsizetype place;
    };
    QHash<const QWidget *, ChainPlace> chainPlaces;
    struct Chain {
        QPointer<QWidget> window;
        qsizetype length;
    };
    QList<Chain> chains;
    struct Order {
        QPointer<QWidget> parent;
        // The parent's controls in the focus chain, in their tab order.
        QList<QPointer<QWidget>> controls;
        // The parent's children when the order was last brought up to date; while none has
        // left since, the new ones are those after the last of them.
        qsizetype childrenSeen = 0;
        QPointer<QObject> lastChildSeen;
        quint64 touched = 0;
    };
    QHash<const QWidget *, Order> orders;
    quint64 touches = 0;
};
PendingTabOrders *pendingTabOrders = nullptr;

// The length of the window's chain, whose places are noted the first time it is asked for.
qsizetype placeChainOf(PendingTabOrders &pending, QWidget *window)
{
    for (const PendingTabOrders::Chain &chain : std::as_const(pending.chains))
        if (chain.window == window)
            return chain.length;
    qsizetype place = 0;
    for (QWidget *w = window; w && !pending.chainPlaces.contains(w); w = w->nextInFocusChain())
        pending.chainPlaces.insert(w, {w, window, place++});
    pending.chains.append({window, place});
    return place;
}

bool inFocusChain(const QObject *child)
{
    return child && child->isWidgetType() && !static_cast<const QWidget *>(child)->isWindow() &&
           static_cast<const QWidget *>(child)->focusPolicy() != Qt::NoFocus;
}

// The parent's controls in the focus chain, in the order the chain had when the batch first
// looked at its window: a cycle, read from the parent on. Widgets made since come last.
QList<QWidget *> chainOrderOf(PendingTabOrders &pending, QWidget *parent)
{
    QWidget *window = parent->window();
    const qsizetype length = placeChainOf(pending, window);
    const auto placeOf = [&](QWidget *w) -> qsizetype {
        const auto at = pending.chainPlaces.constFind(w);
        return at != pending.chainPlaces.cend() && at->widget == w && at->window == window ? at->place : -1;
    };
    const qsizetype parentPlace = parent == window ? 0 : placeOf(parent);
    const qsizetype start = parentPlace < 0 ? length : parentPlace;
    QList<QPair<qsizetype, QWidget *>> placed;
    for (QObject *child : parent->children()) {
        if (!inFocusChain(child))
            continue;
        auto *w = static_cast<QWidget *>(child);
        if (const qsizetype place = placeOf(w); place >= 0)
            placed.append({place > start ? place - start : place + length - start, w});
    }
    std::sort(placed.begin(), placed.end());
    QList<QWidget *> controls;
    for (const auto &[place, w] : std::as_const(placed))
        controls.append(w);
    return controls;
}

// The parent's order while a batch lives, brought up to date in place.
PendingTabOrders::Order &pendingOrderOf(PendingTabOrders &pending, QWidget *parent)
{
    PendingTabOrders::Order &order = pending.orders[parent];
    const QObjectList &children = parent->children();
    const bool onlyAdded = order.parent == parent && children.size() >= order.childrenSeen &&
                           (order.childrenSeen == 0 ||
                            (order.lastChildSeen && children.at(order.childrenSeen - 1) == order.lastChildSeen));
    if (onlyAdded) {
        order.controls.removeIf([](const QPointer<QWidget> &c) { return !inFocusChain(c); });
        for (qsizetype i = order.childrenSeen; i < children.size(); ++i)
            if (inFocusChain(children.at(i)))
                order.controls.append(static_cast<QWidget *>(children.at(i)));
    } else {
        QList<QWidget *> controls;
        if (order.parent == parent) {
            for (const QPointer<QWidget> &c : std::as_const(order.controls))
                if (inFocusChain(c) && c->parentWidget() == parent)
                    controls.append(c);
        } else {
            controls = chainOrderOf(pending, parent);
        }
        const QSet<QWidget *> listed(controls.cbegin(), controls.cend());
        for (QObject *child : children)
            if (inFocusChain(child) && !listed.contains(static_cast<QWidget *>(child)))
                controls.append(static_cast<QWidget *>(child));
        order.parent = parent;
        order.controls = QList<QPointer<QWidget>>(controls.cbegin(), controls.cend());
    }
    order.childrenSeen = children.size();
    order.lastChildSeen = children.isEmpty() ? nullptr : children.last();
    return order;
}

QList<QWidget *> currentTabOrderOf(QWidget *parent)
{
    if (!pendingTabOrders || !parent)
        return tabOrderOf(parent);
    const PendingTabOrders::Order &order = pendingOrderOf(*pendingTabOrders, parent);
    QList<QWidget *> controls(order.controls.cbegin(), order.controls.cend());
    appendControlsOutOfChain(parent, controls);
    return controls;
}

// Links the parent's controls that are in the focus chain in the order given.
void linkTabOrder(QWidget *parent, QList<QWidget *> controls)
{
    controls.removeIf([](const QWidget *c) { return !inFocusChain(c); });
    if (controls.isEmpty())
        return;
    // The order is a cycle through the parent: the first control goes right after the parent,
    // which takes the focus for that moment only.
    const Qt::FocusPolicy parentPolicy = parent->focusPolicy();
    parent->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(parent, controls.first());
    parent->setFocusPolicy(parentPolicy);
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace

TabOrderBatch::TabOrderBatch()
{
    if (!pendingTabOrders)
        pendingTabOrders = new PendingTabOrders;
    ++pendingTabOrders->depth;
}

TabOrderBatch::~TabOrderBatch()
{
    if (--pendingTabOrders->depth > 0)
        return;
    std::unique_ptr<PendingTabOrders> pending(pendingTabOrders);
    pendingTabOrders = nullptr;
    QList<PendingTabOrders::Order *> orders;
    for (PendingTabOrders::Order &order : pending->orders)
        if (order.parent && order.touched > 0)
            orders.append(&order);
    std::sort(orders.begin(), orders.end(), [](const auto *a, const auto *b) { return a->touched < b->touched; });
    QList<QPair<QWidget *, QList<QWidget *>>> links;
    for (PendingTabOrders::Order *order : std::as_const(orders)) {
        const PendingTabOrders::Order &current = pendingOrderOf(*pending, order->parent);
        links.append({current.parent, QList<QWidget *>(current.controls.cbegin(), current.controls.cend())});
    }
    for (const auto &[parent, controls] : std::as_const(links))
        linkTabOrder(parent, controls);
}

int controlTabOrder(const QWidget *control)
{
    return static_cast<int>(currentTabOrderOf(control->parentWidget()).indexOf(const_cast<QWidget *>(control)));
}

void setControlTabOrder(QWidget *control, int order)
{
    QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    if (pendingTabOrders) {
        // Controls out of the focus chain come after the others whatever their order; those in
        // it take the place asked for among themselves.
        PendingTabOrders::Order &kept = pendingOrderOf(*pendingTabOrders, parent);
        if (inFocusChain(control)) {
            kept.controls.removeIf([control](const QPointer<QWidget> &c) { return c == control; });
            kept.controls.insert(qBound(0, order, static_cast<int>(kept.controls.size())), control);
        }
        kept.touched = ++pendingTabOrders->touches;
        return;
    }
    QList<QWidget *> controls = tabOrderOf(parent);
    controls.removeAll(control);
    controls.insert(qBound(0, order, static_cast<int>(controls.size())), control);
    linkTabOrder(parent, controls);
}

bool controlTabStop(const QWidget *control)
{
    return control->focusPolicy() & Qt::TabFocus;
}

void setControlTabStop(QWidget *control, bool on)
{
    const int policy = control->focusPolicy();
    if (on)
        control->setFocusPolicy(policy == Qt::NoFocus ? Qt::StrongFocus : static_cast<Qt::FocusPolicy>(policy | Qt::TabFocus));
    else
        control->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
}

TLabel::TLabel(QWidget *parent) : QLabel(parent) {}

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { runHandler(OnChange, this); });
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!FocusStaysInside(this, event))
        runHandler(OnExit, this);
}

TRxSpinEdit::TRxSpinEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setRange(INT_MIN, INT_MAX);
    setSingleStep(1);
    setDecimals(0);
}

void TRxSpinEdit::setValueType(ValueTypeKind v)
{
    valueType_ = v;
    setDecimals(v == vtFloat ? 2 : 0);
}

void TRxSpinEdit::setRoundedValue(double v)
{
    setValue(valueType_ == vtInteger ? std::nearbyint(v) : v);
}

int TRxSpinEdit::AsInteger() const
{
    return static_cast<int>(std::trunc(value()));
}

QString TRxSpinEdit::textFromValue(double value) const
{
    const int places = decimals();
    return formatFloat(places > 0 ? QStringLiteral("0.") + QString(places, u'0') : QStringLiteral("0"),
                       value);
}

namespace {

// In a decimal spin edit a point or a comma typed stands for the decimal separator.
void mapDecimalMarks(QString &text, int places)
{
    if (places == 0)
        return;
    const QChar point = formatSettings().decimalSeparator;
    for (QChar &c : text)
        if (c == u'.' || c == u',')
            c = point;
}

} // namespace

double TRxSpinEdit::valueFromText(const QString &text) const
{
    QString typed = text;
    mapDecimalMarks(typed, decimals());
    double v = 0;
    return tryStrToFloat(typed, v) ? v : value();
}

QValidator::State TRxSpinEdit::validate(QString &input, int &) const
{
    const int places = decimals();
    const QChar point = formatSettings().decimalSeparator;
    mapDecimalMarks(input, places);
    const QString t = input.trimmed();
    if (t.isEmpty() || t == u'-' || t == u'+')
        return QValidator::Intermediate;
    for (QChar c : t)
        if (!c.isDigit() && c != u'-' && c != u'+' && c != point)
            return QValidator::Invalid;
    const qsizetype at = t.indexOf(point);
    if (at >= 0 && (places == 0 || t.size() - at - 1 > places))
        return QValidator::Invalid;
    double v = 0;
    if (!tryStrToFloat(t, v)) // a separator typed first is the beginning of a fraction
        return t.endsWith(point) && t.size() <= 2 ? QValidator::Intermediate : QValidator::Invalid;
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TRxSpinEdit::fixup(QString &input) const
{
    // The Qt locale's group separator may be the program's decimal separator: nothing is removed.
    input = input.trimmed();
}

TCurrencyEdit::TCurrencyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(formatFloat(displayFormat_, value_));
    connect(this, &QLineEdit::editingFinished, this, &TCurrencyEdit::takeTypedText);
}

void TCurrencyEdit::setValue(double v)
{
    const bool changed = v != value_;
    value_ = v;
    setText(formatFloat(displayFormat_, value_));
    if (changed)
        emit valueChanged(value_);
}

void TCurrencyEdit::setDisplayFormat(const QString &f)
{
    displayFormat_ = f;
    setText(formatFloat(displayFormat_, value_));
}

void TCurrencyEdit::takeTypedText()
{
    // The operator may type grouped or plain numbers; a text that is no number restores the
    // last value.
    QString typed = text().trimmed();
    typed.remove(formatSettings().thousandSeparator);
    double v = 0;
    if (typed.isEmpty() || tryStrToFloat(typed, v))
        setValue(v);
    else
        setText(formatFloat(displayFormat_, value_));
}

TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent) {}

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void TComboBox::setText(const QString &text)
{
    const int index = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    if (currentText() != text)
        setEditText(text);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TComboBox::setItems(const QStringList &items)
{
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    setEditText(text);
}

TFontComboBox::TFontComboBox(QWidget *parent) : QFontComboBox(parent), fontName_(currentFont().family())
{
    connect(this, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        if (!settingName_ && font.family() != fontName_) {
            fontName_ = font.family();
            emit fontNameChanged(fontName_);
        }
    });
}

void TFontComboBox::setFontName(const QString &name)
{
    if (name == fontName_)
        return;
    fontName_ = name;
    settingName_ = true;
    if (findText(name, Qt::MatchFixedString) >= 0)
        setCurrentFont(QFont(name));
    else
        setEditText(name);
    settingName_ = false;
    emit fontNameChanged(fontName_);
}

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {}

QString TMemo::Text() const
{
    return linesText(Lines());
}

static QStringList splitLines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line, it adds none
    return lines;
}

void TMemo::setText(const QString &text)
{
    setLines(splitLines(text));
}

// As the platform's memo counts them: a final line break ends the last line, so an empty text
// has no line and a lone line break is one empty line.
QStringList TMemo::Lines() const
{
    QStringList lines = toPlainText().split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TMemo::setLines(const QStringList &lines)
{
    if (lines == Lines())
        return;
    QString plain = lines.join(QLatin1Char('\n'));
    // An empty last line needs its own break, or it would not count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        plain += QLatin1Char('\n');
    setPlainText(plain);
}

namespace {

// The face of a container: the palette's Window role, painted by the container itself.
QColor faceColour(const QWidget *control)
{
    return control->palette().color(QPalette::Active, QPalette::Window);
}

void setFaceColour(QWidget *control, const QColor &c)
{
    QPalette p = control->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Window, c);
    control->setPalette(p);
    control->setAutoFillBackground(true);
}

} // namespace

TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent) {}

QColor TGroupBox::Color() const
{
    return faceColour(this);
}

void TGroupBox::setColor(const QColor &c)
{
    setFaceColour(this, c);
}

TImage::TImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::setPicture(const QImage &picture)
{
    picture_ = picture;
    setPixmap(QPixmap::fromImage(picture_));
}

TBitBtn::TBitBtn(QWidget *parent) : QToolButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] { runHandler(OnClick, this); });
    setFocusPolicy(Qt::StrongFocus);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
}

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // A panel is opaque: what lies behind it does not show through its face.
    setAutoFillBackground(true);
    resize(185, 41);
}

void TPanel::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

QColor TPanel::Color() const
{
    return faceColour(this);
}

void TPanel::setColor(const QColor &c)
{
    setFaceColour(this, c);
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

TRadioButton::TRadioButton(QWidget *parent) : QRadioButton(parent) {}

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] { runHandler(OnClick, this); });
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
}

TFilenameEdit::TFilenameEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *browseAction =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(browseAction, &QAction::triggered, this, &TFilenameEdit::browse);
}

void TFilenameEdit::browse()
{
    const QString start = text().isEmpty() ? QString() : QFileInfo(text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), start, filter_);
    if (!chosen.isEmpty())
        setText(chosen);
}

void RegisterStandardControls()
{
    RegisterControlClass<TLabel>("TLabel");
    RegisterControlClass<TEdit>("TEdit");
    RegisterControlClass<TRxSpinEdit>("TRxSpinEdit");
    RegisterControlClass<TCurrencyEdit>("TCurrencyEdit");
    RegisterControlClass<TCheckBox>("TCheckBox");
    RegisterControlClass<TComboBox>("TComboBox");
    RegisterControlClass<TFontComboBox>("TFontComboBox");
    RegisterControlClass<TMemo>("TMemo");
    RegisterControlClass<TGroupBox>("TGroupBox");
    RegisterControlClass<TImage>("TImage");
    RegisterControlClass<TPanel>("TPanel");
    RegisterControlClass<TRadioButton>("TRadioButton");
    RegisterControlClass<TBitBtn>("TBitBtn");
    RegisterControlClass<TSpeedButton>("TSpeedButton");
    RegisterControlClass<TFilenameEdit>("TFilenameEdit");
}

} // namespace kv
