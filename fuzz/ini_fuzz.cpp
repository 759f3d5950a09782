// Reads any bytes as a settings file, writes one key with a fuzzed value, saves, reads the file
// again: the written key and every value that was readable before must read back the same. The
// input is the value, a NUL byte, then the file; without a NUL the whole input is the file and
// the value is empty.
#include "platform/core/IniFile.h"
#include "platform/core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

using Values = QHash<QString, QString>; // "section\nkey" (case-folded) -> value

Values readAll(const kv::IniFile &ini)
{
    Values values;
    for (const QString &section : ini.sections()) {
        check(ini.sectionExists(section), "listed section does not exist");
        for (const QString &key : ini.keys(section)) {
            check(ini.valueExists(section, key), "listed key does not exist");
            values.insert(section.toCaseFolded() + u'\n' + key.toCaseFolded(), ini.readString(section, key));
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Saving syncs the file to disk; on a memory file system that costs nothing.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/ini_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ini_fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray bytes = nul < 0 ? input : input.mid(nul + 1);
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        f.write(bytes);
    }

    kv::IniFile ini(path);
    Values before = readAll(ini);
    const QStringList sections = ini.sections();
    const QString section = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.first();
    const QString key = QStringLiteral("FuzzKey");
    ini.writeString(section, key, kv::decodeSingleByte(nul < 0 ? QByteArray() : input.left(nul)));
    // What the key holds now (blanks trimmed, one pair of quotes taken off on reading) is what
    // the saved file must give back.
    const QString value = ini.readString(section, key);
    ini.save();

    const kv::IniFile again(path);
    check(again.readString(section, QStringLiteral("fuzzkey")) == value, "written key does not read back");

    // A second byte-order mark after the first one becomes the first after saving; only then
    // may the other values differ.
    if (!bytes.startsWith("\xEF\xBB\xBF\xEF\xBB\xBF")) {
        before.insert(section.toCaseFolded() + u'\n' + key.toCaseFolded(), value);
        const Values after = readAll(again);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            check(after.value(it.key()) == it.value(), "a value changed through saving");
        check(after.size() == before.size(), "keys appeared through saving");
    }
    return 0;
}
