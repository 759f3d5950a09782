// Plug-ins that are careless or hostile, each a real library built by the tests and loaded from
// a real routines directory: none may run from outside it, call what is not its own, crash the
// host through what it keeps, or run before its version was read.
#include "data/KvPluginInterface.h"
#include "data/PluginFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/db/DataSet.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

// Adds two helpers to KvCallDllTest: a button wired to a plug-in function through a TKvCallDll
// action, and a scoped change of the working folder.
class KvPluginInterfaceTest : public KvCallDllTest {
protected:
    // A button of FrmTeste whose click runs `function` of `dllName`.
    QAbstractButton *button(const QString &dllName, const QString &function, TKvPathManager *manager = nullptr)
    {
        // Each call adds another button named "B" to the current form, so one test may build
        // several.
        auto *b = form->create<TBitBtn>(QStringLiteral("B"));
        // The tests read refusal messages from texts() before any click, so the library is checked
        // and loaded while this setup runs, not when the button is clicked.
        TKvCallDll *a = action(TKvCallDll::EaOnClick, function);
        a->setDllName(dllName);
        // With no manager given, the action is left with the path manager it already has.
        if (manager)
            a->setKvPathManager(manager);
        a->setComponenteAcao(b);
        return b;
    }

    // Runs `body` with the working folder set to `folder`.
    template <class Body> void inFolder(const QString &folder, Body body)
    {
        // If setting the folder fails, the ASSERT returns from inFolder before `body` runs. The
        // old folder is restored only after `body` returns normally.
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder));
        body();
        QDir::setCurrent(before);
    }
};

// Expected text for a function that could not be bound: %1 is the function and %2 the library name
// as given. The leading space and the doubled space must match exactly.
const QString notLoaded = QStringLiteral(" Não foi possível carregar o procedimento  %1 em %2");

TEST_F(KvPluginInterfaceTest, ALibraryOutsideTheRoutinesFolderCannotRunByAnyName)
{
    // The example is copied to a folder outside the routines directory. A link inside the
    // directory then points at that copy, while a second link points at a file that is inside.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_EXAMPLE_PLUGIN), outside.filePath(QStringLiteral("KvExemplo.so"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("KvExemplo.so")), rotinas + QStringLiteral("/Fora.so")));
    ASSERT_TRUE(QFile::link(rotinas + QStringLiteral("/KvExemplo.so"), rotinas + QStringLiteral("/Dentro.so")));
    // The routines directory named through a link of its own is still itself.
    ASSERT_TRUE(QFile::link(rotinas, windows.filePath(QStringLiteral("Atalho"))));

    // `rotinasDir` feeds the path manager and `messages` is what must be reported once the button
    // is built. `calls` says whether the click runs ContaEventos, which writes "1" to eStatus.
    struct Row {
        const char *name;
        QString rotinasDir;
        const char *dllName;
        QStringList messages;
        bool calls;
    };
    const QString otherFolder = QStringLiteral(" O nome da biblioteca não pode indicar outro diretório: %1");
    const QString noFolder = QStringLiteral(" O diretório de rotinas (RotinasDir) não está definido como um caminho "
                                            "absoluto: %1");
    // A ".dll" name reaches the ".so" file on disk: "KvExemplo.dll" runs the example, and
    // "Fora.dll" is refused because it resolves through Fora.so to the outside copy.
    const std::vector<Row> rows = {
        {"link out of the folder", rotinas, "Fora.dll",
         {otherFolder.arg("Fora.dll"), notLoaded.arg("ContaEventos", "Fora.dll")}, false},
        {"link inside the folder", rotinas, "Dentro.so", {}, true},
        {"folder named through a link", windows.filePath(QStringLiteral("Atalho")), "KvExemplo.dll", {}, true},
        // The working folder holds Rotinas/KvExemplo.so: a relative setting must not reach it.
        {"relative folder", QStringLiteral("Rotinas"), "KvExemplo.dll",
         {noFolder.arg("Rotinas"), notLoaded.arg("ContaEventos", "KvExemplo.dll")}, false},
        {"no folder", QString(), "KvExemplo.so",
         {noFolder.arg(QString()), notLoaded.arg("ContaEventos", "KvExemplo.so")}, false},
    };
    // The windows folder holds Rotinas, so the relative row would find a real library if relative
    // settings were accepted.
    inFolder(windows.path(), [&] {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            // Clearing per row keeps each row's expectations from seeing messages left by earlier
            // rows.
            sink->messages.clear();
            eStatus->clear();
            QAbstractButton *b = button(QLatin1String(row.dllName), QStringLiteral("ContaEventos"),
                                        pathManagerWith(row.rotinasDir));
            EXPECT_EQ(texts(), row.messages);
            b->click();
            EXPECT_EQ(eStatus->text(), row.calls ? QStringLiteral("1") : QString());
            // Replacing the form destroys the previous button and action. `dir` pointed into the
            // old form, so it is cleared rather than left dangling.
            form = std::make_unique<TForm>(); // unloads what the row loaded
            form->setObjectName(QStringLiteral("FrmTeste"));
            dir = nullptr;
        }
    });
    // Whatever the rows did, nothing from the outside copy may still be mapped into the process.
    EXPECT_FALSE(mappedFrom(outside.path()));
}

