#pragma once

#include "platform/core/Component.h"

#include <QMetaProperty>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace kv {

// Keeps named properties of a form's components in one section of an INI file: the key
// "FormVersion" first, then one key per entry of StoredProps ("EDescricao.Text" is stored as
// "EDescricao_Text"), in that order. Texts are trimmed, numbers in general format with up to
// 18 significant digits and "." as decimal separator, Booleans "True"/"False", enumerations
// by their names. While Active, it restores when the owning form is shown, saves when the form
// is hidden again (an accepted close), and saves at its destruction when nothing was saved since
// the last restore.
class TFormStorage : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(QString IniFileName READ IniFileName WRITE setIniFileName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE setIniSection)
    Q_PROPERTY(QStringList StoredProps READ StoredProps WRITE setStoredProps)
    Q_PROPERTY(int Version READ Version WRITE setVersion)
public:
    explicit TFormStorage(QObject *owner);
    ~TFormStorage() override;
    void Loaded() override;

    bool Active() const { return active_; }
    void setActive(bool v) { active_ = v; }
    const QString &IniFileName() const { return iniFileName_; }
    void setIniFileName(const QString &v) { iniFileName_ = v; }
    // Empty means the owning form's class name.
    QString IniSection() const;
    void setIniSection(const QString &v) { iniSection_ = v; }
    const QStringList &StoredProps() const { return storedProps_; }
    void setStoredProps(const QStringList &v) { storedProps_ = v; }
    int Version() const { return version_; }
    void setVersion(int v) { version_ = v; }

    // The key of a StoredProps entry: "EDescricao.Text" is kept as "EDescricao_Text".
    static QString StoredKey(const QString &entry);

    // Restores the stored properties when the file's FormVersion is at least Version. A key
    // whose value does not convert is skipped. Assigning goes through the property, so the
    // controls' change handlers run as for a user's change.
    void RestoreFormPlacement();
    // Writes the section and saves the file atomically; throws EInOutError when it cannot.
    void SaveFormPlacement();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A StoredProps entry resolved to its component, readable property and key.
    struct StoredProperty {
        QObject *component;
        QMetaProperty property;
        QString key;
    };
    std::optional<StoredProperty> findStoredProperty(const QString &entryText) const;
    QObject *findStoredComponent(const QString &name) const;
    TForm *ownerForm() const;
    void watch(QObject *owner);
    void saveIfDue();

    QPointer<QObject> owner_;
    QString ownerClassName_;
    bool ownerShown_ = false;
    bool saveDue_ = false; // restored and not saved since

    bool active_ = true;
    QString iniFileName_;
    QString iniSection_;
    QStringList storedProps_;
    int version_ = 0;
};

} // namespace kv
