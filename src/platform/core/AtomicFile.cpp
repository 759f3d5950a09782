#include "platform/core/AtomicFile.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// A descriptor as a device that remembers its first failed write and drops everything after
// it. Writers never see the failure (libpng leaks on its error path); it is raised once the
// writer is done, whatever the writer made of its own result.
class CheckedDevice : public QIODevice {
public:
    explicit CheckedDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int failure() const { return failure_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 done = 0; done < size && failure_ == 0;) {
            const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
            if (n > 0)
                done += n;
            else if (n == 0 || errno != EINTR)
                failure_ = n < 0 ? errno : EIO;
        }
        return size;
    }

private:
    int fd_;
    int failure_ = 0;
};

[[noreturn]] void fail(const QString &fileName, int error)
{
    throw EInOutError::CannotCreate(fileName, QString::fromLocal8Bit(std::strerror(error)));
}

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile {
    QByteArray path;
    int fd = -1;
    bool placed = false;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!placed && !path.isEmpty())
            ::unlink(path.constData());
    }
};

} // namespace

void WriteFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write)
{
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(fileName);
    const QByteArray stem =
        QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.'));

    TemporaryFile temporary;
    // open() applies the umask itself, as it does to any new file.
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        temporary.path = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        temporary.fd = ::open(temporary.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temporary.fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            temporary.path.clear(); // not ours to remove
            fail(fileName, error);
        }
    }
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(temporary.fd, old.st_mode & 07777);

    CheckedDevice device(temporary.fd);
    const bool written = write(device);
    if (device.failure() != 0)
        fail(fileName, device.failure());
    if (!written)
        fail(fileName, EIO);
    // Only a synced and closed file has surely reached the disk whole.
    if (::fsync(temporary.fd) != 0)
        fail(fileName, errno);
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0)
        fail(fileName, errno);
    // rename() replaces a link itself, not what it points at.
    if (::rename(temporary.path.constData(), target.constData()) != 0)
        fail(fileName, errno);
    temporary.placed = true;
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    WriteFileAtomically(fileName,
                        [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); });
}

} // namespace kv
