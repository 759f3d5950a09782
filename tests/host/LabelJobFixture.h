#pragma once

// The label dialog with its configuration dialog, in a Windows directory of its own, ready to
// print a label-printer job.
#include "host/Conf.h"
#include "host/LabelRun.h"
#include "host/Main.h"
#include "platform/core/IniFile.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class LabelJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kv::EnsureApplication();
        dialog = std::make_unique<kv::TMainBarcode>();
        dialog->FormShow();
        ASSERT_TRUE(kv::Confs);
    }
    void TearDown() override
    {
        dialog.reset();
        delete kv::Confs.data();
    }

    QString systemDir() const { return dir.path() + QStringLiteral("/system32"); }
    QString jobFile() const { return systemDir() + QStringLiteral("/TmpBarCode.txt"); }

    // Section Portas of the settings file maps a port name to a device.
    void mapPort(const QString &port, const QString &device)
    {
        kv::IniFile ini(systemDir() + QStringLiteral("/Za_Zavevoz.ini"));
        ini.writeString(QStringLiteral("Portas"), port, device);
        ini.save();
    }

    // The printer type, port text and template file of the configuration dialog.
    void configure(const QString &type, const QString &port = QStringLiteral("COM1"),
                   const QString &templateFile = QString())
    {
        kv::Confs->CbTipoImpressora->setText(type);
        kv::Confs->CbPorta->setText(port);
        kv::Confs->EModDoc->setText(templateFile);
    }

    // "Imprimir", as the operator clicks it: errors end in the recording sink.
    void print() { dialog->BImp->click(); }

    QString messages() const
    {
        QStringList texts;
        for (const auto &m : sink->messages)
            texts.append(m.text);
        return texts.join(QLatin1Char('\n'));
    }

    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    std::unique_ptr<kv::TMainBarcode> dialog;
};
