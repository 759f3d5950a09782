/*
 * Exercises TKvMenuLoadFile, the popup menu a speed button shows for a form: fixed reports first,
 * then the entries of the form's section in LoadFiles.Inf under the path manager's report folder,
 * then a separator and the report manager item. Triggering an item posts a pending edit, runs the
 * button's click and calls BeforeLoadReport and AfterLoadReport around the work. The work itself
 * opens, explores or prints a document through the desktop or shell handler, runs a report
 * template, or calls a function from a library in RotinasDir. TEditReports lists the same entries
 * and inserts or removes them in the settings file. The fixture writes the company file the path
 * manager reads, and scripted dialogs and the recording sink answer for the user.
 */
#include "data/KvMenuLoadFile.h"

#include "data/KvDataCenter.h"
#include "platform/core/IniFile.h"
#include "platform/db/DataSet.h"
#include "platform/reports/Report.h"
#include "platform/reports/ReportPreview.h"
#include "shared/KvEntryControls.h"
#include "shared/KvRoutines.h"
#include "support/CompanyChain.h"
#include "support/PdfFiles.h"
#include "support/RecordingSink.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// Takes the desktop's "open" of local files, so that nothing is handed to a real desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the slot named "open" for file URLs, so open must stay a slot; the
    // destructor removes the handler so no later test reaches a deleted recorder.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened.append(url.toLocalFile()); }
};

