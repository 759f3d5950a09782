/*
 * Implements a form's report popup menu and its "Editar Relatorios" dialog. Loaded adds the
 * fixed-report items and, once, the separator and manager entry. Setting a path manager, directly
 * or through setKvDataCenter, rebuilds the attached items from the settings section named after
 * the owning form, placing them before the separator. Choosing an attached item posts the form's
 * pending edits and reads the file stored under its key. A .MAR document goes to the desktop, a
 * library has a named function run through the plug-in interface, and anything else loads as a
 * report template. TEditReports edits the same section, and the menu rebuilds its items when the
 * dialog closes.
 */
#include "data/KvMenuLoadFile.h"

#include "data/KvPluginInterface.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/DataSet.h"
#include "shared/KvRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace kv {

namespace {

QString withoutHotKeyMarks(QString caption)
{
    // The settings key is the caption without '&' marks, so "&Vendas" is read as "Vendas".
    return caption.remove(u'&');
}

// The report designer comes with a later version; until then its commands say so.
void ReportDesignerNotAvailable()
{
    MsgInfo({QStringLiteral("O editor de relatórios ainda não está disponível nesta versão.")});
}

// The MIME types the print system converts for a printer (the sources of its conversion
// rules), read once.
const QSet<QString> &printableTypes()
{
    // Built on first use and then kept for the life of the process; new converter files are not
    // seen until restart.
    static const QSet<QString> types = [] {
        QSet<QString> found;
        // Each rule line reads "source destination cost filter", e.g. "application/pdf
        // application/vnd.cups-postscript 66 pdftops" adds application/pdf.
        for (const QString &folder : {QStringLiteral("/usr/share/cups/mime"), QStringLiteral("/etc/cups")}) {
            const QDir dir(folder);
            for (const QString &name : dir.entryList({QStringLiteral("*.convs")}, QDir::Files)) {
                QFile file(dir.filePath(name));
                if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                    continue;
                QTextStream lines(&file);
                while (!lines.atEnd()) {
                    const QString line = lines.readLine().trimmed();
                    if (line.isEmpty() || line.startsWith(u'#'))
                        continue;
                    // A raw queue takes any bytes unconverted: that prints no document.
                    const QStringList columns = line.split(QRegularExpression(QStringLiteral("\\s+")));
                    if (columns.size() >= 2 && columns[1] != QLatin1String("application/vnd.cups-raw"))
                        found.insert(columns[0]);
                }
            }
        }
        return found;
    }();
    return types;
}

// Whether the print system can print the document as its content shows it to be.
bool printableDocument(const QString &file)
{
    // The type comes from the file's content, so a renamed file is judged by what it holds, not by
    // its extension.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
    const QSet<QString> &types = printableTypes();
    // Ancestors count too: a type descending from text/plain prints when text/plain has a
    // converter.
    QStringList candidates = type.allAncestors();
    candidates.prepend(type.name());
    // Every type descends from plain bytes, which no converter prints as a document.
    candidates.removeAll(QStringLiteral("application/octet-stream"));
    return std::ranges::any_of(candidates, [&](const QString &name) { return types.contains(name); });
}

// An attached library: named ".dll" as forms made on Windows name it, or ".so".
bool isLibraryFile(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    // ".dll" matches in any case (".DLL" counts), while ".so" must be lowercase.
    return suffix.compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0 || suffix == QLatin1String("so");
}

} // namespace

// ---- TKvMenuLoadFile --------------------------------------------------------------------------

TKvMenuLoadFile::TKvMenuLoadFile(QWidget *parent) : TPopupMenu(parent) {}

TKvMenuLoadFile::~TKvMenuLoadFile() = default;

void TKvMenuLoadFile::Loaded()
{
    // Guards against a second call, which would add the fixed items again.
    if (fixedItemsAdded_)
        return;
    fixedItemsAdded_ = true;
    // Fixed items take positions 0 and 1 in order; when RbReportPrev2 is missing, RbReportPrev3
    // takes position 0.
    int position = 0;
    const auto addFixed = [&](TppReport *report, const QString &notAssigned) {
        if (!report)
            return;
        TMenuItem *item = AddItem(report->DocumentName(), position++);
        // A QPointer, so a report destroyed later reads as null and RunFixedReport shows the
        // notAssigned text instead.
        const QPointer<TppReport> fixed(report);
        item->OnClick = [this, fixed, notAssigned](QObject *sender) {
            RunFixedReport(qobject_cast<TMenuItem *>(sender), fixed, notAssigned);
        };
    };
    addFixed(rbReportPrev2_, QStringLiteral("Não Atribuido FRbReportPrev2"));
    addFixed(rbReportPrev3_, QStringLiteral("Não Atribuido FRbReportPrev3"));
    // When the manager entry is already present, no separator is added, separator_ stays null and
    // attached items are appended at the end.
    for (TMenuItem *item : Items())
        if (item->text() == ManagerCaption)
            return;
    separator_ = AddItem(QStringLiteral("-"), -1);
    separator_->setSeparator(true);
    TMenuItem *manager = AddItem(ManagerCaption, -1);
    manager->OnClick = [this](QObject *) { ShowReportManager(); };
}

