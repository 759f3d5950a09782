// Reads any bytes as the settings file of a form and restores its stored properties, one of each
// kind the form storage converts (text, double, single, Boolean, whole numbers of several sizes,
// an enumeration). Saving what was restored and restoring that into a fresh form must give the
// very same file again: a stored value converts to one fixed point.
#include "platform/core/Component.h"
#include "platform/core/FormStorage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Prints which property failed and aborts, so the fuzzer records the input as a crash.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "stored_settings_fuzz: %s\n", what);
        std::abort();
    }
}

// One published property per converted kind; MEMBER properties let the form storage read and write
// these fields directly by name.
class TStoredValues : public kv::TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER text)
    Q_PROPERTY(double Real MEMBER real)
    Q_PROPERTY(float Single MEMBER single)
    Q_PROPERTY(bool Flag MEMBER flag)
    Q_PROPERTY(int Whole MEMBER whole)
    Q_PROPERTY(qint64 Big MEMBER big)
    Q_PROPERTY(quint16 Small MEMBER small)
    Q_PROPERTY(Kind Choice MEMBER choice)
public:
    // The values are 0, 1 and 7, so a stored number from 2 to 6 names no enumerator.
    enum Kind { kNone, kCode, kBoth = 7 };
    Q_ENUM(Kind)
    using TComponent::TComponent;

    QString text;
    double real = 0;
    float single = 0;
    bool flag = false;
    int whole = 0;
    qint64 big = 0;
    quint16 small = 0;
    Kind choice = kNone;
};

class TFuzzForm : public kv::TForm {
    Q_OBJECT
public:
    // Values is created before the storage, whose stored-property list names it as
    // "Values.<property>"; LoadedAll runs only after every setting is in place.
    explicit TFuzzForm(const QString &iniFile)
    {
        setObjectName(QStringLiteral("FuzzForm"));
        create<TStoredValues>(QStringLiteral("Values"));
        Conf = create<kv::TFormStorage>(QStringLiteral("Conf"));
        Conf->setActive(false);
        Conf->setIniFileName(iniFile);
        Conf->setStoredProps({"Values.Text", "Values.Real", "Values.Single", "Values.Flag", "Values.Whole",
                              "Values.Big", "Values.Small", "Values.Choice"});
        LoadedAll();
    }
    kv::TFormStorage *Conf;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly), "a saved file cannot be read");
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Created once per process, in /dev/shm when it is writable, else in the system temporary
    // directory; both files are reused by every run.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/stored_settings_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/stored_settings_fuzz-XXXXXX"));
    static const QString first = dir.filePath(QStringLiteral("first.ini"));
    static const QString second = dir.filePath(QStringLiteral("second.ini"));
    {
        QFile f(first);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    // Without this, a save that writes nothing would leave the previous input's second.ini to be
    // read as this input's result.
    QFile::remove(second);

    {
        // Restores from the raw input, then saves to second.ini, which gives the converted form of
        // whatever was accepted.
        TFuzzForm form(first);
        form.Conf->RestoreFormPlacement();
        form.Conf->setIniFileName(second);
        form.Conf->SaveFormPlacement();
    }
    const QByteArray saved = fileBytes(second);
    {
        // Restores from the saved file and saves over that same path, so a value that converts to
        // one fixed point leaves the bytes unchanged.
        TFuzzForm form(second);
        form.Conf->RestoreFormPlacement();
        form.Conf->SaveFormPlacement();
    }
    check(fileBytes(second) == saved, "a restored value saves differently the second time");
    return 0;
}

#include "stored_settings_fuzz.moc"
