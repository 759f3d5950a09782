#include "platform/core/IniFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"
#include "platform/core/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace kv {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The profile service trims spaces and tabs only; other control characters belong to the value.
QString trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin).toString();
}

// The file is read line by line: a line break written into a section name, key or value would
// start a line of its own, a section or key of the text's choosing.
QString oneLine(QString s)
{
    return s.replace(u'\r', u' ').replace(u'\n', u' ');
}

bool isBlankLine(const QString &s)
{
    for (QChar c : s)
        if (!isBlank(c))
            return false;
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A last line without its line end still counts; a final line end opens no empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

[[noreturn]] void throwCreateError(const QString &fileName, const QString &reason)
{
    throw EInOutError::CannotCreate(fileName, reason);
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName))
{
    reload();
}

void IniFile::reload()
{
    preamble_.clear();
    sections_.clear();
    indexedSections_ = NotIndexed;

    QByteArray bytes;
    QFile file(fileName_);
    if (!fileName_.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    const QStringList lines = splitLines(decodeSingleByte(bytes));
    for (const QString &raw : lines) {
        const QString t = trimBlanks(raw);
        if (t.startsWith(u'[')) {
            const qsizetype close = t.lastIndexOf(u']');
            if (close > 0) {
                sections_.push_back({trimBlanks(QStringView(t).mid(1, close - 1)), {}, {}, false});
                continue;
            }
        }
        std::vector<Line> &target = sections_.empty() ? preamble_ : sections_.back().lines;
        const qsizetype eq = t.indexOf(u'=');
        if (sections_.empty() || t.startsWith(u';') || eq < 0) {
            target.push_back({QString(), raw});
            continue;
        }
        QString key = trimBlanks(QStringView(t).left(eq));
        if (key.isEmpty()) {
            target.push_back({QString(), raw});
            continue;
        }
        target.push_back({std::move(key), trimBlanks(QStringView(t).mid(eq + 1))});
    }
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // Files of many sections are read key by key: the first section of each name is indexed.
    // Sections appended since the last look are added to the index, so that a file written
    // section by section costs no more than reading it.
    if (indexedSections_ == NotIndexed || indexedSections_ > sections_.size()) {
        sectionIndex_.clear();
        indexedSections_ = 0;
    }
    for (size_t i = indexedSections_; i < sections_.size(); ++i) {
        const QString key = sections_[i].name.toCaseFolded();
        if (!sectionIndex_.contains(key))
            sectionIndex_.insert(key, i);
    }
    indexedSections_ = sections_.size();
    const auto found = sectionIndex_.constFind(name.toCaseFolded());
    return found == sectionIndex_.cend() ? nullptr : &sections_[*found];
}

namespace {

// Whether `name` is new to `seen` (names compared without regard to case), noting it. A set
// keeps listing a section of many keys linear.
bool firstOfItsName(QSet<QString> &seen, const QString &name)
{
    const qsizetype before = seen.size();
    seen.insert(name.toCaseFolded());
    return seen.size() != before;
}

} // namespace

const IniFile::Line *IniFile::findKey(const Section &section, const QString &key)
{
    // A restore reads a section key by key: its keys are indexed once, not scanned each time.
    if (!section.indexed) {
        section.keyIndex.clear();
        // Walked backwards: the first line of a key that comes twice is the one read.
        for (size_t i = section.lines.size(); i > 0; --i)
            if (!section.lines[i - 1].key.isEmpty())
                section.keyIndex.insert(section.lines[i - 1].key.toCaseFolded(), i - 1);
        section.indexed = true;
    }
    const auto found = section.keyIndex.constFind(key.toCaseFolded());
    return found == section.keyIndex.cend() ? nullptr : &section.lines[*found];
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findKey(*s, trimBlanks(key));
}

QStringList IniFile::sections() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Section &s : sections_)
        if (firstOfItsName(seen, s.name))
            names.append(s.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    for (auto &[key, value] : readSectionValues(section))
        names.append(std::move(key));
    return names;
}

std::vector<std::pair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    std::vector<std::pair<QString, QString>> values;
    QSet<QString> seen;
    if (const Section *s = findSection(section))
        for (const Line &line : s->lines)
            if (!line.key.isEmpty() && firstOfItsName(seen, line.key))
                values.emplace_back(line.key, unquoted(line.text));
    return values;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    const Line *line = findKey(*s, trimBlanks(key));
    return line ? unquoted(line->text) : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    QString text = readString(section, key);
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text = u'$' + text.mid(2);
    int32_t value = 0;
    return !text.isEmpty() && tryStrToInt(text, value) ? value : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString k = trimBlanks(oneLine(key));
    if (k.isEmpty())
        return;
    const QString v = trimBlanks(oneLine(value));
    const QString name = oneLine(section);

    Section *s = findSection(name);
    if (!s) {
        // One blank line between the previous block and the new section.
        std::vector<Line> &last = sections_.empty() ? preamble_ : sections_.back().lines;
        const bool fileEmpty = sections_.empty() && preamble_.empty();
        if (!fileEmpty && (last.empty() || !last.back().key.isEmpty() || !isBlankLine(last.back().text)))
            last.push_back({QString(), QString()});
        sections_.push_back({trimBlanks(name), {{k, v}}, {}, false});
        return;
    }
    if (const Line *line = findKey(*s, k)) {
        s->lines[static_cast<size_t>(line - s->lines.data())].text = v;
        return;
    }
    // After the last key line; in a section without keys, before its trailing blank lines.
    std::vector<Line> &lines = s->lines;
    size_t pos = lines.size();
    while (pos > 0 && lines[pos - 1].key.isEmpty() && isBlankLine(lines[pos - 1].text))
        --pos;
    for (size_t i = lines.size(); i > 0; --i)
        if (!lines[i - 1].key.isEmpty()) {
            pos = i;
            break;
        }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), Line{k, v});
    // Only lines without keys follow `pos`, so the indexed lines keep their places.
    s->keyIndex.insert(k.toCaseFolded(), pos);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const Line *line = findKey(*s, trimBlanks(key));
    if (!line)
        return;
    s->lines.erase(s->lines.begin() + (line - s->lines.data()));
    s->indexed = false;
}

void IniFile::eraseSection(const QString &section)
{
    std::erase_if(sections_, [&](const Section &s) { return sameName(s.name, section); });
    indexedSections_ = NotIndexed;
}

IniFile IniFile::Empty(QString fileName)
{
    IniFile file;
    file.fileName_ = std::move(fileName);
    return file;
}

void IniFile::save() const
{
    QByteArray out;
    auto put = [&out](const Line &line) {
        if (line.key.isEmpty())
            out += line.text.toUtf8();
        else
            out += line.key.toUtf8() + '=' + line.text.toUtf8();
        out += '\n';
    };
    for (const Line &line : preamble_)
        put(line);
    for (const Section &s : sections_) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Line &line : s.lines)
            put(line);
    }

    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
        if (ec)
            throwCreateError(fileName_, QString::fromLocal8Bit(ec.message()));
    }
    WriteFileAtomically(fileName_, out);
}

} // namespace kv
