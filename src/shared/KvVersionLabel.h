#pragma once

#include "platform/core/Controls.h"

#include <QString>

namespace kv {

class VersionInfo;

// A label that shows one item of a file's version information: by default the file version of
// the module that holds this code (the library, not the host program, when it runs inside the
// library). The caption changes only through the property writes below.
class TKvVersionLabel : public TLabel {
    Q_OBJECT
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(TVersionResources VersionResource READ VersionResource WRITE setVersionResource)
    Q_PROPERTY(QString VersionResourceKey READ VersionResourceKey WRITE setVersionResourceKey)
    Q_PROPERTY(QString InfoPrefix READ InfoPrefix WRITE setInfoPrefix)
    Q_PROPERTY(bool ShowInfoPrefix READ ShowInfoPrefix WRITE setShowInfoPrefix)
    Q_PROPERTY(QString LangCharset READ LangCharset WRITE setLangCharset)
    Q_PROPERTY(QString InfoString READ InfoString)
    Q_PROPERTY(QString Filename READ Filename WRITE setFilename)
    Q_PROPERTY(QString DateTimeFormat READ DateTimeFormat WRITE setDateTimeFormat)
    Q_PROPERTY(QString FileSizeFormat READ FileSizeFormat WRITE setFileSizeFormat)
public:
    enum TVersionResources {
        vrCompanyName,
        vrFileDescription,
        vrFileVersion,
        vrInternalName,
        vrLegalCopyright,
        vrOriginalFilename,
        vrProductName,
        vrProductVersion,
        vrComments,
        vrFlags,
        vrShortFileVersion,
        vrDateTime,
        vrFileSize,
    };
    Q_ENUM(TVersionResources)

    explicit TKvVersionLabel(QWidget *parent = nullptr);

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    TVersionResources VersionResource() const { return versionResource_; }
    const QString &VersionResourceKey() const { return versionResourceKey_; }
    const QString &InfoPrefix() const { return infoPrefix_; }
    bool ShowInfoPrefix() const { return showInfoPrefix_; }
    const QString &LangCharset() const { return langCharset_; }
    const QString &InfoString() const { return infoString_; }
    const QString &Filename() const { return filename_; }
    const QString &DateTimeFormat() const { return dateTimeFormat_; }
    const QString &FileSizeFormat() const { return fileSizeFormat_; }

    // Sets the resource's key and then its prefix (so the prefix ends as the table gives it).
    void setVersionResource(TVersionResources resource);
    // A new key also becomes the prefix.
    void setVersionResourceKey(const QString &key);
    void setInfoPrefix(const QString &prefix);
    void setShowInfoPrefix(bool show);
    void setLangCharset(const QString &langCharset);
    void setFilename(const QString &filename);
    // Empty values are ignored.
    void setDateTimeFormat(const QString &format);
    void setFileSizeFormat(const QString &format);

    void RefreshCaption();
    QString BuildCaption();

    // The key and prefix that choosing a resource sets.
    static QString keyOf(TVersionResources resource);
    static QString prefixOf(TVersionResources resource);

private:
    QString buildValue();
    QString stringItem(const VersionInfo &info);

    bool autoSize_ = true;
    TVersionResources versionResource_ = vrFileVersion;
    QString versionResourceKey_;
    QString infoPrefix_;
    bool showInfoPrefix_ = true;
    QString langCharset_ = QStringLiteral("-1");
    QString infoString_;
    QString filename_;
    QString dateTimeFormat_;
    QString fileSizeFormat_;
};

} // namespace kv
