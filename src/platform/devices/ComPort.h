#pragma once

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSerialPort;

namespace kv {

// An error of the serial port: a port that cannot be opened, a write that fails.
class EComPort : public Exception {
    using Exception::Exception;
};

// The serial port component: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control of
// any kind, DTR and RTS held low. Jobs write whole texts to it; nothing is read.
class TComPort : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Port READ PortName WRITE setPortName)
    Q_PROPERTY(bool Connected READ Connected)
public:
    // Turns a port name ("COM1") into the device to open. The default takes the name as the
    // device itself: a path, or a name under /dev.
    using DeviceResolver = std::function<QString(const QString &portName)>;

    explicit TComPort(QObject *owner = nullptr);
    ~TComPort() override;

    QString PortName() const { return portName_; }
    // A different name closes an open port: what is open must be what the name says.
    void setPortName(const QString &name);

    void setDeviceResolver(DeviceResolver resolver);
    // The device the port name stands for now.
    QString DeviceName() const;

    // Opens the port when it is closed. Throws EComPort with the system's reason when the
    // device is missing, busy or no serial line.
    void Open();
    void Close();
    bool Connected() const;

    // One write of all bytes, returning once they have left; an empty text writes nothing.
    // Throws EComPort when the port is not open or the write fails; nothing is retried.
    void WriteStr(const QByteArray &bytes);

    // How long a write may make no progress before it counts as failed.
    static constexpr int WriteTimeoutMs = 30000;

private:
    QString portName_ = QStringLiteral("COM1");
    DeviceResolver resolver_;
    std::unique_ptr<QSerialPort> port_;
};

} // namespace kv
