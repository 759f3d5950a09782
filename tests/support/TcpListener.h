#pragma once

// A network label printer on the loopback address: takes one connection and keeps what it sends
// until the sender closes it.

#include <QByteArray>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

class TcpListener {
public:
    TcpListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            close();
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~TcpListener() { close(); }
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    bool isValid() const { return fd_ >= 0; }
    int port() const { return port_; }

    // The bytes of the first connection, once its sender closed it; empty after `timeoutMs`
    // without a connection. `connected` tells whether one came.
    QByteArray receive(int timeoutMs, bool *connected = nullptr)
    {
        const QDeadlineTimer deadline(timeoutMs);
        QByteArray data;
        if (connected)
            *connected = false;
        if (!waitFor(fd_, deadline))
            return data;
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return data;
        if (connected)
            *connected = true;
        while (waitFor(peer, deadline)) {
            char buffer[4096];
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        ::close(peer);
        return data;
    }

private:
    static bool waitFor(int fd, const QDeadlineTimer &deadline)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))) > 0;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    int port_ = 0;
};