TEST_F(KvPluginInterfaceTest, TheFileCheckedIsTheFileLoadedAndRefusalsGiveTheReason)
{
    // Decoys where a loader's own search would look first.
    for (const char *decoy : {"haswell/KvExemplo.so", "glibc-hwcaps/x86-64-v3/KvExemplo.so", "libKvExemplo.so",
                              "haswell/Isca.so", "libIsca.so", "libIsca"})
        install(KV_SCENARIO_PLUGIN, QLatin1String(decoy));
    // This library needs a symbol that nothing provides, so loading it fails in the dynamic loader
    // itself.
    install(KV_UNRESOLVED_PLUGIN, QStringLiteral("SemSimbolo.so"));

    button(QStringLiteral("KvExemplo.dll"), QStringLiteral("ContaEventos"))->click();
    EXPECT_EQ(eStatus->text(), QStringLiteral("1")) << "the example itself, not a decoy";
    // These checks prove the click ran the file in the routines folder and not a decoy from a
    // hardware subfolder or a "lib"-prefixed name.
    EXPECT_FALSE(mappedFrom(rotinas + QStringLiteral("/haswell")));
    EXPECT_FALSE(mappedFrom(rotinas + QStringLiteral("/lib")));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();

    // "Isca" exists only as decoys, so looking up the bare name as given finds nothing, and the
    // message shows the exact path tried.
    button(QStringLiteral("Isca"), QStringLiteral("ContaEventos"))->click();
    EXPECT_EQ(texts(), QStringList({QStringLiteral(" Não foi possível encontrar o arquivo  %1/Isca  ou função ContaEventos")
                                        .arg(rotinas),
                                    notLoaded.arg("ContaEventos", "Isca")}));
    // Still "1" from the earlier click: the refused action called nothing.
    EXPECT_EQ(eStatus->text(), QStringLiteral("1"));

    // The loader's own reason, after the file it tried.
    sink->messages.clear();
    button(QStringLiteral("SemSimbolo.so"), QStringLiteral("ContaEventos"))->click();
    // Two messages: the loader failure, then the usual notLoaded line.
    ASSERT_EQ(texts().size(), 2);
    // The first message names the full path tried and then carries the loader's own error text.
    EXPECT_TRUE(texts()[0].startsWith(QStringLiteral("Não foi possível encontrar a biblioteca ") + rotinas +
                                      QStringLiteral("/SemSimbolo.so necessária para")));
    EXPECT_TRUE(texts()[0].contains(QStringLiteral("undefined symbol: kv_function_nobody_defines")))
        << texts()[0].toStdString();
}

