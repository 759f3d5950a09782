#pragma once

#include "shared/KvRoutines.h"

#include <QString>

namespace kv {

// The copies a label-printer job may ask for: its quantity has four digits, and 0 prints nothing.
constexpr int MinJobCopies = 1;
constexpr int MaxJobCopies = 9999;

// Ends the operation with a message (MsgAbortText) for copies outside MinJobCopies..MaxJobCopies,
// before a job that would print a cut or garbled quantity is built. `printer` names the printer
// in the message ("a impressora térmica").
inline void CheckJobCopies(int copies, const QString &printer)
{
    if (copies < MinJobCopies || copies > MaxJobCopies)
        MsgAbortText(
            QStringLiteral("A quantidade de cópias deve estar entre %1 e %2 para %3; foi informado %4")
                .arg(MinJobCopies)
                .arg(MaxJobCopies)
                .arg(printer)
                .arg(copies));
}

} // namespace kv
