#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kv {

// An INI profile file as the Windows profile service keeps it: sections and keys compared
// without regard to case, their order kept, values trimmed of blanks and of one pair of
// matching quotes when read. The file is read when the object is made (UTF-8 when valid, else
// Windows-1252; a missing file is empty) and written, as UTF-8, only by save().
class IniFile {
public:
    explicit IniFile(QString fileName);
    // A file to be written anew under `fileName`: what the file holds now is not read.
    static IniFile Empty(QString fileName);

    const QString &fileName() const { return fileName_; }

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    // Each key of the section once, in file order, with the value readString gives for it.
    std::vector<std::pair<QString, QString>> readSectionValues(const QString &section) const;

    // A missing key gives the default.
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    // Changes the key in place, or appends it to its section, or appends a new section.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    // Writes the whole file atomically (a temporary file renamed over the old one), creating
    // its folder when missing. Throws EInOutError and leaves the old file whole on failure.
    void save() const;
    // Reads the file again, dropping unsaved changes.
    void reload();

private:
    IniFile() = default;

    struct Line {
        QString key;  // empty for a comment or blank line kept as it was
        QString text; // the value, or the whole raw line
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
        // Case-folded key -> index of its first line, made when the section is first searched
        // and kept up to date by the writes.
        mutable QHash<QString, size_t> keyIndex;
        mutable bool indexed = false;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static const Line *findKey(const Section &section, const QString &key);

    QString fileName_;
    std::vector<Line> preamble_; // lines before the first section
    std::vector<Section> sections_;
    // Case-folded section name -> index of its first section, for the first indexedSections_
    // sections; sections are only appended between rebuilds, which the count tells apart.
    static constexpr size_t NotIndexed = static_cast<size_t>(-1);
    mutable QHash<QString, size_t> sectionIndex_;
    mutable size_t indexedSections_ = NotIndexed;
};

} // namespace kv
