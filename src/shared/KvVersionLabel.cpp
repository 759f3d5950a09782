/*
 * A label that shows one item of a file's version information. Every setter stores its value and
 * calls RefreshCaption, which sets the text from BuildCaption, copies it into infoString_ and
 * resizes when AutoSize is on. BuildCaption puts the prefix before the value that buildValue and
 * stringItem read. The file is Filename or, when that is empty, the module holding this unit's
 * code. kResources gives each TVersionResources value its key and prefix by index, and failures
 * show as texts in angle brackets rather than exceptions.
 */
#include "shared/KvVersionLabel.h"

#include "platform/core/NumberFormat.h"
#include "platform/core/VersionInfo.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace kv {

namespace {

// key is the item's name and prefix the text shown before its value.
struct ResourceText {
    const char16_t *key;
    const char16_t *prefix;
};

// In the order of TVersionResources.
constexpr std::array<ResourceText, 13> kResources = {{
    {u"CompanyName", u"Nome empresa:"},
    {u"FileDescription", u"File Description:"},
    {u"FileVersion", u"Versão Arquivo:"},
    {u"InternalName", u"Nome interno:"},
    {u"LegalCopyright", u"Legal Copyright:"},
    {u"OriginalFilename", u"Original Filename:"},
    {u"ProductName", u"Product Name:"},
    {u"ProductVersion", u"Product Version:"},
    {u"Comments", u"Comments:"},
    {u"Flags", u"Flags:"},
    {u"FileVersion", u"v"},
    {u"DateTime", u"File Date/Time:"},
    {u"Filesize", u"File Size:"},
}};

// An address inside this unit: the module that holds it is the one that holds the component.
void anchor() {}

// Days since 1899-12-30, the fraction being the time of day, in local time.
double toDays(const QDateTime &when)
{
    // Converted to local time first; 1900-01-01 at noon gives 2.5.
    const QDateTime local = when.toLocalTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(local.date())) +
           local.time().msecsSinceStartOfDay() / 86400000.0;
}

// A whole number, or 0 when the text is none.
int numberOr0(const QString &text)
{
    int32_t value = 0;
    return tryStrToInt(text, value) ? value : 0;
}

} // namespace

TKvVersionLabel::TKvVersionLabel(QWidget *parent)
    : TLabel(parent), versionResourceKey_(QString::fromUtf16(kResources[vrFileVersion].key)),
      infoPrefix_(QString::fromUtf16(kResources[vrFileVersion].prefix)),
      dateTimeFormat_(formatSettings().shortDateFormat), fileSizeFormat_(QStringLiteral("#,#0\" Bytes\""))
{
    setWordWrap(false);
    // Captions are texts from files: never markup.
    setTextFormat(Qt::PlainText);
    RefreshCaption();
}

QString TKvVersionLabel::keyOf(TVersionResources resource)
{
    return QString::fromUtf16(kResources.at(static_cast<size_t>(resource)).key);
}

QString TKvVersionLabel::prefixOf(TVersionResources resource)
{
    return QString::fromUtf16(kResources.at(static_cast<size_t>(resource)).prefix);
}

void TKvVersionLabel::setAutoSize(bool on)
{
    autoSize_ = on;
    if (autoSize_)
        adjustSize();
}

void TKvVersionLabel::setVersionResource(TVersionResources resource)
{
    versionResource_ = resource;
    // versionResource_ is set before the key and prefix, so any refresh they cause already reads
    // the new kind; when neither changes, no refresh runs.
    setVersionResourceKey(keyOf(resource));
    setInfoPrefix(prefixOf(resource));
}

void TKvVersionLabel::setVersionResourceKey(const QString &key)
{
    if (key == versionResourceKey_)
        return;
    versionResourceKey_ = key;
    // A key set directly also becomes the prefix; setVersionResource then replaces it with the
    // table's prefix.
    setInfoPrefix(key);
}

void TKvVersionLabel::setInfoPrefix(const QString &prefix)
{
    if (prefix == infoPrefix_)
        return;
    infoPrefix_ = prefix;
    RefreshCaption();
}

