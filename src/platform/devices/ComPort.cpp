/*
 * Drives a serial port opened write-only at fixed line settings, with the configured port name
 * turned into a device by an optional resolver. Open builds and configures the port, lowers DTR
 * and RTS, and keeps the port only after all of that succeeds, so a failure leaves the component
 * closed. WriteStr requires an open port and blocks until the bytes are written and drained by the
 * terminal driver. Renaming the port or destroying the component closes it.
 */
#include "platform/devices/ComPort.h"

#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <termios.h>

namespace kv {

namespace {

// Pseudo-terminals have no modem lines and refuse the DTR and RTS calls: for a port that never
// raises them, that is as good as done.
bool modemLineUnsupported(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::UnsupportedOperationError;
}

} // namespace

TComPort::TComPort(QObject *owner) : TComponent(owner) {}

TComPort::~TComPort()
{
    Close();
}

void TComPort::setPortName(const QString &name)
{
    // Setting the same name again keeps an open port open.
    if (name == portName_)
        return;
    Close();
    portName_ = name;
}

void TComPort::setDeviceResolver(DeviceResolver resolver)
{
    resolver_ = std::move(resolver);
}

QString TComPort::DeviceName() const
{
    // With no resolver set, the port name is used as the device.
    return resolver_ ? resolver_(portName_) : portName_;
}

void TComPort::Open()
{
    if (Connected())
        return;
    const QString device = DeviceName();
    auto fail = [&](const QString &reason) {
        return EComPort(QStringLiteral("Unable to open com port \"%1\" (%2): %3")
                            .arg(portName_, device.isEmpty() ? QStringLiteral("no device") : device, reason));
    };
    if (portName_.isEmpty() || device.isEmpty())
        throw fail(QStringLiteral("no port name"));

    // The port stays in a local pointer until it is fully set up; any throw destroys it and leaves
    // port_ null.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud9600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::WriteOnly))
        throw fail(port->errorString());
    // Calls the given setter through a member pointer with false. An unsupported-operation error
    // is cleared and ignored; any other error throws.
    const auto lowerLine = [&](bool (QSerialPort::*set)(bool)) {
        if ((port.get()->*set)(false))
            return;
        if (!modemLineUnsupported(port->error()))
            throw fail(port->errorString());
        port->clearError();
    };
    lowerLine(&QSerialPort::setDataTerminalReady);
    lowerLine(&QSerialPort::setRequestToSend);
    port_ = std::move(port);
}

void TComPort::Close()
{
    if (port_)
        port_->close();
    port_.reset();
}

bool TComPort::Connected() const
{
    return port_ && port_->isOpen();
}

void TComPort::WriteStr(const QByteArray &bytes)
{
    auto fail = [this](const QString &reason) {
        return EComPort(QStringLiteral("Write error on com port \"%1\": %2").arg(portName_, reason));
    };
    if (!Connected())
        throw fail(QStringLiteral("the port is not open"));
    if (bytes.isEmpty())
        return;
    // A short write counts as a failure.
    if (port_->write(bytes) != bytes.size())
        throw fail(port_->errorString());
    // Each wait allows WriteTimeoutMs without progress; on failure the pending output is discarded
    // before the throw.
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(WriteTimeoutMs)) {
            const QString reason = port_->error() == QSerialPort::TimeoutError
                                       ? QStringLiteral("the write timed out")
                                       : port_->errorString();
            port_->clear(QSerialPort::Output);
            throw fail(reason);
        }
    }
    // The driver has the bytes; the line sends them at its own pace. Closing the port restores
    // the line's old settings, which must not meet a job still on its way.
    int drained;
    // tcdrain is retried when a signal interrupts it (EINTR); any other failure throws with the
    // system's message.
    do
        drained = ::tcdrain(port_->handle());
    while (drained != 0 && errno == EINTR);
    if (drained != 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace kv