TMenuItem *TKvMenuLoadFile::AddItem(const QString &caption, int position)
{
    auto *item = new TMenuItem(this);
    item->setText(caption);
    const QList<QAction *> present = actions();
    // A negative or too-large position appends: position 5 with three actions present adds the
    // item last.
    if (position < 0 || position >= present.size())
        addAction(item);
    else
        insertAction(present[position], item);
    return item;
}

void TKvMenuLoadFile::setButton(TSpeedButton *button)
{
    button_ = button;
    if (!button)
        return;
    button->setMenu(this);
    // InstantPopup opens the menu on the first click instead of waiting for a press on an arrow.
    button->setPopupMode(QToolButton::InstantPopup);
    // The class library's transparent button: no panel of its own, the form shows through.
    button->setAutoRaise(true);
}

void TKvMenuLoadFile::setKvPathManager(TKvPathManager *pathManager)
{
    kvPathManager_ = pathManager;
    if (pathManager)
        BuildAttachedItems();
}

void TKvMenuLoadFile::setKvDataCenter(TKvDataCenter *hub)
{
    kvDataCenter_ = hub;
    if (!hub)
        return;
    // The path manager is set first, so the attached items are built before the hub's report is
    // taken.
    setKvPathManager(hub->PathManager());
    setRbReportPrev(hub->RbReport());
}

QString TKvMenuLoadFile::SettingsFile() const
{
    // E.g. a ReportDir of "/srv/kv/rel" gives "/srv/kv/rel/LoadFiles.Inf".
    return kvPathManager_ ? kvPathManager_->ReportDir() + u'/' + SettingsFileName : QString();
}

QString TKvMenuLoadFile::SectionName() const
{
    // With no owning form the section is empty, and BuildAttachedItems then adds nothing.
    const TForm *form = TForm::ownerOf(this);
    return form ? form->objectName() : QString();
}

void TKvMenuLoadFile::BuildAttachedItems()
{
    // The file is read anew each time: the report list may have changed it.
    for (const QPointer<TMenuItem> &item : std::as_const(attachedItems_))
        delete item.data();
    attachedItems_.clear();
    const IniFile settings(SettingsFile());
    const QString section = SectionName();
    if (section.isEmpty() || !settings.sectionExists(section))
        return;
    // Before "-" and "Gerenciador Relatorios" when they are there already.
    const int before = separator_ ? static_cast<int>(actions().indexOf(separator_.data())) : -1;
    int position = before;
    for (const QString &key : settings.keys(section)) {
        TMenuItem *item = AddItem(key, position);
        // Advancing the position keeps the keys in file order ahead of the separator; at -1 each
        // append already does that.
        if (position >= 0)
            ++position;
        // All attached items share radio group 1, so only one shows as chosen at a time.
        item->setRadioItem(true);
        item->setGroupIndex(1);
        item->OnClick = [this](QObject *sender) { RunAttachedItem(qobject_cast<TMenuItem *>(sender)); };
        attachedItems_.append(item);
    }
    // Every rebuild resets the window mode to maximized, whatever was set before.
    openWindowMode_ = Kv_ShowMaximized;
}

