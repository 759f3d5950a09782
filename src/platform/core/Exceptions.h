#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace kv {

// The class library's general exception: a message for the user, shown by the guard of
// every user action (see Messages.h).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent abort: ends the current user operation without a further message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A text that is no number, a date that is no date.
class EConvertError : public Exception {
    using Exception::Exception;
};

// A variant that cannot become the type asked of it.
class EVariantTypeCastError : public Exception {
    using Exception::Exception;
};

// A component taken as a class it is not. `where` tells the user where a stored file made the
// mistake (file, section, key).
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception(QStringLiteral("Invalid class typecast")) {}
    explicit EInvalidCast(const QString &where) : Exception(QStringLiteral("Invalid class typecast (%1)").arg(where)) {}
};

// A stored file names a class that no part of the program registered; `where` as above.
class EClassNotFound : public Exception {
public:
    explicit EClassNotFound(const QString &className, const QString &where = {})
        : Exception(where.isEmpty() ? QStringLiteral("Class %1 not found").arg(className)
                                    : QStringLiteral("Class %1 not found (%2)").arg(className, where)),
          className_(className)
    {
    }
    const QString &className() const noexcept { return className_; }

private:
    QString className_;
};

// A failed file or device operation (settings file not written, ...).
class EInOutError : public Exception {
public:
    using Exception::Exception;
    // The class library's message for a file that cannot be created or written.
    static EInOutError CannotCreate(const QString &fileName, const QString &reason)
    {
        return EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
    }
};

} // namespace kv
