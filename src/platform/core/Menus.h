#pragma once

#include <QAction>
#include <QList>
#include <QMenu>

#include <functional>
#include <memory>

namespace kv {

// A menu item of the class library: an action with its caption, radio-item settings, click
// handler and sub-items. The click handler runs through the guard of user actions.
class TMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool RadioItem READ RadioItem WRITE setRadioItem)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE setGroupIndex)
public:
    explicit TMenuItem(QObject *owner = nullptr);
    ~TMenuItem() override;

    bool RadioItem() const { return radioItem_; }
    void setRadioItem(bool v) { radioItem_ = v; }
    int GroupIndex() const { return groupIndex_; }
    void setGroupIndex(int v) { groupIndex_ = v; }

    // The sub-items, in order; an item with sub-items opens a submenu.
    QList<TMenuItem *> Items() const;
    void Add(TMenuItem *item);

    std::function<void(QObject *sender)> OnClick;

private:
    std::unique_ptr<QMenu> subMenu_;
    bool radioItem_ = false;
    int groupIndex_ = 0;
};

// A popup menu: its top-level items are its actions.
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget *parent = nullptr);
    QList<TMenuItem *> Items() const;
    void Add(TMenuItem *item) { addAction(item); }
};

// The menu items of a list of actions, in order.
QList<TMenuItem *> MenuItemsOf(const QList<QAction *> &actions);

} // namespace kv