void TKvMenuLoadFile::RunAttachedItem(TMenuItem *item)
{
    if (!item)
        return;
    if (!button_)
        MsgAbortText(QStringLiteral("Não foi atribuido a propriedade button no ") + objectName());
    // Pending inserts and edits on the button's form are posted first, so that what runs next sees
    // the saved rows.
    if (const TForm *form = TForm::ownerOf(button_))
        for (QObject *component : form->Components())
            if (auto *dataSet = qobject_cast<TDataSet *>(component))
                if (dataSet->State() == TDataSet::dsEdit || dataSet->State() == TDataSet::dsInsert)
                    dataSet->Post();
    const QString key = withoutHotKeyMarks(item->text());
    // The button's own click handler runs with the menu as sender before the file is looked up.
    if (button_ && button_->OnClick)
        button_->OnClick(this);
    const IniFile settings(SettingsFile());
    const QString file = settings.readString(SectionName(), key);
    // A key with no file configured ends quietly.
    if (file.isEmpty())
        return;
    const bool library = isLibraryFile(file);
    // "X.dll" is found as "X.so" too, as the library actions find it.
    const QString present = library ? PluginFileCandidate(QFileInfo(file).path(), QFileInfo(file).fileName()) : file;
    // Existence is checked on the found file (".so" for a ".dll" name), while the configured name
    // is what handlers and dispatch receive.
    if (!QFileInfo(present).isFile())
        MsgAbortText(QStringLiteral("Não Foi possível encontrar o arquivo ") + file);
    if (BeforeLoadReport)
        BeforeLoadReport(item, file);
    // ".MAR" is tested first in any case, so a document never reaches the library or template
    // branches.
    if (QFileInfo(file).suffix().compare(QLatin1String("MAR"), Qt::CaseInsensitive) == 0)
        OpenDocument(file);
    else if (library)
        CallLibraryFunction(key, file);
    else
        RunTemplate(file);
    if (AfterLoadReport)
        AfterLoadReport(item, file);
}

void TKvMenuLoadFile::OpenDocument(const QString &file)
{
    // A document is handed to the desktop's handler for its type, never run as a program.
    switch (acao_) {
    case TKvOpen:
        ShellOpenFile(file, ShellOpen);
        break;
    case TKvExplore:
        ShellOpenFile(file, ShellExplore);
        break;
    case TKvPrint:
        // Printing is refused with a message when no converter accepts the document's type or any
        // of its ancestors.
        if (!printableDocument(file)) {
            MsgInfo({QStringLiteral("O documento"), file,
                     QStringLiteral("não pode ser impresso: não há impressão para este tipo de documento.")});
            return;
        }
        ShellOpenFile(file, ShellPrint);
        break;
    }
}

bool TKvMenuLoadFile::AcceptLibrary(const QString &file) const
{
    const QString rotinas = kvPathManager_ ? kvPathManager_->RotinasDir() : QString();
    const QFileInfo info(file);
    // Both sides are cleaned absolute paths: with RotinasDir "/opt/kv/rotinas",
    // "/opt/kv/rotinas/./x.dll" is accepted as "/opt/kv/rotinas/x.dll"; an empty RotinasDir
    // refuses every file.
    const QString inRotinas = QFileInfo(QDir(rotinas).filePath(info.fileName())).absoluteFilePath();
    if (!rotinas.isEmpty() && QDir::cleanPath(info.absoluteFilePath()) == QDir::cleanPath(inRotinas))
        return true;
    MsgError({QStringLiteral("A biblioteca"), file,
              QStringLiteral("precisa estar no diretório de rotinas (RotinasDir):"), rotinas});
    return false;
}

void TKvMenuLoadFile::CallLibraryFunction(const QString &key, const QString &file)
{
    // Function names live in a parallel section: section "FrmVendas" keeps them in
    // "FrmVendas_DllProcedures" under the same key.
    const QString function = IniFile(SettingsFile()).readString(SectionName() + DllProceduresSuffix, key);
    if (!AcceptLibrary(file))
        throw EAbort();
    const auto notFound = [&] {
        MsgAbort({QStringLiteral("Não foi possível localizar a função"), function, QStringLiteral("no arquivo"), file});
    };
    // Inside the routines directory once links are resolved, as the library actions require.
    const QString path = ResolvePluginFile(kvPathManager_->RotinasDir(), QFileInfo(file).fileName(), function);
    if (path.isEmpty())
        notFound();
    // The loaded library is reused while the resolved path is the same; another path replaces
    // library_, releasing this menu's hold on the old one.
    if (!library_ || library_->Path() != path) {
        library_ = PluginLibrary::Acquire(path);
        if (!library_)
            notFound();
    }
    const auto action = reinterpret_cast<KvActionFunction>(library_->Function(function));
    if (!action)
        notFound();
    // One plug-in handle is made per menu and reused for every later call.
    if (!pluginHandle_)
        pluginHandle_ = NewPluginComponent(this);
    // The plug-in reads the version it was built for.
    pluginHandle_->interface_version = library_->DeclaredVersion();
    // The function runs inside RunPluginFunction rather than being called directly.
    RunPluginFunction([&] { action(pluginHandle_); });
}

