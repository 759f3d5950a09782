#pragma once

// A company whose routines directory holds the example plug-in, for the library actions' tests.

#include "data/KvCallDll.h"

#include "platform/core/Controls.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

using Ev = TKvCallDll::TEventoAtivacao;

inline bool showActive(TForm &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Whether a file of `directory` is mapped into this process.
inline bool mappedFrom(const QString &directory)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(directory.toUtf8());
}

// A company whose routines directory holds the example plug-in, a form "FrmTeste" with its path
// manager and an edit "EStatus" that the plug-in's functions write into, on a form of its own
// ("FrmStatus") that outlives the library actions.
class KvCallDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        rotinas = windows.filePath(QStringLiteral("Rotinas"));
        writeBytes(windows.filePath(QStringLiteral("Empresa/Emp.Inf")),
                   ("[Loja]\nDataDir=" + windows.path() + "/Dados\nRotinasDir=" + rotinas + "\n").toUtf8());
        ASSERT_TRUE(QDir().mkpath(rotinas));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_EXAMPLE_PLUGIN), rotinas + QStringLiteral("/KvExemplo.so")));
        status.setObjectName(QStringLiteral("FrmStatus"));
        eStatus = status.create<TEdit>(QStringLiteral("EStatus"));
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("FrmTeste"));
        dir = form->create<TKvPathManager>(QStringLiteral("Dir"));
        dir->setVerificarVersao(false);
        dir->setApName(QStringLiteral("Kv_Tovo"));
        ASSERT_EQ(dir->RotinasDir(), rotinas);
        sink->messages.clear();
    }

    // A library action of the example plug-in on FrmTeste, not yet pointed at its target.
    TKvCallDll *action(Ev event, const QString &function, const QStringList &parametros = {"FrmStatus.EStatus"})
    {
        auto *a = form->create<TKvCallDll>(QStringLiteral("Acao"));
        a->setKvPathManager(dir);
        a->setDllName(QStringLiteral("KvExemplo.dll"));
        a->setCallFunction(function);
        a->setParametros(parametros);
        a->setEventoAtivacao(event);
        return a;
    }

    // A copy of a plug-in built by the tests, under `name` in the routines directory.
    void install(const char *built, const QString &name)
    {
        const QString path = rotinas + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), path)) << path.toStdString();
    }

    // A path manager of FrmTeste whose company names `rotinasDir` as its routines directory.
    TKvPathManager *pathManagerWith(const QString &rotinasDir)
    {
        writeBytes(windows.filePath(QStringLiteral("Empresa/Emp.Inf")),
                   ("[Loja]\nDataDir=" + windows.path() + "/Dados\nRotinasDir=" + rotinasDir + "\n").toUtf8());
        auto *manager = form->create<TKvPathManager>(QStringLiteral("Dir2"));
        manager->setVerificarVersao(false);
        manager->setApName(QStringLiteral("Kv_Tovo"));
        return manager;
    }

    QStringList texts() const
    {
        QStringList list;
        for (const RecordingSink::Message &m : sink->messages)
            list.append(m.text);
        return list;
    }

    ScopedWindowsDir windows;
    ScopedRecordingSink sink;
    QString rotinas;
    TForm status;
    TEdit *eStatus = nullptr;
    std::unique_ptr<TForm> form;
    TKvPathManager *dir = nullptr;
};

} // namespace kv::test
