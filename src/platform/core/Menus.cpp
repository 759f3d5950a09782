/*
 * Wraps Qt actions and menus as the class library's menu items. A TMenuItem sends its triggered
 * signal to OnClick through runGuarded, and creates and owns a submenu on its first Add. Items(),
 * on an item or on a popup, keeps only the TMenuItem actions of the menu, in order.
 */
#include "platform/core/Menus.h"

#include "platform/core/Messages.h"

namespace kv {

QList<TMenuItem *> MenuItemsOf(const QList<QAction *> &actions)
{
    QList<TMenuItem *> items;
    for (QAction *action : actions)
        if (auto *item = qobject_cast<TMenuItem *>(action))
            items.append(item);
    return items;
}

TMenuItem::TMenuItem(QObject *owner) : QAction(owner)
{
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick) {
            const auto handler = OnClick; // the handler may replace itself
            runGuarded([&] { handler(this); });
        }
    });
}

TMenuItem::~TMenuItem()
{
    // The action's menu is cleared before the unique_ptr deletes the submenu, so the action never
    // points at a destroyed menu.
    if (subMenu_)
        setMenu(static_cast<QMenu *>(nullptr));
}

QList<TMenuItem *> TMenuItem::Items() const
{
    return subMenu_ ? MenuItemsOf(subMenu_->actions()) : QList<TMenuItem *>();
}

void TMenuItem::Add(TMenuItem *item)
{
    if (!subMenu_) {
        subMenu_ = std::make_unique<QMenu>();
        setMenu(subMenu_.get());
    }
    subMenu_->addAction(item);
}

TPopupMenu::TPopupMenu(QWidget *parent) : QMenu(parent) {}

QList<TMenuItem *> TPopupMenu::Items() const
{
    return MenuItemsOf(actions());
}

} // namespace kv
