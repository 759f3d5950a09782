#pragma once

// Pascal code compiled with fpc as a Free Pascal host compiles it: with the unit za_zavevoz.pas
// from include/ and libZa_Zavevoz.so of this build. Warnings are errors.

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

struct FpcRun {
    bool built;
    QString output;
};

// Compiles `source` into `outDir` (the program or library, and the units' files).
inline FpcRun compilePascal(const QString &source, const QString &outDir, const QStringList &options = {})
{
    const QString libraryDir = QFileInfo(QStringLiteral(KV_LIBRARY_FILE)).absolutePath();
    QProcess fpc;
    fpc.setProcessChannelMode(QProcess::MergedChannels);
    fpc.start(QStringLiteral("fpc"),
              QStringList{QStringLiteral("-vw"), QStringLiteral("-Sew"), QStringLiteral("-Fu" KV_INCLUDE_DIR),
                          QStringLiteral("-Fl") + libraryDir, QStringLiteral("-FU") + outDir,
                          QStringLiteral("-FE") + outDir} +
                  options + QStringList{source});
    const bool built =
        fpc.waitForFinished(120000) && fpc.exitStatus() == QProcess::NormalExit && fpc.exitCode() == 0;
    return {built, QString::fromUtf8(fpc.readAll())};
}
