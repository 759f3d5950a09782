#pragma once

// Two pseudo-terminals joined by socat, standing in for a printer's serial line: what is written
// to end A arrives at end B, byte for byte (both ends raw, no echo).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

class PtyPair {
public:
    PtyPair()
    {
        if (!dir_.isValid())
            return;
        socat_.setProgram(QStringLiteral("socat"));
        socat_.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                             QStringLiteral("pty,raw,echo=0,link=") + linkA(),
                             QStringLiteral("pty,raw,echo=0,link=") + dir_.filePath(QStringLiteral("b"))});
        socat_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        socat_.setStandardErrorFile(QProcess::nullDevice());
        socat_.start();
        if (!socat_.waitForStarted(5000))
            return;
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() &&
               !(QFileInfo::exists(linkA()) && QFileInfo::exists(dir_.filePath(QStringLiteral("b")))))
            QThread::msleep(10);
        // End B is read from the start, so that nothing written to A waits for a reader.
        const QByteArray b = QFileInfo(dir_.filePath(QStringLiteral("b"))).canonicalFilePath().toLocal8Bit();
        if (!b.isEmpty())
            reader_ = ::open(b.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (reader_ >= 0)
            ::close(reader_);
        socat_.kill();
        socat_.waitForFinished(5000);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return reader_ >= 0 && !device().isEmpty(); }
    // End A as socat links it, and the terminal device behind the link (/dev/pts/N).
    QString linkA() const { return dir_.filePath(QStringLiteral("a")); }
    QString device() const { return QFileInfo(linkA()).canonicalFilePath(); }

    // What arrives at end B: waits up to `timeoutMs` for `size` bytes, then goes on reading
    // until nothing more comes for `quietMs`, so that bytes beyond those expected show too.
    QByteArray read(qsizetype size = 0, int quietMs = 300, int timeoutMs = 10000)
    {
        QByteArray data;
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const int wait = data.size() >= size
                                 ? quietMs
                                 : static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
            pollfd fd{reader_, POLLIN, 0};
            if (::poll(&fd, 1, wait) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(reader_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        return data;
    }

private:
    QTemporaryDir dir_;
    QProcess socat_;
    int reader_ = -1;
};