void TKvMenuLoadFile::RunTemplate(const QString &file)
{
    if (!rbReportPrev_) {
        MsgInfo({QStringLiteral("Não Atribuido RbReportPrev")});
        return;
    }
    // Held by QPointer so the restore step below can see whether the report survived Print.
    const QPointer<TppReport> report = rbReportPrev_;
    report->Template().LoadFromFile(file);
    // For Open and Explore the report prints with its own device and dialog settings, such as a
    // preview.
    if (acao_ != TKvPrint) {
        report->Print();
        return;
    }
    // Straight to the printer; the report keeps its own settings for its next run.
    const TppReport::TppDeviceType device = report->DeviceType();
    const bool dialog = report->ShowPrintDialog();
    // The guard restores both settings even when Print throws.
    const auto restore = qScopeGuard([&] {
        if (report) {
            report->setDeviceType(device);
            report->setShowPrintDialog(dialog);
        }
    });
    report->setDeviceType(TppReport::dtPrinter);
    report->setShowPrintDialog(false);
    report->Print();
}

void TKvMenuLoadFile::RunFixedReport(TMenuItem *item, TppReport *report, const QString &notAssigned)
{
    if (!report) {
        MsgInfo({notAssigned});
        return;
    }
    if (BeforeLoadReport)
        BeforeLoadReport(item, QString());
    // A fixed report's preview always opens maximized.
    report->setPreviewWindowState(Qt::WindowMaximized);
    report->Print();
    if (AfterLoadReport)
        AfterLoadReport(item, QString());
}

void TKvMenuLoadFile::ShowReportManager()
{
    // The dialog lives on the stack and exec blocks until it closes; its parent is the owning
    // form.
    TEditReports window(this, TForm::ownerOf(this));
    window.exec();
    // Entries added or removed in the dialog show in the menu only after this rebuild.
    if (kvPathManager_)
        BuildAttachedItems();
}

// ---- TEditReports -----------------------------------------------------------------------------

