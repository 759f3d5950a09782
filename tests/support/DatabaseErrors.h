#pragma once

#include "platform/db/DataSet.h"

#include <QString>

#include <functional>

// The message of the database error that `action` raises, or "<no error>".
inline QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const kv::EDatabaseError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
