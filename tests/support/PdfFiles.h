#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

#include "support/TestFiles.h"

// The PDF files of a folder, by name.
inline QStringList pdfFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

// The page sizes of a PDF file in points, from the MediaBox entries Qt writes as plain text.
inline QList<QSizeF> mediaBoxes(const QString &path)
{
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])"));
    QList<QSizeF> sizes;
    const QString text = QString::fromLatin1(readBytes(path));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.append(QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                            m.captured(4).toDouble() - m.captured(2).toDouble()));
    }
    return sizes;
}