TEditReports::TEditReports(TKvMenuLoadFile *menu, QWidget *parent) : TForm(parent), menu_(menu)
{
    setObjectName(QStringLiteral("EditReports"));
    setWindowTitle(QStringLiteral("Editar Relatorios"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(344, 300);

    auto *top = create<TPanel>(QStringLiteral("Panel1"));
    setBounds(top, 0, 0, 344, 49);
    // Each button calls its handler through a pointer to member, keeping one factory for all four.
    const auto button = [&](const char *name, const QString &caption, int left, void (TEditReports::*click)()) {
        auto *b = create<TSpeedButton>(QString::fromLatin1(name), top);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        setBounds(b, left, 2, 80, 45);
        b->OnClick = [this, click](QObject *) { (this->*click)(); };
        return b;
    };
    BEditar = button("BEditar", QStringLiteral("Editar\nRelatório"), 4, &TEditReports::BEditarClick);
    BAbrir = button("BAbrir", QStringLiteral("Inserir\nRelatório"), 88, &TEditReports::BAbrirClick);
    BNovo = button("BNovo", QStringLiteral("Novo\nRelatorio"), 172, &TEditReports::BNovoClick);
    BApagar = button("BApagar", QStringLiteral("Apagar\nRelatório"), 256, &TEditReports::BApagarClick);

    GroupBox1 = create<TGroupBox>(QStringLiteral("GroupBox1"));
    GroupBox1->setTitle(QStringLiteral("Relatórios Disponíveis"));
    setBounds(GroupBox1, 0, 49, 344, 251);
    Relatorios = create<QListWidget>(QStringLiteral("Relatorios"), GroupBox1);
    setBounds(Relatorios, 8, 20, 328, 223);

    // Centred on the available area of the screen the dialog is on.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FillList();
}

void TEditReports::FillList()
{
    Relatorios->clear();
    if (!menu_)
        return;
    const IniFile settings(menu_->SettingsFile());
    // Attached entries are listed in the order the settings file holds their keys.
    Relatorios->addItems(settings.keys(menu_->SectionName()));
    // The fixed reports stand first, marked so that they are never taken for attached entries.
    const auto insertFixed = [&](TppReport *report, int row) {
        if (!report)
            return;
        auto *item = new QListWidgetItem(report->DocumentName());
        // The report pointer is stored in UserRole; attached entries carry none, which is how
        // FixedReportOf tells them apart.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(report)));
        // The row is clamped to the list's size: with an empty list and no RbReportPrev2,
        // RbReportPrev3 asked for row 1 goes to row 0.
        Relatorios->insertItem(std::min(row, Relatorios->count()), item);
    };
    insertFixed(menu_->RbReportPrev2(), 0);
    insertFixed(menu_->RbReportPrev3(), 1);
}

TppReport *TEditReports::FixedReportOf(int row) const
{
    const QListWidgetItem *item = Relatorios->item(row);
    return item ? qobject_cast<TppReport *>(item->data(Qt::UserRole).value<QObject *>()) : nullptr;
}

QString TEditReports::SelectedEntry() const
{
    const QListWidgetItem *item = Relatorios->currentItem();
    // Nothing selected aborts, so callers always get an entry's text.
    if (!item || !item->isSelected())
        MsgAbortText(QStringLiteral("Não foi selecionado relatório"));
    return item->text();
}

void TEditReports::BEditarClick()
{
    const QString entry = SelectedEntry();
    if (FixedReportOf(Relatorios->currentRow())) {
        ReportDesignerNotAvailable();
        return;
    }
    const QString file = menu_ ? IniFile(menu_->SettingsFile()).readString(menu_->SectionName(), entry) : QString();
    // The attached file must still exist on disk before the designer is even considered.
    if (!QFileInfo(file).isFile())
        MsgAbort({QStringLiteral("Não foi encontrado o arquivo"), file});
    if (!menu_->RbReportPrev())
        MsgAbortText(QStringLiteral("Não Atribuido RbReportPRev"));
    ReportDesignerNotAvailable();
}

void TEditReports::BAbrirClick()
{
    if (!menu_ || !menu_->KvPathManager())
        MsgAbortText(QStringLiteral("Não foi definido o KvPathManager"));
    const QString folder = menu_->KvPathManager()->DataDir() + QStringLiteral("/Relatorios");
    // The folder is created when missing so the dialog can open in it.
    QDir().mkpath(folder);
    const QString file =
        OpenFileDialog({QString(), folder, QStringLiteral("Kv Report|*.rtm|Dlls|*.dll|Todos os Arquivos|*.*"),
                        QStringLiteral(".rtm")});
    if (file.isEmpty())
        return;
    const bool library = isLibraryFile(file);
    if (library && !menu_->AcceptLibrary(file))
        return;
    // A name that the settings file cannot hold as a key is refused.
    const QString entry = InputBox(QStringLiteral("Nome Relatório"), QStringLiteral("Nome"),
                                   QFileInfo(file).completeBaseName())
                              .trimmed();
    if (entry.isEmpty() || entry.contains(u'=') || entry.startsWith(u'[') || entry.startsWith(u';')) {
        MsgError({QStringLiteral("Nome de relatório inválido:"), entry});
        return;
    }
    // A function name is asked only for a library; left empty, no procedures key is written.
    const QString function =
        library ? InputBox(QStringLiteral("Nome da função"), QStringLiteral("Função"), QString()).trimmed() : QString();
    IniFile settings(menu_->SettingsFile());
    settings.writeString(menu_->SectionName(), entry, file);
    if (!function.isEmpty())
        settings.writeString(menu_->SectionName() + TKvMenuLoadFile::DllProceduresSuffix, entry, function);
    // Changes reach the file only on save, after which the list is reloaded from it.
    settings.save();
    FillList();
}

void TEditReports::BNovoClick()
{
    if (!menu_ || !menu_->RbReportPrev())
        MsgAbortText(QStringLiteral("Não Atribuido RbReportPRev"));
    ReportDesignerNotAvailable();
}

void TEditReports::BApagarClick()
{
    const QString entry = SelectedEntry();
    if (!MsgConfirm({QStringLiteral("Deseja excluir o relatório ") + entry}))
        return;
    const int row = Relatorios->currentRow();
    // A fixed report is only dropped from the list, since it has no key in the settings file.
    if (menu_ && !FixedReportOf(row)) {
        IniFile settings(menu_->SettingsFile());
        settings.deleteKey(menu_->SectionName(), entry);
        // The function of a removed library entry goes with it.
        settings.deleteKey(menu_->SectionName() + TKvMenuLoadFile::DllProceduresSuffix, entry);
        settings.save();
    }
    // takeItem removes the row and hands over ownership, so the item is deleted here.
    delete Relatorios->takeItem(row);
}

void RegisterKvMenuLoadFile()
{
    RegisterComponentClass<TKvMenuLoadFile>("TKvMenuLoadFile");
    // TppReport is registered as well, alongside the menu class.
    RegisterComponentClass<TppReport>("TppReport");
}

} // namespace kv
