/*
 * Builds the designer's modal alignment, size and tab-order dialogs and its floating alignment
 * palette from stock Qt widgets. The alignment and size dialogs share a helper that turns a list
 * of labels into a titled group of radio buttons whose ids are the label positions. Their getters
 * cast the checked id straight to the designer's enums. The tab-order dialog lists controls by
 * object name and keeps each one's slot in a guarded list, then reads the new order back from the
 * rows. The dialogs only hand choices back after exec, while each palette click calls the
 * designer's AlignSelection directly.
 */
#include "platform/designer/DesignerDialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// A titled column of exclusive choices, ids 0 up in the order given.
QButtonGroup *choices(QWidget *owner, QBoxLayout *into, const QString &title, const QStringList &labels)
{
    auto *box = new QGroupBox(title, owner);
    auto *column = new QVBoxLayout(box);
    // The button group is a plain object parented to the owner rather than to the box; it makes
    // the radio buttons mutually exclusive and maps each one to its id.
    auto *group = new QButtonGroup(owner);
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new QRadioButton(labels.at(i), box);
        // Ids follow the label order, so the first label is id 0; the getters below cast these ids
        // straight to the designer's enums.
        group->addButton(button, i);
        column->addWidget(button);
    }
    // Checking the first button makes id 0 the choice when the user accepts without touching the
    // group.
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

// Wires Ok to accept and Cancel to reject, so exec reports Accepted only on Ok; the caller places
// the returned box in its own layout.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TAlignDialog::TAlignDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alignment"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // Both columns go into one row, horizontal on the left. With these labels the ids run from 0
    // for no change to 5 for centring in the window, the numbering AlignSelection's switch reads
    // as modes 1 to 5.
    horizontal_ = choices(this, row, QStringLiteral("Horizontal"),
                          {QStringLiteral("No change"), QStringLiteral("Left sides"), QStringLiteral("Centers"),
                           QStringLiteral("Right sides"), QStringLiteral("Space equally"), QStringLiteral("Center in window")});
    vertical_ = choices(this, row, QStringLiteral("Vertical"),
                        {QStringLiteral("No change"), QStringLiteral("Tops"), QStringLiteral("Centers"),
                         QStringLiteral("Bottoms"), QStringLiteral("Space equally"), QStringLiteral("Center in window")});
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
}

TRFDesigner::THorzAlign TAlignDialog::Horizontal() const
{
    // The cast relies on the enum's values following the label order above.
    return static_cast<TRFDesigner::THorzAlign>(horizontal_->checkedId());
}

TRFDesigner::TVertAlign TAlignDialog::Vertical() const
{
    return static_cast<TRFDesigner::TVertAlign>(vertical_->checkedId());
}

TSizeDialog::TSizeDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Size"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // The fourth label pairs with the spin box placed under its column; the height column copies
    // this list and only renames that entry.
    const QStringList labels{QStringLiteral("No change"), QStringLiteral("Shrink to smallest"),
                             QStringLiteral("Grow to largest"), QStringLiteral("Width:")};
    auto *left = new QVBoxLayout;
    width_ = choices(this, left, QStringLiteral("Width"), labels);
    widthEdit_ = new QSpinBox(this);
    // The range keeps a given size at least 1; raising the minimum to 1 also lifts the spin box's
    // initial value from 0 to 1.
    widthEdit_->setRange(1, 10000);
    left->addWidget(widthEdit_);
    auto *right = new QVBoxLayout;
    QStringList heightLabels = labels;
    heightLabels.last() = QStringLiteral("Height:");
    height_ = choices(this, right, QStringLiteral("Height"), heightLabels);
    heightEdit_ = new QSpinBox(this);
    heightEdit_->setRange(1, 10000);
    right->addWidget(heightEdit_);
    row->addLayout(left);
    row->addLayout(right);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
}

TRFDesigner::TSizeMode TSizeDialog::WidthMode() const
{
    return static_cast<TRFDesigner::TSizeMode>(width_->checkedId());
}

TRFDesigner::TSizeMode TSizeDialog::HeightMode() const
{
    return static_cast<TRFDesigner::TSizeMode>(height_->checkedId());
}

int TSizeDialog::WidthValue() const
{
    // The value is returned whatever mode is checked; SizeSelection only uses it for the
    // given-size mode.
    return widthEdit_->value();
}

int TSizeDialog::HeightValue() const
{
    return heightEdit_->value();
}

