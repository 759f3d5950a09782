#pragma once

#include "data/KvUser.h"
#include "platform/designer/FormDesigner.h"
#include "shared/KvPathManager.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kv {

class IniFile;
class TDataSource;

// One section of a customisation file being restored.
struct RestoreStep {
    QString section;
    QString lastKey;
};

// What the designer tool window does for the designer during a session (its buttons' handlers,
// its palette and the state of its buttons).
class TDesignTools {
public:
    virtual ~TDesignTools() = default;
    // The class chosen on the palette; empty for the pointer.
    virtual QString PaletteClass() const = 0;
    // Every palette page back to its pointer button.
    virtual void ResetPalette() = 0;
    virtual void Paste() = 0;
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Delete() = 0;
    // The selection changed: `control` is the newly selected control (or none), `any` whether
    // something is selected.
    virtual void SelectionChanged(QWidget *control, bool any) = 0;
};

// The form designer of the family: dropped on a form it restores the form's customisation file
// each time the form is shown, and Shift+F6 on the form starts a design session.
class TKvFormDesigner : public TRFDesigner {
    Q_OBJECT
    Q_PROPERTY(kv::TKvPathManager *KvPathManager READ KvPathManager WRITE SetKvPathManager)
    Q_PROPERTY(kv::TKvUser *KvUser READ KvUser WRITE SetKvUser)
public:
    explicit TKvFormDesigner(TForm *owner);
    ~TKvFormDesigner() override;

    TKvPathManager *KvPathManager() const { return kvPathManager_; }
    // Computes FormFileName from the path manager's forms directory; none leaves it as it is.
    void SetKvPathManager(TKvPathManager *pathManager);
    TKvUser *KvUser() const { return kvUser_; }
    void SetKvUser(TKvUser *user) { kvUser_ = user; }

    // The customisation file of the designed form; empty without a path manager.
    const QString &FormFileName() const { return formFileName_; }

    // The form's own handlers, as they were when the designer was made.
    decltype(TForm::OnKeyDown) SavedKeyDown;
    decltype(TForm::OnShow) SavedShow;

    void FormKeyDownHook(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void FormShowHook(QObject *sender);
    // Starts a session: the designer active, its handlers installed, non-visual components shown.
    void OpenDesignTools();
    // Gives a new component the first free name made of its class name without the "T" and a
    // number; false when it keeps its own free name or all 32768 names are taken.
    bool AssignUniqueName(QObject *component);

    void DesignerKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void DesignerMessage(QObject *sender, TMessage &message);
    void DesignerSelectControl(QObject *sender, QWidget *control);

    // The tool window of the session, once it exists; not owned.
    TDesignTools *DesignTools() const { return designTools_; }
    void setDesignTools(TDesignTools *tools) { designTools_ = tools; }

    // The restore of the customisation file.
    void RestoreForm();
    QObject *RestoreComponent(const QString &reference);
    void RestoreControl(QWidget *control, const QString &section);
    QWidget *FindParent(const QString &section);
    TDataSource *FindDataSource(TDataSource *current, const QString &reference);
    QObject *FindDataSet(const QString &reference);
    void ReadStringList(const QString &prefix, const QString &section, QStringList &list);

    // Reads of the open customisation file (only while RestoreForm runs).
    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // A position or a size, brought into what a screen can show; a value moved is noted for the
    // one message that lists them at the end of the restore.
    int ReadPosition(const QString &section, const QString &key, int def);
    int ReadSize(const QString &section, const QString &key, int def);
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool ValueExists(const QString &section, const QString &key) const;

    // The section names of a customisation file, in file order, as far as they fit a buffer of
    // 16384 characters with a NUL after each name.
    static QStringList SectionNames(const IniFile &file);

private:
    const IniFile &file() const;
    // "arquivo ..., seção ..." and, when given, ", chave ...": where a message of the restore
    // points the user to.
    QString whereInFile(const QString &section, const QString &key = {}) const;
    // Where the section that cannot be created was asked for: by the file itself, or by the
    // reference that `requester` read.
    QString uncreatableWhere(const QString &reference, const RestoreStep *requester) const;
    // A geometry value read and brought into the bounds `bound` gives, noted when it moved.
    int readBounded(const QString &section, const QString &key, int def, int (*bound)(int, bool *));
    void noteClamped(const QString &section, const QString &key, int read, int used);
    void reportClamped();

    QPointer<TKvPathManager> kvPathManager_;
    QPointer<TKvUser> kvUser_;
    QString formFileName_;
    TDesignTools *designTools_ = nullptr;
    // During RestoreForm only: the open customisation file; the sections being restored,
    // innermost last, each with the key it read last (the reference it is resolving when a
    // nested restore fails), and their case-folded names (a reference back to one is a loop);
    // the innermost step an error left; the geometry values brought into bounds.
    std::unique_ptr<IniFile> restoreFile_;
    mutable std::vector<RestoreStep> restoring_;
    QSet<QString> restoringNames_;
    std::optional<RestoreStep> failedStep_;
    QStringList clamped_;
    std::set<QString> clampedKeys_;
    int clampedCount_ = 0;
};

// The customisation file of `form`: the path manager's forms directory, the form's class name
// and ".form".
QString CustomisationFileName(const TKvPathManager &pathManager, const TForm &form);

// Registers the classes that customisation files may create or name. Runs once per process.
void RegisterCustomClasses();

// The phone number of the support team that the class-not-found message gives (section
// "Suporte", key "Telefone" of the path manager's settings file).
QString SupportTelephone(const TKvPathManager *pathManager);

} // namespace kv