// A company whose DataDir and RotinasDir lie in the test's Windows directory, and a form
// "FrmPedido" with its path manager, a button and a report menu made on demand.
class KvMenuLoadFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isValid());
        dados = windows.filePath(QStringLiteral("Dados"));
        rotinas = windows.filePath(QStringLiteral("Rotinas"));
        // The path manager reads DataDir and RotinasDir from this company file; the assertion
        // below checks it took RotinasDir.
        writeBytes(windows.filePath(QStringLiteral("Empresa/Emp.Inf")),
                   ("[Loja]\nDataDir=" + dados + "\nRotinasDir=" + rotinas + "\n").toUtf8());
        // RotinasDir must exist for a library to be copied into it.
        ASSERT_TRUE(QDir().mkpath(rotinas));
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("FrmPedido"));
        dir = form->create<TKvPathManager>(QStringLiteral("Dir"));
        dir->setVerificarVersao(false);
        dir->setApName(QStringLiteral("Kv_Tovo"));
        ASSERT_EQ(dir->RotinasDir(), rotinas);
        button = form->create<TKvSpeedButton>(QStringLiteral("BRelatorios"));
        // Setup messages are cleared so each test sees only its own.
        sink->messages.clear();
    }

    QString settingsFile() const { return dir->ReportDir() + QStringLiteral("/LoadFiles.Inf"); }
    void writeSettings(const QString &text) { writeBytes(settingsFile(), text.toUtf8()); }

    // The menu as a form makes it: properties set, then loaded.
    TKvMenuLoadFile *makeMenu(TppReport *fixed2 = nullptr, TppReport *fixed3 = nullptr)
    {
        auto *menu = form->create<TKvMenuLoadFile>(QStringLiteral("KvMenuLoadFile1"));
        menu->setButton(button);
        menu->setRbReportPrev2(fixed2);
        menu->setRbReportPrev3(fixed3);
        menu->setKvPathManager(dir);
        menu->Loaded();
        return menu;
    }

    TppReport *report(const QString &name, const QString &documentName)
    {
        auto *r = form->create<TppReport>(name);
        r->setDocumentName(documentName);
        return r;
    }

    static QStringList captions(const TKvMenuLoadFile *menu)
    {
        QStringList list;
        for (const TMenuItem *item : menu->Items())
            list.append(item->text());
        return list;
    }

    // Null when no item has that caption; tests assert or check for it before use.
    static TMenuItem *item(const TKvMenuLoadFile *menu, const QString &caption)
    {
        for (TMenuItem *i : menu->Items())
            if (i->text() == caption)
                return i;
        return nullptr;
    }

    QStringList texts() const
    {
        QStringList list;
        for (const RecordingSink::Message &m : sink->messages)
            list.append(m.text);
        return list;
    }

    // A file of the test's folder with `body`, made executable.
    QString executableFile(const QString &name, const QByteArray &body)
    {
        const QString path = windows.filePath(name);
        writeBytes(path, body);
        QFile(path).setPermissions(QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    ScopedWindowsDir windows;
    ScopedRecordingSink sink;
    ScopedScriptedDialogs dialogs;
    QString dados;
    QString rotinas;
    // Declared after the directories so the form and what it made are destroyed before them.
    std::unique_ptr<TForm> form;
    TKvPathManager *dir = nullptr;
    TKvSpeedButton *button = nullptr;
};

// ---- Building the menu ------------------------------------------------------------------------

TEST_F(KvMenuLoadFileTest, TheMenuHoldsTheFixedReportsTheFormsEntriesAndTheManager)
{
    struct Case {
        const char *name;
        QString settings;
        bool fixed;
        QStringList expected;
    };
    // FrmOutro's entry never shows; the FrmPedido entries keep the file's order and their
    // captions, accelerator mark included.
    const QString sections = QStringLiteral("[FrmOutro]\nOutro=/x.rtm\n[FrmPedido]\n&Etiquetas=/a.rtm\nLista=/b.MAR\n");
    const Case cases[] = {
        {"entries and fixed reports", sections, true,
         {"Resumo", "Fechamento", "&Etiquetas", "Lista", "-", "Gerenciador Relatorios"}},
        {"entries only", sections, false, {"&Etiquetas", "Lista", "-", "Gerenciador Relatorios"}},
        {"a form without a section", QStringLiteral("[FrmOutro]\nOutro=/x.rtm\n"), true,
         {"Resumo", "Fechamento", "-", "Gerenciador Relatorios"}},
        {"no settings file", QString(), false, {"-", "Gerenciador Relatorios"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own settings file, or from none.
        QFile::remove(settingsFile());
        if (!c.settings.isEmpty())
            writeSettings(c.settings);
        TppReport *fixed2 = c.fixed ? report(QStringLiteral("Rel2"), QStringLiteral("Resumo")) : nullptr;
        TppReport *fixed3 = c.fixed ? report(QStringLiteral("Rel3"), QStringLiteral("Fechamento")) : nullptr;
        TKvMenuLoadFile *menu = makeMenu(fixed2, fixed3);
        menu->Loaded(); // a second time adds nothing
        EXPECT_EQ(captions(menu), c.expected);
        // The separator sits just before the manager item in every case.
        EXPECT_TRUE(menu->Items()[c.expected.size() - 2]->isSeparator());
        if (TMenuItem *entry = item(menu, QStringLiteral("Lista"))) {
            EXPECT_TRUE(entry->RadioItem());
            // Entries are radio items in group 1.
            EXPECT_EQ(entry->GroupIndex(), 1);
        }
        EXPECT_EQ(button->menu(), menu);
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
        // Each pass deletes what it made so the next starts from the form alone.
        delete menu;
        delete fixed2;
        delete fixed3;
    }
    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(KvMenuLoadFileTest, TheHubGivesItsPathManagerAndReportAndReferencesEmptyWhenTheirComponentGoes)
{
    writeSettings(QStringLiteral("[FrmPedido]\nLista=/b.rtm\n"));
    auto *hub = form->create<TKvDataCenter>(QStringLiteral("KvDataCenter1"));
    TppReport *hubReport = report(QStringLiteral("RbReport"), QStringLiteral("Relatório"));
    hub->setPathManager(dir);
    hub->setRbReport(hubReport);
    auto *menu = form->create<TKvMenuLoadFile>(QStringLiteral("KvMenuLoadFile1"));
    // Defaults: open, shown maximised.
    EXPECT_EQ(menu->Acao(), TKvMenuLoadFile::TKvOpen);
    EXPECT_EQ(menu->OpenWindowMode(), TKvMenuLoadFile::Kv_ShowMaximized);
    menu->setButton(button);
    // Setting the hub brings its path manager and report, and the items load from that manager's
    // settings.
    menu->setKvDataCenter(hub);
    EXPECT_EQ(menu->KvPathManager(), dir);
    EXPECT_EQ(menu->RbReportPrev(), hubReport);
    EXPECT_EQ(captions(menu), QStringList{"Lista"});

    // Deleting each referenced component empties the menu's reference to it.
    delete hubReport;
    EXPECT_EQ(menu->RbReportPrev(), nullptr);
    delete hub;
    EXPECT_EQ(menu->KvDataCenter(), nullptr);
    delete button;
    EXPECT_EQ(menu->Button(), nullptr);
}

// ---- Running attached items -------------------------------------------------------------------

TEST_F(KvMenuLoadFileTest, AnItemPostsThePendingEditFindsItsKeyWithoutTheMarkAndOpensItsDocument)
{
    const QString document = windows.filePath(QStringLiteral("Tabela.MAR"));
    writeBytes(document, "Tabela de preços\n");
    writeSettings(QStringLiteral("[FrmPedido]\nTabela=") + document + u'\n');
    auto *table = form->create<TDataSet>(QStringLiteral("Pedidos"));
    table->AddFieldDef({QStringLiteral("Cliente"), TField::ftString, 20});
    table->Open();
    table->Append();
    table->FieldByName(QStringLiteral("Cliente"))->setValue(Variant(QStringLiteral("Ana")));

    QStringList log;
    UrlRecorder desktop;
    // The log records the order: post, then the button's click with the menu as sender, then the
    // two report events around the open.
    table->AfterPost = [&](QObject *) { log.append(QStringLiteral("post")); };
    button->OnClick = [&](QObject *sender) { log.append(QStringLiteral("click:") + classNameOf(sender)); };
    TKvMenuLoadFile *menu = makeMenu();
    menu->BeforeLoadReport = [&](QObject *sender, const QString &file) {
        log.append(QStringLiteral("before:") + qobject_cast<TMenuItem *>(sender)->text() + u':' + file);
    };
    menu->AfterLoadReport = [&](QObject *, const QString &file) {
        log.append(QStringLiteral("after:") + file + u':' + QString::number(desktop.opened.size()));
    };
    TMenuItem *entry = item(menu, QStringLiteral("Tabela"));
    ASSERT_TRUE(entry);
    // The caption gains an accelerator mark; the item still finds its "Tabela" key, while
    // BeforeLoadReport receives the caption as shown.
    entry->setText(QStringLiteral("&Tabela"));
    entry->trigger();

    EXPECT_EQ(table->State(), TDataSet::dsBrowse);
    // The ":1" shows the desktop had the document before AfterLoadReport ran.
    EXPECT_EQ(log, (QStringList{"post", "click:TKvMenuLoadFile", "before:&Tabela:" + document,
                                "after:" + document + ":1"}));
    EXPECT_EQ(desktop.opened, QStringList{document});
    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(KvMenuLoadFileTest, ADocumentIsNeverRunEvenWhenItIsAnExecutableScript)
{
    const QString marker = windows.filePath(QStringLiteral("ran"));
    const QString script =
        executableFile(QStringLiteral("x.MAR"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    writeSettings(QStringLiteral("[FrmPedido]\nScript=") + script + u'\n');
    UrlRecorder desktop;
    TKvMenuLoadFile *menu = makeMenu();
    // Open hands the document to the desktop and Explore hands it the document's folder.
    for (const auto acao : {TKvMenuLoadFile::TKvOpen, TKvMenuLoadFile::TKvExplore}) {
        menu->setAcao(acao);
        item(menu, QStringLiteral("Script"))->trigger();
    }
    // The desktop's handler got the document and its folder; nothing started a program.
    EXPECT_EQ(desktop.opened, (QStringList{script, QFileInfo(script).absolutePath()}));
    // A started script would have had time to touch the marker.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(KvMenuLoadFileTest, PrintingADocumentGoesToThePrintPathOfItsTypeOrSaysItCannot)
{
    const QString text = windows.filePath(QStringLiteral("texto.MAR"));
    writeBytes(text, "Lista de preços\n");
    const QString binary = windows.filePath(QStringLiteral("binario.MAR"));
    // A file of non-text bytes, which the print path refuses.
    writeBytes(binary, QByteArray("\x00\x01\x02\x03\xfe\xff\x00\x10", 8).repeated(64));
    writeSettings(QStringLiteral("[FrmPedido]\nTexto=") + text + QStringLiteral("\nBinario=") + binary + u'\n');
    QList<std::pair<QString, int>> shell;
    // The shell handler records print requests in place of the system; the previous handler is put
    // back after.
    const ShellHandler previous = setShellHandler([&](const QString &file, int verb) { shell.append({file, verb}); });
    TKvMenuLoadFile *menu = makeMenu();
    menu->setAcao(TKvMenuLoadFile::TKvPrint);
    item(menu, QStringLiteral("Texto"))->trigger();
    item(menu, QStringLiteral("Binario"))->trigger();
    setShellHandler(previous);

    // Only the text file reached the shell, with the print verb; the binary one gave a single
    // information message naming it.
    EXPECT_EQ(shell, (QList<std::pair<QString, int>>{{text, ShellPrint}}));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_TRUE(sink->messages[0].text.contains(binary));
    EXPECT_TRUE(sink->messages[0].text.contains(QStringLiteral("não pode ser impresso")));
}

TEST_F(KvMenuLoadFileTest, AnItemThatCannotRunSaysWhy)
{
    const QString document = windows.filePath(QStringLiteral("Doc.MAR"));
    writeBytes(document, "x");
    const QString missing = windows.filePath(QStringLiteral("sumiu.rtm"));
    const QString rtm = windows.filePath(QStringLiteral("lista.rtm"));
    writeBytes(rtm, "{}");
    writeSettings(QStringLiteral("[FrmPedido]\nDoc=") + document + QStringLiteral("\nSumiu=") + missing +
                  QStringLiteral("\nLista=") + rtm + QStringLiteral("\nVazio=\n"));
    UrlRecorder desktop;
    TKvMenuLoadFile *menu = makeMenu(report(QStringLiteral("Rel2"), QStringLiteral("Resumo")));
    int before = 0;
    menu->BeforeLoadReport = [&](QObject *, const QString &) { ++before; };
    struct Case {
        const char *item;
        bool withButton;
        QString message;
    };
    // Doc fails for want of a button; Sumiu's file is absent; Vazio has no file and says nothing;
    // Lista is a template with no RbReportPrev.
    const Case cases[] = {
        {"Doc", false, QStringLiteral(" Não foi atribuido a propriedade button no KvMenuLoadFile1")},
        {"Sumiu", true, QStringLiteral(" Não Foi possível encontrar o arquivo ") + missing},
        {"Vazio", true, QString()},
        {"Lista", true, QStringLiteral(" Não Atribuido RbReportPrev")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        sink->messages.clear();
        // The button is set per case, so only Doc runs without one.
        menu->setButton(c.withButton ? button : nullptr);
        item(menu, QLatin1String(c.item))->trigger();
        EXPECT_EQ(texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    EXPECT_EQ(before, 1); // only the template without a report got as far
    EXPECT_TRUE(desktop.opened.isEmpty());

    // A fixed report that went away.
    sink->messages.clear();
    // Deleting the fixed report empties the reference, and its item then reports that.
    delete menu->RbReportPrev2();
    item(menu, QStringLiteral("Resumo"))->trigger();
    EXPECT_EQ(texts(), QStringList{" Não Atribuido FRbReportPrev2"});
}

// ---- Library functions ------------------------------------------------------------------------

TEST_F(KvMenuLoadFileTest, ALibraryItemCallsItsFunctionWithTheMenuOnlyFromTheRoutinesDirectory)
{
    // The plugin is copied as KvMenu.so while the entries name KvMenu.dll; Marca succeeding shows
    // the entry reaches the copied file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_MENU_PLUGIN), rotinas + QStringLiteral("/KvMenu.so")));
    const QString outside = windows.filePath(QStringLiteral("Outros/KvMenu.dll"));
    writeBytes(outside, readBytes(QStringLiteral(KV_MENU_PLUGIN)));
    // The _DllProcedures section names each entry's function: Falta names one the library lacks,
    // Fora names one in a copy outside RotinasDir.
    writeSettings(QStringLiteral("[FrmPedido]\nMarca=") + rotinas + QStringLiteral("/KvMenu.dll\nFalta=") + rotinas +
                  QStringLiteral("/KvMenu.dll\nFora=") + outside +
                  QStringLiteral("\n[FrmPedido_DllProcedures]\nMarca=MarcaMenu\nFalta=NaoExiste\nFora=MarcaMenu\n"));
    TKvMenuLoadFile *menu = makeMenu();

    item(menu, QStringLiteral("Marca"))->trigger();
    // The function got the menu and set its title to the class and object name.
    EXPECT_EQ(menu->title(), QStringLiteral("TKvMenuLoadFile;KvMenuLoadFile1"));
    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();

    item(menu, QStringLiteral("Falta"))->trigger();
    EXPECT_EQ(texts(), QStringList{" Não foi possível localizar a função NaoExiste no arquivo " + rotinas +
                                   "/KvMenu.dll"});

    sink->messages.clear();
    // The title is emptied so that an empty title afterwards shows Fora's function never ran.
    menu->setTitle(QString());
    item(menu, QStringLiteral("Fora"))->trigger();
    EXPECT_EQ(menu->title(), QString());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->messages[0].text.contains(outside));
    EXPECT_TRUE(sink->messages[0].text.contains(QStringLiteral("RotinasDir")));
}

// ---- Templates --------------------------------------------------------------------------------

class KvMenuLoadFileReportTest : public KvMenuLoadFileTest {
protected:
    void SetUp() override
    {
        KvMenuLoadFileTest::SetUp();
        ASSERT_TRUE(pdfs.isValid());
        // Printing goes to PDF files in this folder, which the tests count; TearDown unsets the
        // variable.
        qputenv("KV_PRINT_TO_PDF", pdfs.path().toUtf8());
        // A one-page template of a title band with a label.
        TppReport maker;
        maker.setDocumentName(QStringLiteral("Preços"));
        auto *title = new TppTitleBand;
        maker.Template().Body().Add(title);
        auto *label = new TppLabel;
        label->setCaption(QStringLiteral("Lista de preços"));
        title->Add(label);
        templateFile = windows.filePath(QStringLiteral("Relatorios/lista.rtm"));
        QDir().mkpath(QFileInfo(templateFile).path());
        // The saved template is the file of the Lista entry.
        maker.Template().SaveToFile(templateFile);
        writeSettings(QStringLiteral("[FrmPedido]\nLista=") + templateFile + u'\n');
    }
    void TearDown() override { qunsetenv("KV_PRINT_TO_PDF"); }

    QTemporaryDir pdfs;
    QString templateFile;
};

TEST_F(KvMenuLoadFileReportTest, PrintSendsTheTemplateToThePrinterWithoutTheDialog)
{
    TppReport *rbReport = report(QStringLiteral("RbReport"), QStringLiteral("Preços"));
    TKvMenuLoadFile *menu = makeMenu();
    menu->setRbReportPrev(rbReport);
    menu->setAcao(TKvMenuLoadFile::TKvPrint);
    item(menu, QStringLiteral("Lista"))->trigger();

    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
    // One PDF means the template printed once without waiting on a print dialog.
    EXPECT_EQ(pdfFiles(pdfs.path()).size(), 1);
    // The report keeps the template file it loaded.
    EXPECT_EQ(rbReport->Template().FileName(), templateFile);
    // The report keeps its own settings for its next run.
    EXPECT_EQ(rbReport->DeviceType(), TppReport::dtScreen);
    EXPECT_TRUE(rbReport->ShowPrintDialog());
}

TEST_F(KvMenuLoadFileReportTest, OpenRunsTheTemplateToThePreviewAndFixedReportsMaximised)
{
    TppReport *rbReport = report(QStringLiteral("RbReport"), QStringLiteral("Preços"));
    TppReport *fixed = form->create<TppReport>(QStringLiteral("Rel2"));
    fixed->Template().LoadFromFile(templateFile);
    fixed->setDocumentName(QStringLiteral("Resumo"));
    TKvMenuLoadFile *menu = makeMenu(fixed);
    menu->setRbReportPrev(rbReport);
    QStringList previews;
    // The preview is modal, so a zero-time timer is armed before each trigger; it runs inside the
    // preview's loop, records the title and whether it is maximised, and rejects it.
    const auto closePreview = [&] {
        QTimer::singleShot(0, [&] {
            auto *preview = qobject_cast<TppPreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            previews.append(preview->windowTitle() + (preview->isMaximized() ? ":max" : ""));
            preview->reject();
        });
    };
    QStringList files;
    menu->BeforeLoadReport = [&](QObject *, const QString &file) { files.append(file); };
    closePreview();
    item(menu, QStringLiteral("Lista"))->trigger();
    closePreview();
    ASSERT_TRUE(item(menu, QStringLiteral("Resumo")));
    item(menu, QStringLiteral("Resumo"))->trigger();

    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();
    ASSERT_EQ(previews.size(), 2);
    EXPECT_TRUE(previews[0].startsWith(QStringLiteral("Preços")));
    EXPECT_TRUE(previews[1].startsWith(QStringLiteral("Resumo")));
    EXPECT_FALSE(previews[0].endsWith(QStringLiteral(":max")));
    EXPECT_TRUE(previews[1].endsWith(QStringLiteral(":max")));
    // BeforeLoadReport gets the template for Lista and an empty file for the fixed report.
    EXPECT_EQ(files, (QStringList{templateFile, QString()}));
    // Opening previews and prints nothing.
    EXPECT_TRUE(pdfFiles(pdfs.path()).isEmpty());
}

// ---- The report list --------------------------------------------------------------------------

TEST_F(KvMenuLoadFileTest, TheListShowsTheFixedReportsFirstAndTheEntriesOfTheForm)
{
    writeSettings(QStringLiteral("[FrmPedido]\nA=/a.rtm\nB=/b.rtm\n[FrmOutro]\nC=/c.rtm\n"));
    struct Case {
        bool fixed2;
        bool fixed3;
        QStringList expected;
    };
    // Fixed reports come first; with only Rel3, Fechamento goes second, after A and before B.
    const Case cases[] = {
        {true, true, {"Resumo", "Fechamento", "A", "B"}},
        {false, true, {"A", "Fechamento", "B"}},
        {false, false, {"A", "B"}},
    };
    TppReport *fixed2 = report(QStringLiteral("Rel2"), QStringLiteral("Resumo"));
    TppReport *fixed3 = report(QStringLiteral("Rel3"), QStringLiteral("Fechamento"));
    for (const Case &c : cases) {
        TKvMenuLoadFile *menu = makeMenu(c.fixed2 ? fixed2 : nullptr, c.fixed3 ? fixed3 : nullptr);
        // Built on the menu, the list reads the same settings and fixed reports.
        TEditReports window(menu);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Editar Relatorios"));
        EXPECT_EQ(window.GroupBox1->title(), QStringLiteral("Relatórios Disponíveis"));
        EXPECT_EQ(window.BAbrir->text(), QStringLiteral("Inserir\nRelatório"));
        QStringList shown;
        for (int i = 0; i < window.Relatorios->count(); ++i)
            shown.append(window.Relatorios->item(i)->text());
        EXPECT_EQ(shown, c.expected);
        delete menu;
    }
}

TEST_F(KvMenuLoadFileTest, InsertingAsksForTheFileAndTheNameAndForALibraryTheFunction)
{
    TKvMenuLoadFile *menu = makeMenu();
    TEditReports window(menu);
    const QString folder = dados + QStringLiteral("/Relatorios");
    // The folder does not exist yet; inserting creates it.
    ASSERT_FALSE(QFileInfo::exists(folder));
    const QString rtm = folder + QStringLiteral("/Vendas.rtm");
    const QString library = rotinas + QStringLiteral("/KvMenu.dll");
    // Each click takes the next file; names are answered in order, the second one cancelled, then
    // the function the library entry asks for.
    dialogs->files = {rtm, library};
    dialogs->inputs = {QStringLiteral("Vendas do mês"), std::nullopt, QStringLiteral("MarcaMenu")};
    window.BAbrir->click();
    window.BAbrir->click();

    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(dialogs->filesAsked.size(), 2);
    EXPECT_EQ(dialogs->filesAsked[0].directory, folder);
    EXPECT_EQ(dialogs->filesAsked[0].filter, QStringLiteral("Kv Report|*.rtm|Dlls|*.dll|Todos os Arquivos|*.*"));
    EXPECT_EQ(dialogs->filesAsked[0].defaultExt, QStringLiteral(".rtm"));
    ASSERT_EQ(dialogs->inputsAsked.size(), 3);
    EXPECT_EQ(dialogs->inputsAsked[0].caption, QStringLiteral("Nome Relatório"));
    // The proposed name is the file's base name, Vendas for Vendas.rtm.
    EXPECT_EQ(dialogs->inputsAsked[0].value, QStringLiteral("Vendas"));
    // A cancelled name box keeps the name it proposed.
    EXPECT_EQ(dialogs->inputsAsked[1].value, QStringLiteral("KvMenu"));
    EXPECT_EQ(dialogs->inputsAsked[2].caption, QStringLiteral("Nome da função"));
    EXPECT_EQ(dialogs->inputsAsked[2].prompt, QStringLiteral("Função"));

    const IniFile settings(settingsFile());
    // The entries keep their insertion order, and only the library gets a function in
    // _DllProcedures.
    EXPECT_EQ(settings.keys(QStringLiteral("FrmPedido")), (QStringList{"Vendas do mês", "KvMenu"}));
    EXPECT_EQ(settings.readString(QStringLiteral("FrmPedido"), QStringLiteral("Vendas do mês")), rtm);
    EXPECT_EQ(settings.readString(QStringLiteral("FrmPedido"), QStringLiteral("KvMenu")), library);
    EXPECT_EQ(settings.keys(QStringLiteral("FrmPedido_DllProcedures")), QStringList{"KvMenu"});
    EXPECT_EQ(settings.readString(QStringLiteral("FrmPedido_DllProcedures"), QStringLiteral("KvMenu")),
              QStringLiteral("MarcaMenu"));
    EXPECT_EQ(window.Relatorios->count(), 2);
    EXPECT_TRUE(sink->messages.isEmpty()) << texts().join(u'|').toStdString();

    // A cancelled file dialog and a library outside the routines directory write nothing.
    dialogs->files = {QString(), windows.filePath(QStringLiteral("Outros/X.dll"))};
    window.BAbrir->click();
    window.BAbrir->click();
    EXPECT_EQ(IniFile(settingsFile()).keys(QStringLiteral("FrmPedido")).size(), 2);
    EXPECT_EQ(sink->messages.size(), 1);

    // The menu shows the new entries once the list closes.
    QTimer::singleShot(0, [] {
        if (auto *list = qobject_cast<TEditReports *>(QApplication::activeModalWidget()))
            list->reject();
    });
    menu->ShowReportManager();
    EXPECT_EQ(captions(menu), (QStringList{"Vendas do mês", "KvMenu", "-", "Gerenciador Relatorios"}));
}

TEST_F(KvMenuLoadFileTest, RemovingAsksFirstAndEditingSaysTheDesignerIsNotThereYet)
{
    const QString rtm = windows.filePath(QStringLiteral("a.rtm"));
    writeBytes(rtm, "{}");
    writeSettings(QStringLiteral("[FrmPedido]\nA=") + rtm + QStringLiteral("\nB=/nao/existe.rtm\n[FrmPedido_DllProcedures]\nA=F\n"));
    TKvMenuLoadFile *menu = makeMenu(report(QStringLiteral("Rel2"), QStringLiteral("Resumo")));
    TEditReports window(menu);

    // With no row selected, both buttons report it.
    window.BApagar->click();
    window.BEditar->click();
    EXPECT_EQ(texts(), (QStringList{" Não foi selecionado relatório", " Não foi selecionado relatório"}));

    sink->messages.clear();
    // Rows: 0 is the fixed Resumo, 1 is A, 2 is B.
    window.Relatorios->setCurrentRow(2); // B
    window.BEditar->click();
    window.Relatorios->setCurrentRow(1); // A, without RbReportPrev
    window.BEditar->click();
    window.BNovo->click();
    menu->setRbReportPrev(report(QStringLiteral("RbReport"), QStringLiteral("Preços")));
    // With a report set, A, the fixed report and a new one all get the message that the editor is
    // not available.
    window.BEditar->click();
    window.Relatorios->setCurrentRow(0); // the fixed report
    window.BEditar->click();
    window.BNovo->click();
    const QString notAvailable = QStringLiteral(" O editor de relatórios ainda não está disponível nesta versão.");
    EXPECT_EQ(texts(), (QStringList{" Não foi encontrado o arquivo /nao/existe.rtm", " Não Atribuido RbReportPRev",
                                    " Não Atribuido RbReportPRev", notAvailable, notAvailable, notAvailable}));

    sink->messages.clear();
    window.Relatorios->setCurrentRow(1);
    // The first confirmation is refused, keeping three rows; the second removes A.
    sink->answers = {false, true};
    window.BApagar->click();
    EXPECT_EQ(window.Relatorios->count(), 3);
    window.BApagar->click();
    EXPECT_EQ(texts(), (QStringList{" Deseja excluir o relatório A", " Deseja excluir o relatório A"}));
    EXPECT_EQ(window.Relatorios->count(), 2);
    const IniFile settings(settingsFile());
    EXPECT_EQ(settings.keys(QStringLiteral("FrmPedido")), QStringList{"B"});
    // Removing A drops its function entry too.
    EXPECT_TRUE(settings.keys(QStringLiteral("FrmPedido_DllProcedures")).isEmpty());
}

} // namespace

#include "KvMenuLoadFileTest.moc"
