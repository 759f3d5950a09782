#pragma once

// Programs of the machine that tests run to look at what ours produced. scripts/install-deps.sh
// installs every one of them, so a missing tool fails the test instead of quietly checking less.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#define KV_REQUIRE_TOOL(tool)                                                                             \
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral(tool)).isEmpty())                         \
        << tool << " is not installed (scripts/install-deps.sh installs it)"

// What a program prints on standard output, trimmed.
inline QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What zbarimg reads in an image: one "TYPE:DATA" line per symbol.
inline QString zbarDecode(const QString &image, const QStringList &config = {})
{
    return toolOutput(QStringLiteral("zbarimg"), config + QStringList{QStringLiteral("-q"), image});
}