TEST_F(KvPluginInterfaceTest, OnlyFunctionsThePluginDefinesCanBeCalled)
{
    // Every name is refused with notLoaded when the button is built, and clicking afterwards does
    // nothing.
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    // exit and abort come from the C library the plug-in uses; the rest is data.
    for (const char *name : {"exit", "abort", "malloc", "Contador", "KvPluginInterfaceVersion"}) {
        SCOPED_TRACE(name);
        sink->messages.clear();
        QAbstractButton *b = button(QStringLiteral("Cenario.so"), QLatin1String(name));
        EXPECT_EQ(texts(), QStringList(notLoaded.arg(QLatin1String(name), "Cenario.so")));
        b->click(); // calls nothing: the host goes on
    }
    sink->messages.clear();
    button(QStringLiteral("Cenario.so"), QStringLiteral("ContaEventos"))->click();
    // "isca" rather than "1" shows the scenario library's own ContaEventos ran.
    EXPECT_EQ(eStatus->text(), QStringLiteral("isca"));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(KvPluginInterfaceTest, TheVersionIsReadBeforeAnyCodeOfThePluginRuns)
{
    // Their constructors abort the process: a refusal after loading would end the test.
    install(KV_OTHER_MAJOR_PLUGIN, QStringLiteral("Major2.so"));
    install(KV_NEWER_MINOR_PLUGIN, QStringLiteral("Minor2.so"));
    install(KV_OLD_PLUGIN, QStringLiteral("Antigo.so"));
    const QString refused = QStringLiteral("A biblioteca %1/%2 não foi feita para a versão 1.1 da interface de "
                                           "plug-ins (KvPluginInterfaceVersion %3) e não será usada");
    // Each pair gives a file and the version it declares, which must appear in the refusal.
    for (const auto &[file, version] : {std::pair{"Major2.so", "2.0"}, std::pair{"Minor2.so", "1.2"}}) {
        SCOPED_TRACE(file);
        sink->messages.clear();
        // An EaDllInit action on the form runs when LoadedAll is called, so the version check is
        // reached without a click.
        TKvCallDll *init = action(TKvCallDll::EaDllInit, QStringLiteral("ContaEventos"));
        init->setDllName(QLatin1String(file));
        init->setComponenteAcao(form.get());
        form->LoadedAll();
        ASSERT_FALSE(texts().isEmpty());
        EXPECT_EQ(texts().first(), refused.arg(rotinas, QLatin1String(file), QLatin1String(version)));
        // The library is never mapped, so its aborting constructor never ran.
        EXPECT_FALSE(mappedFrom(rotinas + u'/' + QLatin1String(file)));
        // Deleting the action before the next iteration keeps one refused init from affecting the
        // next.
        delete init;
    }

    // A plug-in built for 1.0 with the first header keeps working, and sees the larger table.
    sink->messages.clear();
    // The old plug-in reports its declared major version and that it can see the fields added
    // later.
    button(QStringLiteral("Antigo.so"), QStringLiteral("Antigo"))->click();
    EXPECT_EQ(eStatus->text(), QStringLiteral("versao=1 tem_campos=1"));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

// Neither action names a library, so both use the fixture's default one.
TEST_F(KvPluginInterfaceTest, TwoActionsShareALibraryUntilTheLastOneGoes)
{
    auto *b = form->create<TBitBtn>(QStringLiteral("B"));
    TKvCallDll *creating = action(TKvCallDll::EaDllInit, QStringLiteral("ContaEventos"));
    creating->setComponenteAcao(form.get());
    TKvCallDll *clicking = action(TKvCallDll::EaOnClick, QStringLiteral("ContaEventos"));
    clicking->setComponenteAcao(b);
    form->LoadedAll();
    b->click();
    // The count is shared across both actions because they share one loaded library.
    EXPECT_EQ(eStatus->text(), QStringLiteral("2")) << "once on loading, once on the click";

    delete creating;
    // Deleting one of two users keeps the library loaded.
    EXPECT_TRUE(mappedFrom(rotinas)) << "the clicking action still holds the library";
    EXPECT_EQ(eStatus->text(), QStringLiteral("2")) << "no destruction procedure yet";
    b->click();
    EXPECT_EQ(eStatus->text(), QStringLiteral("3"));

    delete clicking;
    // Only when the last action goes does the destruction procedure run. It reports one creation
    // and three action calls: the init plus two clicks.
    EXPECT_EQ(eStatus->text(), QStringLiteral("CriaDll=1 Acoes=3"));
    EXPECT_FALSE(mappedFrom(rotinas));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(KvPluginInterfaceTest, KeptHandlesOfObjectsThatAreGoneFailInsteadOfCrashing)
{
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    auto *edit = form->create<TEdit>(QStringLiteral("EAlvo"));
    TKvCallDll *keeping = action(TKvCallDll::EaOnChange, QStringLiteral("GuardaHandles"));
    keeping->setDllName(QStringLiteral("Cenario.so"));
    keeping->setComponenteAcao(edit);
    // Setting the text fires OnChange, which runs GuardaHandles.
    edit->setText(QStringLiteral("a")); // the plug-in keeps its component and the edit

    auto *b = form->create<TBitBtn>(QStringLiteral("BUsa"));
    TKvCallDll *using_ = action(TKvCallDll::EaOnClick, QStringLiteral("UsaHandles"));
    using_->setDllName(QStringLiteral("Cenario.so"));
    using_->setComponenteAcao(b);
    b->click();
    // While the button and the edit live, every call through the kept handles succeeds, and the
    // plug-in's set writes "x" into the edit.
    EXPECT_EQ(eStatus->text(), QStringLiteral("self=sim target=sim name=5 get=1 set=1 replaced=0 key=0:0"))
        << "valid while both live";
    EXPECT_EQ(edit->text(), QStringLiteral("x"));

    // Both objects whose handles were kept are destroyed.
    delete keeping;
    delete edit;
    // New objects may take the old places; the kept handles must not reach them.
    std::vector<std::unique_ptr<TEdit>> others;
    // Twenty fresh edits each get a handle, so reused addresses or handle slots would be exposed
    // if stale handles resolved to them.
    for (int i = 0; i < 20; ++i) {
        others.push_back(std::make_unique<TEdit>());
        (void)PluginObjectHandle(others.back().get());
    }
    b->click();
    // Every call through a stale handle fails with nulo or -1 instead of crashing.
    EXPECT_EQ(eStatus->text(), QStringLiteral("self=nulo target=nulo name=-1 get=-1 set=-1 replaced=-1 key=0:0"));
    // None of the new edits received the write meant for the dead one.
    for (const auto &other : others)
        EXPECT_EQ(other->text(), QString());
}

TEST_F(KvPluginInterfaceTest, AnActionThatFiresItsOwnEventIsNotCalledFromInsideItself)
{
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    auto *edit = form->create<TEdit>(QStringLiteral("EAlvo"));
    TKvCallDll *a = action(TKvCallDll::EaOnChange, QStringLiteral("MudaProprioTexto"));
    a->setDllName(QStringLiteral("Cenario.so"));
    a->setComponenteAcao(edit);
    // The plug-in appends "x". That inner change fires OnChange again but is not passed back to
    // the plug-in, so the result is "ax" and not a runaway recursion.
    edit->setText(QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("ax")) << "the inner change passed without the plug-in";
    // A second outer change still reaches the plug-in, so the guard is released after each call
    // returns.
    edit->setText(QStringLiteral("b"));
    EXPECT_EQ(edit->text(), QStringLiteral("bx"));
}

TEST_F(KvPluginInterfaceTest, CallsFromAnotherThreadFailAndChangeNothing)
{
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    // eStatus is preset before the click. The expected report shows every call made from the other
    // thread failed.
    eStatus->setText(QStringLiteral("antes"));
    button(QStringLiteral("Cenario.so"), QStringLiteral("ChamaDeOutraThread"))->click();
    EXPECT_EQ(eStatus->text(), QStringLiteral("self=0 name=-1 get=-1 set=-1 field=-1 replaced=-1"));
}

// A dataset of items: Preco, Quantidade, Total (data or calculated), and fields of each kind
// of text the interface writes.
TDataSet *itemsDataSet(TForm &form, bool calculatedTotal)
{
    auto *d = form.create<TDataSet>(QStringLiteral("Itens"));
    d->AddFieldDef({QStringLiteral("Nome"), TField::ftString, 20});
    d->AddFieldDef({QStringLiteral("Preco"), TField::ftFloat, 0});
    d->AddFieldDef({QStringLiteral("Quantidade"), TField::ftInteger, 0});
    d->AddFieldDef({QStringLiteral("Ativo"), TField::ftBoolean, 0});
    d->AddFieldDef({QStringLiteral("Data"), TField::ftDate, 0});
    // Total is a stored field only when not calculated. Otherwise it is added after the default
    // fields as fkCalculated.
    if (!calculatedTotal)
        d->AddFieldDef({QStringLiteral("Total"), TField::ftFloat, 0});
    d->CreateDefaultFields();
    if (calculatedTotal) {
        TField *total = TDataSet::NewField(TField::ftFloat, d);
        total->setFieldName(QStringLiteral("Total"));
        total->setFieldKind(TField::fkCalculated);
        total->setDataSet(d);
    }
    // Append leaves one unposted record, so each test's Post fires BeforePost or OnCalcFields on
    // it. Total is never set here.
    d->Open();
    d->Append();
    d->FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("Caneta"));
    d->FieldByName(QStringLiteral("Preco"))->setAsFloat(2.5);
    d->FieldByName(QStringLiteral("Quantidade"))->setAsInteger(3);
    d->FieldByName(QStringLiteral("Ativo"))->setAsBoolean(true);
    d->FieldByName(QStringLiteral("Data"))->setAsDateTime(QDateTime(QDate(2024, 3, 1), QTime()));
    return d;
}

TEST_F(KvPluginInterfaceTest, RecordEventsReadAndSetTheRecordsFields)
{
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    struct Row {
        const char *name;
        Ev event;
        bool calculatedTotal;
        // `target` picks the component the action is attached to, and `fire` raises that
        // component's event.
        std::function<QObject *(TDataSet *)> target;
        std::function<void(TDataSet *)> fire;
    };
    const Row rows[] = {
        {"before post", TKvCallDll::EaBeforePost, false, [](TDataSet *d) { return d; }, [](TDataSet *d) { d->Post(); }},
        {"field change", TKvCallDll::EaFieldChange, false,
         [](TDataSet *d) { return d->FieldByName(QStringLiteral("Quantidade")); },
         [](TDataSet *d) { d->FieldByName(QStringLiteral("Quantidade"))->setAsInteger(3); }},
        {"calculated fields", TKvCallDll::EaOnCalcFields, true, [](TDataSet *d) { return d; },
         [](TDataSet *d) { d->Post(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh form and a path manager named Kv_Tovo, so actions from earlier
        // rows are gone.
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("FrmTeste"));
        dir = form->create<TKvPathManager>(QStringLiteral("Dir"));
        dir->setApName(QStringLiteral("Kv_Tovo"));
        TDataSet *d = itemsDataSet(*form, row.calculatedTotal);
        TKvCallDll *a = action(row.event, QStringLiteral("CalculaTotal"));
        a->setDllName(QStringLiteral("Cenario.so"));
        a->setComponenteAcao(row.target(d));
        row.fire(d);
        // CalculaTotal multiplies Preco by Quantidade: 2.5 × 3 = 7.5.
        EXPECT_DOUBLE_EQ(d->FieldByName(QStringLiteral("Total"))->AsFloat(), 7.5);
        EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
    }

    // The texts of each kind, a missing field and a value the field refuses.
    TDataSet *d = itemsDataSet(*form, false);
    TKvCallDll *a = action(TKvCallDll::EaBeforePost, QStringLiteral("DescreveRegistro"));
    a->setDllName(QStringLiteral("Cenario.so"));
    a->setComponenteAcao(d);
    d->Post();
    // Total is empty because it was never set. A missing field reads as -1, and a value the field
    // refuses gives 0.
    EXPECT_EQ(eStatus->text(), QStringLiteral("Nome=Caneta;Preco=2.5;Quantidade=3;Ativo=True;Data=2024-03-01;Total=;"
                                              "falta=-1 ruim=0"));
}

TEST_F(KvPluginInterfaceTest, ControlsPublishTheirPlaceSizeAndName)
{
    install(KV_SCENARIO_PLUGIN, QStringLiteral("Cenario.so"));
    auto *b = form->create<TBitBtn>(QStringLiteral("BAlvo"));
    // Sets left 20, top 30, width 40 and height 25, which the plug-in reads back before moving the
    // control.
    setBounds(b, 20, 30, 40, 25);
    // A second control named EStatus makes renaming to an existing name fail: repetido=0.
    form->create<TEdit>(QStringLiteral("EStatus")); // a namesake on the same form
    TKvCallDll *a = action(TKvCallDll::EaOnClick, QStringLiteral("MoveAlvo"));
    a->setDllName(QStringLiteral("Cenario.so"));
    a->setComponenteAcao(b);
    b->click();
    EXPECT_EQ(eStatus->text(), QStringLiteral("20,30,40,25,BAlvo,repetido=0 invalido=0 novo=1"));
    // The plug-in moved the button to (30,30) and widened it to 80 while keeping its height of 25.
    EXPECT_EQ(b->geometry(), QRect(30, 30, 80, 25));
    EXPECT_EQ(b->objectName(), QStringLiteral("EMovido"));
}

TEST_F(KvPluginInterfaceTest, TheExampleBuiltAsCxxRunsWithEachCompiler)
{
    // A comma-separated list: every entry must build and run the example.
    const QStringList compilers = QStringLiteral(KV_CXX_COMPILERS).split(u',', Qt::SkipEmptyParts);
    ASSERT_FALSE(compilers.isEmpty());
    for (const QString &compiler : compilers) {
        SCOPED_TRACE(compiler.toStdString());
        // The output name comes from the compiler's file name with '+' removed: "/usr/bin/g++"
        // becomes "g.so" and "clang++" becomes "clang.so".
        const QString name = QFileInfo(compiler).fileName().remove(u'+') + QStringLiteral(".so");
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        // The example is compiled as C++17 with warnings as errors, so any warning the header
        // raises under some compiler fails the test. Hidden visibility leaves only explicitly
        // exported symbols.
        build.start(compiler, {QStringLiteral("-x"), QStringLiteral("c++"), QStringLiteral("-std=c++17"),
                               QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Werror"),
                               QStringLiteral("-fPIC"), QStringLiteral("-shared"), QStringLiteral("-fvisibility=hidden"),
                               QStringLiteral("-I" KV_PLUGIN_INCLUDE_DIR), QStringLiteral(KV_EXAMPLE_PLUGIN_SOURCE),
                               QStringLiteral("-o"), rotinas + u'/' + name});
        // The build may take up to two minutes, and its merged output is shown if it fails.
        ASSERT_TRUE(build.waitForFinished(120000));
        ASSERT_EQ(build.exitCode(), 0) << build.readAll().toStdString();
        eStatus->clear();
        button(name, QStringLiteral("Descreve"))->click();
        // Descreve reports the names along the chain from action to application, the function name
        // and the interface version the header defines.
        EXPECT_EQ(eStatus->text(), QStringLiteral("Acao;TKvCallDll;TForm;QApplication;Descreve;") +
                                       QString::number(KV_PLUGIN_INTERFACE_VERSION));
    }
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

} // namespace
