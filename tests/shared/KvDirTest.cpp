/*
 * Checks how TKvDir maps Windows-style directories onto Linux paths. The Windows directory comes
 * from KV_WINDIR, or else from the user's config folder; system32 and Temp sit beneath it; the
 * application folder is the running executable's folder. Writes to these properties are ignored.
 * Each test removes the variables it sets, so later tests start clean.
 */
#include "shared/KvDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

TEST(KvDir, DirectoriesFollowTheLinuxMapping)
{
    QTemporaryDir win;
    qputenv("KV_WINDIR", win.path().toUtf8());
    TKvDir dir;
    EXPECT_EQ(dir.WinDir(), win.path());
    EXPECT_EQ(dir.SystemDir(), win.path() + QStringLiteral("/system32"));
    EXPECT_EQ(dir.WinTemp(), win.path() + QStringLiteral("/Temp"));
    // /proc/self/exe links to the running test binary, so ApDir must be that binary's folder.
    EXPECT_EQ(dir.ApDir(), QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
    EXPECT_TRUE(dir.FileDrive().isEmpty()); // until written once
    EXPECT_EQ(dir.OsClass(), 3);
    qunsetenv("KV_WINDIR");
}

TEST(KvDir, WindowsDirectoryDefaultsToTheUsersConfigFolder)
{
    qunsetenv("KV_WINDIR");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/kv-config-test");
    // A new TKvDir is made for each check so that each one sees the variable as just changed.
    EXPECT_EQ(TKvDir().WinDir(), QStringLiteral("/tmp/kv-config-test/kv"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TKvDir().WinDir(), QDir::homePath() + QStringLiteral("/.config/kv"));
    // An empty saved value is not put back, so a variable that was set to empty before the test
    // ends up unset.
    if (!saved.isEmpty())
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(KvDir, WrittenValuesAreIgnoredAndRecomputed)
{
    QTemporaryDir win;
    qputenv("KV_WINDIR", win.path().toUtf8());
    TKvDir dir;
    for (const char *property : {"WinDir", "SystemDir", "WinTemp", "ApDir"}) {
        const QVariant before = dir.property(property);
        dir.setProperty(property, QStringLiteral("/somewhere/else"));
        EXPECT_EQ(dir.property(property), before) << property;
    }
    dir.setProperty("FileDrive", QStringLiteral("Z"));
    // The written "Z" is ignored: FileDrive returns the first character of ApDir, which is "/" for
    // any absolute Linux path.
    EXPECT_EQ(dir.FileDrive(), dir.ApDir().left(1));
    qunsetenv("KV_WINDIR");
}

} // namespace
