// The demo's merchandise maintenance window on the alias database of each engine.
#include "DemoForms.h"
#include "DemoMerchandise.h"

#include "data/KvCadCadastro.h"
#include "data/KvDbLookupCombo.h"
#include "support/RecordingSink.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Fixture for the parameterized test. `db` comes from DatabaseTest and answers for the engine
// under test: its kind, its alias section or SQLite file, and row queries.
class DemoMerchandiseTest : public DatabaseTest {
protected:
    // Unsets KV_WINDIR so a later test does not inherit the folder that the test body set. The
    // QTemporaryDir removes the folder itself.
    void TearDown() override { qunsetenv("KV_WINDIR"); }

    // Stands in as the Windows folder through KV_WINDIR. The alias file is written under its
    // system32.
    QTemporaryDir windows;
    // Collects the messages raised during the test. The test expects exactly one, from the refused
    // price.
    ScopedRecordingSink sink;
};

} // namespace

TEST_P(DemoMerchandiseTest, AddsNumbersLooksUpAndValidatesMerchandise)
{
    ASSERT_TRUE(windows.isValid());
    // KV_WINDIR must point here, and the alias file below must be written, before the demo window
    // and its connection are created.
    qputenv("KV_WINDIR", windows.path().toUtf8());
    // On PostgreSQL the fixture supplies a ready section for the alias Tovo. Otherwise the section
    // is a SQLite one naming the fixture's database file.
    const QString section = db.postgres()
                                ? db.aliasSection(QStringLiteral("Tovo"))
                                : QStringLiteral("[Tovo]\ndriver=sqlite\ndatabase=%1\n").arg(db.sqliteFile());
    writeBytes(windows.path() + QStringLiteral("/system32/Aliases.ini"), section.toUtf8());
    std::unique_ptr<TForm> demo = CreateDemoFormsWindow();
    auto *connection = qobject_cast<TKvConnection *>(demo->FindComponent(QStringLiteral("KvConnection1")));
    ASSERT_NE(connection, nullptr);
    // The maintenance window is built on the demo's own KvConnection1, with the demo window as its
    // parent.
    std::unique_ptr<TForm> form = CreateMerchandiseMaintenanceWindow(connection, demo.get());
    auto *cad = qobject_cast<TKvCadCadastro *>(form->FindComponent(QStringLiteral("CadMercadorias")));
    auto *group = qobject_cast<TKvDbLookupCombo *>(form->FindComponent(QStringLiteral("CbGrupo")));
    // qobject_cast gives null both for a missing component and for one of another type, so both
    // cases stop the test here.
    ASSERT_TRUE(cad && group);
    EXPECT_EQ(cad->FieldByName(QStringLiteral("descricao"))->DisplayLabel(), QStringLiteral("Descrição"));
    EXPECT_FALSE(cad->FieldByName(QStringLiteral("grupo"))->Visible());
    // Three groups are expected in the combo, as the database for this test provides them.
    EXPECT_EQ(group->count(), 3);

    // Append numbers the new record. The next code expected here is 11, and ativo is already set.
    cad->Append();
    EXPECT_EQ(cad->FieldByName(QStringLiteral("codigo"))->AsInteger(), 11);
    EXPECT_TRUE(cad->FieldByName(QStringLiteral("ativo"))->AsBoolean());
    cad->FieldByName(QStringLiteral("descricao"))->setAsString(QStringLiteral("Jaqueta"));
    // F3 in the group's combo: the search by name gives the key back.
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<TfKvProcRegistroAvancado *>(QApplication::activeModalWidget());
        if (!w)
            return;
        w->LProcPor->setCurrentIndex(w->LProcPor->findText(QStringLiteral("nome")));
        w->EValorBusca->setText(QStringLiteral("Cal"));
        w->Choose();
    });
    QTest::keyClick(group, Qt::Key_F3);
    // The chosen key lands in codgrupo. Both the calculated field and the lookup field then
    // resolve it to the group's name.
    EXPECT_EQ(cad->FieldByName(QStringLiteral("codgrupo"))->AsString(), QStringLiteral("CAL"));
    EXPECT_EQ(cad->FieldByName(QStringLiteral("Calccodgrupo_nome"))->AsString(), QStringLiteral("Calçados"));
    EXPECT_EQ(cad->FieldByName(QStringLiteral("Lkcodgrupo"))->AsString(), QStringLiteral("Calçados"));
    // Below the price's minimum: refused, the record stays in insert.
    cad->FieldByName(QStringLiteral("preco"))->setAsFloat(0);
    // The refused Post must make runGuarded return false, and the record must stay in insert mode.
    EXPECT_FALSE(runGuarded([&] { cad->Post(); }));
    EXPECT_EQ(cad->State(), TDataSet::dsInsert);
    cad->FieldByName(QStringLiteral("preco"))->setAsFloat(199.9);
    cad->Post();
    // Only the second Post stores the row. promocao is read back as 0, though the test never set
    // it.
    EXPECT_EQ(db.rows(QStringLiteral("select codigo, descricao, codgrupo, promocao from mercadorias where codigo = 11")),
              QStringList{QStringLiteral("11|Jaqueta|CAL|0")});
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_TRUE(sink->messages[0].text.contains(QLatin1String("menor que")));
}

// Instantiates the test once for each database engine.
KV_ON_EVERY_ENGINE(DemoMerchandiseTest);