TTabOrderDialog::TTabOrderDialog(QWidget *parent, const QList<QWidget *> &controls) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tab Order"));
    auto *layout = new QGridLayout(this);
    list_ = new QListWidget(this);
    for (QWidget *c : controls) {
        // Controls are kept as guarded pointers, so one destroyed while the dialog is open reads
        // back as null.
        controls_.append(c);
        auto *item = new QListWidgetItem(c->objectName(), list_);
        // Each row remembers its control's index in controls_, and that index stays fixed as rows
        // move; the row order alone carries the new tab order.
        item->setData(Qt::UserRole, int(controls_.size() - 1));
    }
    list_->setCurrentRow(0);
    layout->addWidget(list_, 0, 0, 3, 1);
    auto *up = new QPushButton(QStringLiteral("▲"), this);
    auto *down = new QPushButton(QStringLiteral("▼"), this);
    // The arrows only reorder rows; nothing changes on the controls until the caller applies Order
    // after acceptance.
    connect(up, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
    layout->addWidget(up, 0, 1);
    layout->addWidget(down, 1, 1);
    layout->addWidget(okCancel(this), 3, 0, 1, 2);
}

void TTabOrderDialog::MoveCurrent(int by)
{
    const int row = list_->currentRow();
    const int to = row + by;
    // Moves that would leave the list, or a list with no current row, do nothing. For example,
    // with four rows and row 3 current, a move by +1 gives 4 and is ignored.
    if (row < 0 || to < 0 || to >= list_->count())
        return;
    // Taking the item out and inserting it at the target shifts the rows in between by one; making
    // it current again lets repeated clicks keep moving the same entry.
    QListWidgetItem *item = list_->takeItem(row);
    list_->insertItem(to, item);
    list_->setCurrentRow(to);
}

QList<QWidget *> TTabOrderDialog::Order() const
{
    QList<QWidget *> order;
    // Rows are walked top to bottom. value returns null for an index out of range and a destroyed
    // control's guard is null too, so either is left out of the result.
    for (int i = 0; i < list_->count(); ++i)
        if (QWidget *c = controls_.value(list_->item(i)->data(Qt::UserRole).toInt()))
            order.append(c);
    return order;
}

TAlignPalette::TAlignPalette(TRFDesigner *designer, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), designer_(designer)
{
    setWindowTitle(QStringLiteral("Align"));
    using H = TRFDesigner::THorzAlign;
    using V = TRFDesigner::TVertAlign;
    struct Entry {
        const char *name;
        const char *text;
        H horizontal;
        V vertical;
    };
    // Ten entries fill a grid five wide: the horizontal actions take the first row and the
    // vertical ones the second. Each button takes its object name from the first field and its
    // tooltip from the second.
    static const Entry entries[] = {
        {"btnLefts", "Left sides", H::Lefts, V::None},           {"btnHCenters", "Centers (horizontal)", H::Centers, V::None},
        {"btnRights", "Right sides", H::Rights, V::None},        {"btnHSpace", "Space equally (horizontal)", H::SpaceEqually, V::None},
        {"btnHWindow", "Center in window (horizontal)", H::CenterInWindow, V::None},
        {"btnTops", "Tops", H::None, V::Tops},                   {"btnVCenters", "Centers (vertical)", H::None, V::Centers},
        {"btnBottoms", "Bottoms", H::None, V::Bottoms},          {"btnVSpace", "Space equally (vertical)", H::None, V::SpaceEqually},
        {"btnVWindow", "Center in window (vertical)", H::None, V::CenterInWindow},
    };
    auto *layout = new QGridLayout(this);
    layout->setSpacing(1);
    int i = 0;
    for (const Entry &e : entries) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(e.name));
        button->setToolTip(QLatin1String(e.text));
        // The button's picture: the word's first letters stand for the way it aligns.
        button->setText(QLatin1String(e.text).left(1) + (e.horizontal != H::None ? QStringLiteral("↔") : QStringLiteral("↕")));
        button->setFixedSize(28, 28);
        // The entry is captured by value, so each button keeps its own pair of modes; through the
        // guarded designer pointer, a click after the designer is gone does nothing.
        connect(button, &QToolButton::clicked, this, [this, e] {
            if (designer_)
                designer_->AlignSelection(e.horizontal, e.vertical);
        });
        // For example, entry 7 lands at row 1, column 2.
        layout->addWidget(button, i / 5, i % 5);
        ++i;
    }
}

} // namespace kv