void TKvVersionLabel::setShowInfoPrefix(bool show)
{
    if (show == showInfoPrefix_)
        return;
    showInfoPrefix_ = show;
    RefreshCaption();
}

void TKvVersionLabel::setLangCharset(const QString &langCharset)
{
    if (langCharset == langCharset_)
        return;
    langCharset_ = langCharset;
    RefreshCaption();
}

void TKvVersionLabel::setFilename(const QString &filename)
{
    // Unlike the other setters, this one refreshes even when the name is unchanged.
    filename_ = filename;
    RefreshCaption();
}

void TKvVersionLabel::setDateTimeFormat(const QString &format)
{
    // An empty format is ignored and the previous one kept.
    if (format.isEmpty())
        return;
    dateTimeFormat_ = format;
    RefreshCaption();
}

void TKvVersionLabel::setFileSizeFormat(const QString &format)
{
    if (format.isEmpty())
        return;
    fileSizeFormat_ = format;
    RefreshCaption();
}

void TKvVersionLabel::RefreshCaption()
{
    setText(BuildCaption());
    // infoString_ keeps the shown text, prefix included.
    infoString_ = text();
    if (autoSize_)
        adjustSize();
}

QString TKvVersionLabel::BuildCaption()
{
    const QString value = buildValue();
    return showInfoPrefix_ ? infoPrefix_ + u' ' + value : value;
}

QString TKvVersionLabel::buildValue()
{
    const QString file =
        filename_.isEmpty() ? ModuleContaining(reinterpret_cast<const void *>(&anchor)) : filename_;
    const VersionInfo info = VersionInfo::fromFile(file);
    if (!info.hasVersionInfo())
        return QStringLiteral("< Sem informações de versão >");
    if (!info.isValid())
        return QStringLiteral("< Erro obtendo versão do aplicativo >");

    switch (versionResource_) {
    case vrFlags: {
        if (!info.fixedInfo())
            return QStringLiteral("< Error retrieving fixed version info >");
        static const char *const names[] = {", Debug Build",   ", Pre-Release Build", ", Patched Build",
                                            ", Private Build", ", InfoInferred",      ", Special Build"};
        QString flags;
        // Each of the six low bits adds ", " and its name, and mid(2) drops the first separator,
        // so bits 0 and 2 give "Debug Build, Patched Build" and no bits give an empty text.
        for (int bit = 0; bit < 6; ++bit) {
            if (info.fixedInfo()->fileFlags & (1u << bit))
                flags += QLatin1String(names[bit]);
        }
        return flags.mid(2);
    }
    case vrDateTime:
    case vrFileSize: {
        QFile f(file);
        // The file is opened only to show that it can be read; the size comes from the open file
        // and the date from its last modification time.
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<Error getting file handle>");
        if (versionResource_ == vrFileSize)
            return formatFloat(fileSizeFormat_, static_cast<double>(f.size()));
        return formatDateTime(dateTimeFormat_, toDays(QFileInfo(file).lastModified()));
    }
    default:
        return stringItem(info);
    }
}

QString TKvVersionLabel::stringItem(const VersionInfo &info)
{
    // "-1" asks for the first translation listed in the file.
    if (langCharset_ == u"-1") {
        if (info.translations().isEmpty())
            return QStringLiteral("< Error retrieving translation info >");
        // Kept from then on, without a refresh of its own.
        langCharset_ = info.translations().first().blockName();
    }
    const std::optional<QString> item = info.stringItem(langCharset_, versionResourceKey_);
    // A missing item and an empty one give different texts.
    if (!item)
        return QStringLiteral("< Erro recebendo numero da versao >");
    if (item->isEmpty())
        return QStringLiteral("< sem numero de versão >");
    if (versionResource_ != vrShortFileVersion)
        return *item;
    // Text before the first full stop, then up to the second (or the end).
    const QStringList parts = item->split(u'.');
    const int major = numberOr0(parts.value(0));
    const int minor = numberOr0(parts.value(1));
    return QString::asprintf("%d.%.2d", major, minor);
}

} // namespace kv
