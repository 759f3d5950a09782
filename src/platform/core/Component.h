#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace kv {

// Components that need all their properties before they can work implement Loaded(); the
// owning form calls it once it has created and set up all of them (the end of form streaming).
class Loadable {
public:
    virtual ~Loadable() = default;
    virtual void Loaded() = 0;
};

// Base of the non-visual components. Its Qt parent is its owner.
class TComponent : public QObject, public Loadable {
    Q_OBJECT
public:
    explicit TComponent(QObject *owner = nullptr) : QObject(owner) {}
    void Loaded() override {}
};

// A form: the ordered list of the components it owns, in creation order, found by name
// without regard to case. Controls have their visual parent as Qt parent, so the ownership
// order is kept here rather than taken from children().
class TForm : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("AcceptsControls", "true")
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE setKeyPreview)
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    const QList<QObject *> &Components() const { return components_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    QObject *FindComponent(const QString &name) const;

    // Makes the form the owner of `component` (appended to the ownership order).
    void InsertComponent(QObject *component);
    void RemoveComponent(QObject *component);

    // Creates an owned component with its name; `visualParent` defaults to the form for
    // widgets; non-visual components get the form as Qt parent.
    template <class T, class... Args>
    T *create(const QString &name, QWidget *visualParent = nullptr, Args &&...args)
    {
        T *c;
        if constexpr (std::is_base_of_v<QWidget, T>)
            c = new T(visualParent ? visualParent : this, std::forward<Args>(args)...);
        else
            c = new T(this, std::forward<Args>(args)...);
        c->setObjectName(name);
        InsertComponent(c);
        return c;
    }

    // Runs Loaded() on every owned component, in ownership order. The components the form owns
    // once these steps are done are its own: its code may hold them.
    void LoadedAll();
    // Whether the form made `component` itself, before the end of its construction (rather
    // than a customisation restore or a design session): a design session hides such a
    // component instead of freeing it.
    bool IsOwnComponent(const QObject *component) const { return own_.contains(component); }

    // The class name without namespace, as stored files name it ("TMainBarcode").
    QString ClassName() const;

    static TForm *ownerOf(const QObject *component);
    // The forms that exist, in the order they were made (the application's own list of the
    // forms and data modules it owns).
    static QList<TForm *> ApplicationForms();

    // The form's own event handlers, which a component of the form may take over and chain.
    // OnShow runs each time the form is shown, through the guard of user actions; OnKeyDown sees
    // the key presses of the form's controls first when KeyPreview is on (a key set to 0 is
    // consumed), else those that no control takes.
    std::function<void(QObject *sender)> OnShow;
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    // OnActivate runs each time the form becomes the active window; OnCloseQuery before it
    // closes, which it may refuse by clearing canClose. Both run through the guard of user
    // actions (an error in the close query refuses the close).
    std::function<void(QObject *sender)> OnActivate;
    std::function<void(QObject *sender, bool &canClose)> OnCloseQuery;
    bool KeyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape does nothing: these forms close only through their own buttons or the close box,
    // which run the close handler.
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // Emitted first thing in the destructor, while every owned component is still alive.
    void destroying();
    // The ownership list changed. A removed component may be half destroyed already: compare
    // the pointer, never use it.
    void componentInserted(QObject *component);
    void componentRemoved(QObject *component);

private:
    // Runs OnKeyDown for one key press; true when the handler consumed it.
    bool keyDown(QKeyEvent *event);
    void indexName(QObject *component);
    void unindexName(QObject *component);
    QList<QObject *> components_;
    // Names are looked up for every reference a stored customisation makes: an index by the
    // case-folded name keeps that constant. A name may be held by more than one component.
    QHash<QString, QList<QObject *>> byName_;
    QHash<QObject *, QString> indexedName_;
    QSet<const QObject *> own_;
    friend class KeyPreviewFilter;
    friend class CloseQueryGuard;
    bool previewKey(QObject *watched, QEvent *event);
    // Set while OnCloseQuery runs: its question may be on screen, and the window system's close
    // (the close box) must wait for the answer.
    bool askingToClose_ = false;
    QPointer<QObject> closeQueryGuard_;
    bool keyPreview_ = false;
    QPointer<QObject> keyPreviewFilter_;
    const QEvent *previewed_ = nullptr;
    QPointer<QWidget> previewedBy_;
};

// The class name of any object without namespace.
QString classNameOf(const QObject *object);

// Whether controls may be placed inside `control` (forms, panels, group boxes, tab sheets): the
// class says so with Q_CLASSINFO("AcceptsControls", "true"), which subclasses inherit.
bool AcceptsControls(const QWidget *control);
// Whether `control` is a windowed control (it takes the focus, has a tab order and its own size
// keys); labels, images and speed buttons say Q_CLASSINFO("Windowed", "false").
bool IsWindowedControl(const QWidget *control);

} // namespace kv
