// The write side of the customisation file: one row per customisable class, the writer of every
// key set, the whole-file save and what a save leaves when it is cut short.
#include "customisation/FerramentasForm.h"
#include "customisation/KvClassKeys.h"
#include "customisation/KvFormDesigner.h"
#include "customisation/ObjectInspector.h"
#include "data/KvCallDll.h"
#include "data/KvCodControl.h"
#include "data/KvDbEdit.h"
#include "data/KvDbGrid.h"
#include "data/KvGridProcMerc.h"
#include "data/KvDbLookupCombo.h"
#include "data/KvLookupData.h"
#include "host/Main.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/Bde.h"
#include "platform/db/DbControls.h"
#include "platform/db/Fields.h"
#include "platform/reports/Report.h"
#include "shared/KvEntryControls.h"
#include "support/CompanyChain.h"
#include "support/FamilyPathManager.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace kv;

namespace {

// A form named "Form1" with a path manager and a designer, as a customisable form has them.
struct DesignedForm {
    // The designer is created on the form and only then given the path manager. fileName() asks
    // the designer for the file, so two DesignedForm objects built this way report the same file.
    // The round-trip test relies on that to restore onto a fresh form what an earlier one saved.
    DesignedForm()
    {
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("Form1"));
        form->resize(400, 300);
        pathManager = AddFamilyPathManager(*form);
        designer = form->create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        designer->SetKvPathManager(pathManager);
    }
    QString fileName() const { return designer->FormFileName(); }
    // Writes the named components to any file. The tests use a file other than the form's own to
    // keep a first save for comparison, or to aim at a folder that does not exist or cannot exist.
    void save(const QStringList &names, const QString &file) const
    {
        SaveCustomisation(*designer, names, file);
    }
    // Writes to the form's own file, the one restore() reads back.
    void save(const QStringList &names) const { save(names, fileName()); }
    // Shows the form, which restores its file.
    void restore() const
    {
        // Hiding first makes the following show() take effect even when the form is already
        // visible. In Qt, show() on a visible widget does nothing, so the restore would not run a
        // second time.
        form->hide();
        form->show();
    }
    // Yields null both when no component has the name and when it has another class, so callers
    // assert on the pointer before using it.
    template <class T> T *find(const QString &name) const
    {
        return qobject_cast<T *>(form->FindComponent(name));
    }

    // Only the form is owned here; pathManager and designer are plain pointers to objects made on
    // it and are never deleted by this struct.
    std::unique_ptr<TForm> form;
    TKvPathManager *pathManager = nullptr;
    TKvFormDesigner *designer = nullptr;
};

// Keeps the message texts in the order the sink received them and drops everything else about each
// message, so a test can compare them as one list.
QStringList messageTexts(const RecordingSink &sink)
{
    QStringList texts;
    for (const RecordingSink::Message &m : sink.messages)
        texts.append(m.text);
    return texts;
}

// The lines of a section as the file holds them.
QStringList sectionLines(const QString &file, const QString &section)
{
    // Empty lines are dropped by the split, so the blank line between sections never shows up.
    // Lines before the first header belong to no section. Matching is exact and case-sensitive,
    // and a section that appears twice has both runs of lines appended.
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(readBytes(file)).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'['))
            inside = line == u'[' + section + u']';
        else if (inside)
            lines.append(line);
    }
    // Each line is returned whole, key and value as written, such as "Text=\"  abc \"", so tests
    // can check the file's quoting too.
    return lines;
}

// Widgets are put on the given parent or else on the form, so their Parent key names that owner.
// Non-widget components, such as tables and data sources, keep whatever parent create gave them.
template <class T> T *make(TForm &f, const char *name, QWidget *parent = nullptr)
{
    auto *c = f.create<T>(QLatin1String(name));
    if constexpr (std::is_base_of_v<QWidget, T>)
        c->setParent(parent ? parent : &f);
    return c;
}

// ---- the rows ---------------------------------------------------------------------------------

TEST(ClassRowsTest, RegistryPaletteRestoreWriterAndEventsAgreeOnEveryRow)
{
    // Both registrations must run before the rows are looked up: the loop creates components by
    // class name and asks for their inspector events.
    RegisterCustomClasses();
    RegisterInspectorEvents();
    TForm form;
    // Names are stored in lower case, so two rows whose names differ only in case also count as a
    // duplicate.
    std::set<QString> names;
    for (const TClassRow &row : ClassRows()) {
        const QString name = QLatin1String(row.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(names.insert(name.toLower()).second) << "a class with two rows";
        // Files name classes as the code does.
        EXPECT_EQ(QLatin1String(row.metaObject->className()), QStringLiteral("kv::") + name);
        // FindKeySet returns a row only when that row has a restore, so rows that are only written
        // are not found by a restore.
        EXPECT_EQ(RegisteredClassName(name), name);
        EXPECT_EQ(FindKeySet(name), row.restore ? &row : nullptr);
        // A row restored as another class must itself restore. The class it becomes must be its
        // own class or one it inherits from, so the restored object can take the keys written for
        // it.
        if (row.restoredAs) {
            ASSERT_TRUE(row.restore);
            const TClassRow *created = FindKeySet(QLatin1String(row.restoredAs));
            ASSERT_TRUE(created);
            EXPECT_TRUE(row.metaObject->inherits(created->metaObject) ||
                        created->metaObject == row.metaObject);
        }
        // Rows without a create flag must not be creatable by name: CreateComponent has to return
        // null for them, and the loop moves on.
        QObject *instance = CreateComponent(name, &form, nullptr);
        if (!row.create) {
            EXPECT_EQ(instance, nullptr);
            continue;
        }
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->metaObject(), row.metaObject);
        // The writer's dispatch gives every class the key set of its own row.
        const TClassRow *written = FindWriteRow(instance);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->write, row.write);
        // Each event a row declares must be offered by the inspector for the instance, and its
        // slot must accept the instance.
        const QStringList events = InspectorEvents(instance);
        for (const TClassEvent &event : row.events) {
            EXPECT_TRUE(events.contains(QLatin1String(event.name))) << event.name;
            EXPECT_TRUE(event.slot(instance));
        }
        delete instance;
    }

    // The palette offers row classes only, each on its row's page, in the tool window's order.
    const QList<TPalettePage> pages = PalettePages();
    QStringList captions;
    for (const TPalettePage &page : pages) {
        captions.append(page.caption);
        for (const QString &cls : page.classes) {
            const auto row = std::ranges::find_if(
                ClassRows(), [&](const TClassRow &r) { return cls == QLatin1String(r.name); });
            ASSERT_NE(row, ClassRows().end()) << cls.toStdString();
            EXPECT_EQ(QLatin1String(row->palettePage), page.caption);
        }
    }
    EXPECT_EQ(captions,
              (QStringList{"Standard", "DataControls", "DataAccess", "BDE", "Programacao", "Relatorios"}));
    EXPECT_EQ(pages[0].classes,
              (QStringList{"TLabel", "TEdit", "TPanel", "TGroupBox", "TKvPageControl", "TKvSpeedButton"}));
    EXPECT_EQ(pages[1].classes,
              (QStringList{"TKvDBComboBox", "TKvDbDateEdit", "TKvDBGrid", "TKvDbEdit", "TKvDbNavigator",
                           "TKvDBCheckBox", "TKvDBRadioGroup", "TKvDBMemo", "TKvDbLookupCombo"}));
    EXPECT_EQ(pages[3].classes, (QStringList{"TTable", "TQuery"}));
    EXPECT_EQ(pages[4].classes, (QStringList{"TKvLookupData", "TKvCallDll"}));
    EXPECT_EQ(pages[5].classes, QStringList{"TppDBPipeline"});
}

// A class without a row of its own takes the key set of the row it descends from. For example,
// TKvEdit takes TEdit's key set and both field classes take TField's. A null expectation means the
// writer refuses the class. TDBCheckBox is refused even though TKvDBCheckBox has a row, so the
// dispatch does not go from a base class down to a derived row.
TEST(ClassRowsTest, TheWritersDispatchTestsKindsInOrderAndTheNavigatorsExactly)
{
    RegisterCustomClasses();
    TForm form;
    struct Case {
        const char *cls;
        const char *rowOfKeySet; // the row whose key set is written; none: refused
    };
    const Case cases[] = {
        {"TKvEdit", "TEdit"},
        {"TKvDbLookupCombo", "TRxDBLookupCombo"},
        {"TKvDbEdit", "TDBEdit"},
        {"TKvDBRadioGroup", "TDBRadioGroup"},
        {"TKvDBGrid", "TDBGrid"},
        {"TSmallintField", "TField"},
        {"TCurrencyField", "TField"},
        {"TKvCodControl", "TRxSpinEdit"},
        {"TKvDbNavigator", "TKvDbNavigator"},
        {"TCheckBox", nullptr},
        {"TKvDataCenter", nullptr},
        {"TDBCheckBox", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cls);
        // The unique_ptr frees each instance before the next case, so the cases share the form
        // without piling up components.
        std::unique_ptr<QObject> instance(CreateComponent(QLatin1String(c.cls), &form, nullptr));
        ASSERT_TRUE(instance);
        const TClassRow *row = FindWriteRow(instance.get());
        if (!c.rowOfKeySet) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_TRUE(row);
        const TClassRow *expected = nullptr;
        // The loop keeps the last row with the name. The registry test already makes sure each
        // name appears on only one row.
        for (const TClassRow &r : ClassRows())
            if (QLatin1String(r.name) == QLatin1String(c.rowOfKeySet))
                expected = &r;
        ASSERT_TRUE(expected);
        EXPECT_EQ(row->write, expected->write);
    }
}

// ---- the round trip ---------------------------------------------------------------------------

// A shared base for every case: a table, a data source on it and a panel.
void makeBase(TForm &f)
{
    // The case components refer to these three by name, as Table1, DataSource1 and Panel1.
    // makeBase must therefore run before a case builds, or the links and parents come out null.
    auto *table = make<TTable>(f, "Table1");
    table->setDatabaseName(QStringLiteral("Tovo"));
    table->setTableName(QStringLiteral("Cores"));
    make<TDataSource>(f, "DataSource1")->setDataSet(table);
    auto *panel = make<TPanel>(f, "Panel1");
    setBounds(panel, 10, 20, 300, 200);
    panel->setCaption(QStringLiteral("Painel"));
}

QFont font(const char *family, int size)
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSize(size);
    return f;
}

// Only the WindowText role is changed. The tests read it back as FontColor.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

// Looks up DataSource1 by name. On a form where makeBase has not run, the control gets a null data
// source.
template <class T> void link(T *control, TForm &f, const char *field)
{
    control->setDataSource(qobject_cast<TDataSource *>(f.FindComponent(QStringLiteral("DataSource1"))));
    control->setDataField(QLatin1String(field));
}

// Each case builds one component named C on a form with the shared base, saves every component the
// writer accepts and checks chosen lines of C's section. It then restores onto a fresh form, saves
// again to a second file and compares every section line by line. Keys listed in notRead are
// skipped, and ClassName is mapped to restoredAs where one is given.
TEST(CustomisationSaveTest, EveryCustomisableClassComesBackAsItWasSaved)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    // A case that sets prepare stands for a class the restore changes but does not create, so the
    // fresh form has to hold a C of that class before the restore.
    struct Case {
        const char *cls;
        std::function<void(TForm &)> build;        // the component "C" with values none of them default
        QStringList lines;                         // lines of its section that show those values
        std::function<void(TForm &)> prepare = {}; // what a fresh form has before the restore
        const char *restoredAs = nullptr;          // the class a restore makes of it, when another
        QStringList notRead = {};                  // keys written that its restore does not read
        bool libraryMissing = false;               // its restore looks for a library that is not there
    };
    const auto datasource = [](TForm &f) {
        return qobject_cast<TDataSource *>(f.FindComponent(QStringLiteral("DataSource1")));
    };
    const auto panel = [](TForm &f) {
        return qobject_cast<QWidget *>(f.FindComponent(QStringLiteral("Panel1")));
    };
    const std::vector<Case> cases = {
        {"TEdit",
         [&](TForm &f) {
             // The edit sits inside Panel1, hidden and disabled. The text with leading and
             // trailing spaces is written in double quotes, so the spaces survive the file.
             auto *e = make<TEdit>(f, "C", panel(f));
             setBounds(e, 5, 6, 70, 22);
             e->setText(QStringLiteral("  abc "));
             e->setEnabled(false);
             e->hide();
         },
         {"Text=\"  abc \"", "Enabled=0", "Visible=0", "Parent=Panel1", "Width=70"}},
        {"TKvEdit",
         [&](TForm &f) { make<TKvEdit>(f, "C")->setText(QStringLiteral("'quoted'")); },
         {"ClassName=TKvEdit", "Text=\"'quoted'\""},
         {},
         "TEdit"},
        {"TPanel",
         [&](TForm &f) {
             auto *p = make<TPanel>(f, "C", panel(f));
             setBounds(p, 3, 4, 120, 60);
             p->setCaption(QStringLiteral("Dentro"));
         },
         {"Caption=Dentro", "Height=60", "TabStop=0"}},
        {"TLabel",
         [&](TForm &f) {
             // The red colour (255,0,0) is written as FontColor=255: red lands in the low byte,
             // since 255 + 0·256 + 0·65536 = 255. The blue and green cases below follow the same
             // rule.
             auto *l = make<TLabel>(f, "C");
             l->setText(QStringLiteral("Preço:"));
             l->setFont(font("DejaVu Serif", 14));
             setTextColour(l, QColor(255, 0, 0));
         },
         {"Caption=Preço:", "FontName=DejaVu Serif", "FontSize=14", "FontColor=255"}},
        {"TDataSource",
         [&](TForm &f) {
             // A data source's section holds only DataSet, Name and ClassName, as the label
             // dialog's exact file below also shows.
             make<TDataSource>(f, "C")->setDataSet(
                 qobject_cast<TDataSet *>(f.FindComponent(QStringLiteral("Table1"))));
         },
         {"DataSet=Table1", "Name=C", "ClassName=TDataSource"}},
        {"TTable",
         [&](TForm &f) {
             // A detail table on DataSource1. MasterFields is written under MasterField and
             // IndexFieldNames under IndexFieldName. Active=0 because the table is never opened.
             auto *t = make<TTable>(f, "C");
             t->setDatabaseName(QStringLiteral("Tovo"));
             t->setTableName(QStringLiteral("MercCores"));
             t->setMasterSource(datasource(f));
             t->setMasterFields(QStringLiteral("Codigo"));
             t->setIndexFieldNames(QStringLiteral("Codigo;Cor"));
         },
         {"DataBaseName=Tovo", "TableName=MercCores", "MasterSource=DataSource1", "MasterField=Codigo",
          "IndexFieldName=Codigo;Cor", "Active=0"}},
        {"TQuery",
         [&](TForm &f) {
             auto *q = make<TQuery>(f, "C");
             q->setDatabaseName(QStringLiteral("Tovo"));
             q->setDataSource(datasource(f));
             // The first SQL line goes under Sql and the next ones under Sql1, Sql2 and Sql3. The
             // line with leading spaces is quoted, and the empty line is written as an empty
             // value.
             q->setSQL({QStringLiteral("select *"), QStringLiteral("  from Cores"), QString(),
                        QStringLiteral("where Nome = :Nome")});
             q->setRequestLive(false);
         },
         {"Sql=select *", "Sql1=\"  from Cores\"", "Sql2=", "Sql3=where Nome = :Nome",
          "DataSource=DataSource1", "RequestLive=0"}},
        {"TKvDbEdit",
         [&](TForm &f) {
             auto *e = make<TKvDbEdit>(f, "C", panel(f));
             link(e, f, "Nome");
             e->setFont(font("DejaVu Sans Mono", 11));
             // ecUpperCase is written as CharCase=1. Its font keys are written but not read back,
             // hence the notRead entry.
             e->setCharCase(TDBEdit::ecUpperCase);
         },
         {"DataSource=DataSource1", "DataField=Nome", "FontName=DejaVu Sans Mono", "FontSize=11",
          "CharCase=1"},
         {},
         nullptr,
         {"FontName", "FontSize"}},
        {"TRxDBLookupCombo",
         [&](TForm &f) {
             auto *c = make<TRxDBLookupCombo>(f, "C");
             link(c, f, "Cor");
             c->setLookupSource(datasource(f));
             c->setLookupField(QStringLiteral("Codigo"));
             c->setLookupDisplay(QStringLiteral("Nome"));
             // Both lsDelimited and the display-all flag are written as 1. The expected line uses
             // the key name exactly as the writer spells it.
             c->setListStyle(TRxDBLookupCombo::lsDelimited);
             c->setDisplayAllFields(true);
         },
         {"LookupSource=DataSource1", "LookupField=Codigo", "LookupDisplay=Nome", "ListStyle=1",
          "DisplayAllFiles=1"}},
        {"TKvDbLookupCombo",
         [&](TForm &f) {
             auto *c = make<TKvDbLookupCombo>(f, "C");
             link(c, f, "Cor");
             c->setLookupSource(datasource(f));
             c->setLookupField(QStringLiteral("Codigo"));
             c->setLookupDisplay(QStringLiteral("Nome"));
         },
         {"LookupSource=DataSource1", "LookupField=Codigo", "LookupDisplay=Nome"}},
        {"TKvDBRadioGroup",
         [&](TForm &f) {
             auto *g = make<TKvDBRadioGroup>(f, "C");
             link(g, f, "Tipo");
             // The group's title is written as Caption, items as Itens0, Itens1 and values as
             // Values0, Values1, each counted from 0.
             g->setTitle(QStringLiteral("Tipo"));
             g->setItems({QStringLiteral("Um"), QStringLiteral("Dois")});
             g->setValues({QStringLiteral("1"), QStringLiteral("2")});
         },
         {"Caption=Tipo", "Itens0=Um", "Itens1=Dois", "Values1=2", "DataField=Tipo"},
         {},
         nullptr,
         {"FontName", "FontSize"}},
        {"TDBText",
         [&](TForm &f) {
             auto *t = make<TDBText>(f, "C");
             link(t, f, "Nome");
             t->setFont(font("DejaVu Serif", 12));
         },
         {"DataField=Nome", "FontSize=12"},
         {},
         nullptr,
         {"FontName", "FontSize"}},
        {"TKvDbDateEdit",
         [&](TForm &f) { link(make<TKvDbDateEdit>(f, "C"), f, "Data"); },
         {"DataField=Data"}},
        {"TKvDBGrid",
         [&](TForm &f) {
             // Two columns differ in every column key. Column 0 is visible and column 1 is not.
             // Font sizes are 9 and 10 and widths 77 and 78. Blue (0,0,255) is written as
             // 255·65536 = 16711680. cbsEllipsis is written as 1, and each pick-list line gets its
             // own key per column.
             auto *g = make<TKvDBGrid>(f, "C");
             g->setDataSource(datasource(f));
             for (int i = 0; i < 2; ++i) {
                 TColumn *c = g->Columns().Add();
                 c->setFieldName(i ? QStringLiteral("Nome") : QStringLiteral("Codigo"));
                 c->setVisible(i == 0);
                 c->Title()->setCaption(QStringLiteral("Título %1").arg(i));
                 c->setFont(font("DejaVu Sans", 9 + i));
                 c->setColor(QColor(0, 0, 255));
                 c->setReadOnly(true);
                 c->setWidth(77 + i);
                 c->setButtonStyle(TColumn::cbsEllipsis);
                 c->setImeName(QStringLiteral("ime"));
                 c->setPickList({QStringLiteral("P"), QStringLiteral("Q")});
             }
         },
         {"Colum_0_FieldName=Codigo", "Colum_1_Visible=0", "Colum_1_TitleCaption=Título 1",
          "Colum_1_FontSize=10", "Colum_0_Color=16711680", "Colum_1_Widht=78", "Colum_0_ButtonStyle=1",
          "Colum_1_PickList_1=Q"}},
        // The merchandise grid is a grid for the files; a restore changes it, never creates one.
        {"TKvGridProcMerc",
         [&](TForm &f) {
             // The prepare step makes a TKvGridProcMerc named C on the fresh form, which the
             // restore then fills in.
             auto *g = make<TKvGridProcMerc>(f, "C");
             g->setDataSource(datasource(f));
             TColumn *c = g->Columns().Add();
             c->setFieldName(QStringLiteral("RefA"));
             c->setWidth(84);
         },
         {"ClassName=TKvGridProcMerc", "Colum_0_FieldName=RefA", "Colum_0_Widht=84"},
         [](TForm &f) { make<TKvGridProcMerc>(f, "C"); }},
        {"TStringField",
         [&](TForm &f) {
             // As with the merchandise grid, the field exists on the fresh form before the
             // restore. The restore only sets its keys.
             auto *s = make<TStringField>(f, "C");
             s->setFieldName(QStringLiteral("Nome"));
             s->setSize(40);
             s->setReadOnly(true);
             s->setDisplayLabel(QStringLiteral("Nome da cor"));
             s->setRequired(true);
             s->setEditMask(QStringLiteral(">aaa"));
         },
         {"FieldName=Nome", "FieldSize=40", "ReadOnly=1", "DisplayLabel=Nome da cor", "Required=1",
          "EditMask=>aaa"},
         [](TForm &f) { make<TStringField>(f, "C"); }},
        {"TFloatField",
         [&](TForm &f) {
             auto *n = make<TFloatField>(f, "C");
             n->setFieldName(QStringLiteral("Valor"));
             n->setDisplayFormat(QStringLiteral("#,##0.00"));
         },
         {"DisplayFormat=#,##0.00"},
         [](TForm &f) { make<TFloatField>(f, "C"); }},
        {"TDateTimeField",
         [&](TForm &f) { make<TDateTimeField>(f, "C")->setDisplayFormat(QStringLiteral("dd/mm/yyyy")); },
         {"DisplayFormat=dd/mm/yyyy", "ClassName=TDateTimeField"},
         [](TForm &f) { make<TDateTimeField>(f, "C"); }},
        {"TDBNavigator",
         [&](TForm &f) { setBounds(make<TDBNavigator>(f, "C"), 1, 2, 240, 25); },
         {"Width=240"}},
        {"TKvDbNavigator",
         [&](TForm &f) { setBounds(make<TKvDbNavigator>(f, "C"), 1, 2, 200, 25); },
         {"Width=200"}},
        {"TKvDBCheckBox",
         [&](TForm &f) {
             // Green (0,128,0) is written as 128·256 = 32768. The bold, italic, underline and
             // strike-out flags are each written as 1. The caption key is written in lower case
             // here.
             auto *b = make<TKvDBCheckBox>(f, "C");
             link(b, f, "Ativo");
             b->setText(QStringLiteral("Ativo"));
             QFont bold = font("DejaVu Sans", 10);
             bold.setBold(true);
             bold.setItalic(true);
             bold.setUnderline(true);
             bold.setStrikeOut(true);
             b->setFont(bold);
             setTextColour(b, QColor(0, 128, 0));
         },
         {"caption=Ativo", "FontColor=32768", "FontNegrito=1", "FontItalico=1", "FontSublinhado=1",
          "FontNegritoItalico=1"}},
        {"TGroupBox",
         [&](TForm &f) { make<TGroupBox>(f, "C")->setTitle(QStringLiteral("Grupo")); },
         {"Caption=Grupo"}},
        {"TKvDBMemo",
         [&](TForm &f) {
             auto *m = make<TKvDBMemo>(f, "C");
             link(m, f, "Obs");
             m->setFont(font("DejaVu Sans", 13));
         },
         {"DataField=Obs", "FontSize=13"},
         {},
         nullptr,
         {"FontName", "FontSize"}},
        {"TKvDBComboBox",
         [&](TForm &f) {
             auto *c = make<TKvDBComboBox>(f, "C");
             link(c, f, "Sexo");
             c->setItems({QStringLiteral("Masculino"), QStringLiteral("Feminino")});
             c->setValues({QStringLiteral("M"), QStringLiteral("F")});
         },
         {"Items1=Feminino", "Values0=M"},
         {},
         nullptr,
         {"FontName", "FontSize"}},
        {"TRadioButton", [&](TForm &f) { make<TRadioButton>(f, "C")->setChecked(true); }, {"Checked=1"}},
        {"TKvPageControl",
         [&](TForm &f) {
             // NewPages keys count from 0, while the PageName, PageCaption and PageVisible keys
             // count pages from 1. The first page is named C_Pagina0. The pages' Width and Height
             // are not read back.
             make<TKvPageControl>(f, "C")->setNewPage({QStringLiteral("Um"), QStringLiteral("Dois")});
         },
         {"NewPages0=Um", "NewPages1=Dois", "PageName_1=C_Pagina0", "PageCaption_2=Dois", "PageVisible_2=1"},
         {},
         nullptr,
         // The pages' size is the page control's to give.
         {"Width", "Height"}},
        {"TppDBPipeline",
         [&](TForm &f) {
             // With a data source set, the pipeline's section runs to its DataSource key. Without
             // one, the abort test below shows the save stopping earlier.
             auto *p = make<TppDBPipeline>(f, "C");
             p->setDataSource(datasource(f));
             p->setUserName(QStringLiteral("Mercadorias"));
         },
         {"Name=C", "UserName=Mercadorias", "ClassName=TppDBPipeline", "DataSource=DataSource1"}},
        {"TKvLookupData",
         [&](TForm &f) {
             // The auxiliary query is made here, so it is one of the saved components. Items are
             // numbered from 0, so CampoDestino_1 holds the second item's Destino1.
             auto *l = make<TKvLookupData>(f, "C");
             auto *query = make<TQuery>(f, "Aux");
             l->setDataSetDestino(qobject_cast<TDataSet *>(f.FindComponent(QStringLiteral("Table1"))));
             l->setAuxQuery(query);
             for (int n = 0; n < 2; ++n) {
                 TKvLookupDataItem *item = l->LookupDataEditor()->Add();
                 const QString s = QString::number(n);
                 item->setCampoDestino(QStringLiteral("Destino") + s);
                 item->setCampoResultadoOrigem(QStringLiteral("Resultado") + s);
                 item->setCampoChaveOrigem(QStringLiteral("Chave") + s);
                 item->setCampoBuscaDestino(QStringLiteral("Busca") + s);
                 item->setTabelaOrigem(QStringLiteral("Tabela") + s);
                 item->setPrefixoDestino(QStringLiteral("Pre") + s);
                 item->setSufixoDestino(QStringLiteral("Suf") + s);
             }
         },
         {"DataSetDestino=Table1", "AuxQuery=Aux", "CampoDestino_1=Destino1", "SufixoDestino_0=Suf0"}},
        {"TKvCallDll",
         [&](TForm &f) {
             // The form's path manager is found under the name Dir and written as
             // KvPathManager=Dir. EaBeforePost is written as 5. Its restore reports the library as
             // not found, which the case allows through libraryMissing.
             auto *a = make<TKvCallDll>(f, "C");
             a->setCallFunction(QStringLiteral("Executa"));
             a->setDllName(QStringLiteral("Rotinas.dll"));
             a->setEventoAtivacao(TKvCallDll::EaBeforePost);
             a->setKvPathManager(qobject_cast<TKvPathManager *>(f.FindComponent(QStringLiteral("Dir"))));
             a->setAbortarIfFalse(true);
             a->setParametros({QStringLiteral("Table1"), QStringLiteral("Panel1")});
             a->setComponenteAcao(f.FindComponent(QStringLiteral("Table1")));
         },
         {"CallFunction=Executa", "ComponenteAcao=Table1", "DllName=Rotinas.dll", "EventoAtivacao=5",
          "KvPathManager=Dir", "AbortIfFalse=1", "Parametros1=Panel1"},
         {},
         nullptr,
         {},
         true},
        {"TKvSpeedButton",
         [&](TForm &f) {
             // autoRaise is flipped from whatever the button starts with, so the saved value is
             // not the default.
             auto *b = make<TKvSpeedButton>(f, "C");
             setBounds(b, 7, 8, 50, 30);
             b->setText(QStringLiteral("Ir"));
             b->setAutoRaise(!b->autoRaise());
         },
         {"Caption=Ir", "Width=50", "Height=30"}},
        {"TTabSheet", [&](TForm &f) { make<TTabSheet>(f, "C")->setTabVisible(false); }, {"TabVisible=0"}},
        {"TRxSpinEdit", [&](TForm &f) { setBounds(make<TRxSpinEdit>(f, "C"), 9, 9, 90, 24); }, {"Height=24"}},
    };

    // Every class that a restore creates or changes has its case.
    std::set<QString> covered;
    // A class whose row restores and creates, but has no case here, fails the test by name.
    for (const Case &c : cases)
        covered.insert(QLatin1String(c.cls));
    for (const TClassRow &row : ClassRows())
        if (row.restore && row.create)
            EXPECT_TRUE(covered.count(QLatin1String(row.name))) << row.name;

    // Messages are cleared per case, so the check at the end of each round sees only that case's
    // output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cls);
        sink->messages.clear();
        QStringList names;
        {
            // The original lives in its own block and is destroyed before the fresh form is made,
            // so nothing of it can satisfy the restore. The names include the base components as
            // well as C, since every component the writer accepts is saved.
            DesignedForm original;
            makeBase(*original.form);
            c.build(*original.form);
            for (QObject *component : original.form->Components())
                if (FindWriteRow(component))
                    names.append(component->objectName());
            original.save(names);
            ASSERT_EQ(classNameOf(original.form->FindComponent(QStringLiteral("C"))), QLatin1String(c.cls));
        }
        // A temporary DesignedForm gives the same file name as the original, which is now gone.
        const QStringList lines = sectionLines(DesignedForm().fileName(), QStringLiteral("C"));
        for (const QString &line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n"
                                              << lines.join(u'\n').toStdString();

        // Restored onto a fresh form, then saved again: every section as it was, key for key.
        DesignedForm fresh;
        if (c.prepare)
            c.prepare(*fresh.form);
        fresh.restore();
        ASSERT_TRUE(fresh.form->FindComponent(QStringLiteral("C")));
        // The second save goes to a separate ".again" file, so the first file stays on disk as the
        // expected side.
        const QString first = fresh.fileName();
        const QString again = first + QStringLiteral(".again");
        fresh.save(names, again);
        // The number of sections must match the number of saved names, so no component may be lost
        // or duplicated on the way back.
        EXPECT_EQ(IniFile(again).sections().size(), names.size());
        // A line is skipped when its key, the text before the first '=', is listed in the case's
        // notRead.
        const auto read = [&c](const QString &line) { return !c.notRead.contains(line.section(u'=', 0, 0)); };
        for (const QString &section : names) {
            SCOPED_TRACE(section.toStdString());
            QStringList expected = sectionLines(first, section);
            expected.removeIf([&](const QString &line) { return !read(line); });
            // A class restored as another one comes back under that class's name, so only the
            // ClassName line is rewritten before comparing.
            if (c.restoredAs)
                expected.replaceInStrings(QStringLiteral("ClassName=") + QLatin1String(c.cls),
                                          QStringLiteral("ClassName=") + QLatin1String(c.restoredAs));
            QStringList restored = sectionLines(again, section);
            restored.removeIf([&](const QString &line) { return !read(line); });
            EXPECT_EQ(restored, expected);
        }
        // The form's path manager has no absolute plug-in folder: the library is not looked for there.
        for (const QString &text : messageTexts(*sink))
            EXPECT_TRUE(c.libraryMissing && (text.contains(QStringLiteral("Rotinas.dll")) ||
                                             text.contains(QStringLiteral("(RotinasDir)"))))
                << text.toStdString();
    }
}

// ---- what is written, key for key ---------------------------------------------------------------

TEST(CustomisationSaveTest, GeneralKeysComeInTheWritersOrderBeforeTheRowsKeys)
{
    // The names are given in other case than the components have, yet the sections come out as
    // Edit1 and Label1. The lookup ignores case, and the file uses each component's own name.
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    auto *edit = make<TEdit>(*f.form, "Edit1");
    setBounds(edit, 11, 12, 80, 21);
    edit->setText(QStringLiteral("x"));
    make<TLabel>(*f.form, "Label1")->move(3, 4);
    f.save({QStringLiteral("edit1"), QStringLiteral("LABEL1")});
    const auto keys = [&](const char *section) { return IniFile(f.fileName()).keys(QLatin1String(section)); };
    // General keys come first, in this order, and the row's keys follow. For the edit, Text is the
    // only row key.
    EXPECT_EQ(keys("Edit1"), (QStringList{"Top", "Left", "Parent", "Visible", "Enabled", "ClassName",
                                          "TabStop", "TabOrder", "Width", "Height", "Align", "Text"}));
    // A label is no windowed control: no tab keys, no size among the general keys.
    EXPECT_EQ(keys("Label1"), (QStringList{"Top", "Left", "Parent", "Visible", "Enabled", "ClassName",
                                           "Align", "Caption", "FontName", "FontSize", "FontColor"}));
    // setBounds takes x before y, so the edit at (11, 12) writes Top=12 before Left=11. Parent is
    // Form1 because make put the edit on the form.
    EXPECT_EQ(
        sectionLines(f.fileName(), QStringLiteral("Edit1")).mid(0, 6),
        (QStringList{"Top=12", "Left=11", "Parent=Form1", "Visible=1", "Enabled=1", "ClassName=TEdit"}));
}

// The example of a dialog on which a user added a panel, a data source on the table Cores and a
// data-aware edit in the panel, and saved the three.
TEST(CustomisationSaveTest, TheLabelDialogsThreeAddedComponentsAreWrittenAsTheExampleShows)
{
    // The dialog brings its own designer and its Cores table. The three added components are
    // written under the dialog's file name.
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    auto *panel = make<TPanel>(dialog, "Panel1");
    setBounds(panel, 8, 8, 185, 41);
    panel->setCaption(QStringLiteral("Panel1"));
    // The panel's tab stop is turned off, which the file shows as TabStop=0.
    setControlTabStop(panel, false);
    make<TDataSource>(dialog, "DataSource1")->setDataSet(dialog.Cores);
    auto *edit = make<TKvDbEdit>(dialog, "KvDbEdit1", panel);
    setBounds(edit, 16, 10, 121, 21);
    edit->setDataSource(qobject_cast<TDataSource *>(dialog.FindComponent(QStringLiteral("DataSource1"))));
    edit->setDataField(QStringLiteral("Nome"));
    edit->setFont(font("MS Sans Serif", 8));
    const QString file = dialog.KvFormDesigner1->FormFileName();
    SaveCustomisation(*dialog.KvFormDesigner1, {"Panel1", "DataSource1", "KvDbEdit1"}, file);
    // Controls out of the focus chain follow the focusable ones: the panel comes after every one
    // of the dialog's own controls.
    const int panelOrder = controlTabOrder(panel);
    EXPECT_GE(panelOrder, 30);
    // The whole file is compared byte for byte. Sections are separated by one blank line and there
    // is no blank line after the last one. The data source has no position keys. CharCase=0 is
    // written even at its default.
    EXPECT_EQ(
        QString::fromUtf8(readBytes(file)).toStdString(),
        "[Panel1]\nTop=8\nLeft=8\nParent=MainBarcode\nVisible=1\nEnabled=1\nClassName=TPanel\n"
        "TabStop=0\nTabOrder=" +
            std::to_string(panelOrder) +
            "\nWidth=185\nHeight=41\nAlign=0\nCaption=Panel1\n\n"
            "[DataSource1]\nDataSet=Cores\nName=DataSource1\nClassName=TDataSource\n\n"
            "[KvDbEdit1]\nTop=10\nLeft=16\nParent=Panel1\nVisible=1\nEnabled=1\nClassName=TKvDbEdit\n"
            "TabStop=1\nTabOrder=0\nWidth=121\nHeight=21\nAlign=0\nDataSource=DataSource1\nDataField=Nome\n"
            "FontName=MS Sans Serif\nFontSize=8\nCharCase=0\n");
    EXPECT_TRUE(sink->messages.isEmpty());
}

// The first block shows that PageName and PageCaption are written but ignored on restore. The
// second shows that a lookup combo reads the older list keys when the lookup keys are absent.
TEST(CustomisationSaveTest, KeysWrittenButNotReadAndKeysReadWithFallbacks)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    {
        // The page keys tell what the control held; a restore makes pages from "NewPages" only.
        DesignedForm f;
        make<TKvPageControl>(*f.form, "Pages")->setNewPage({QStringLiteral("Um")});
        f.save({QStringLiteral("Pages")});
        QByteArray text = readBytes(f.fileName());
        ASSERT_TRUE(text.contains("PageName_1=Pages_Pagina0\nPageCaption_1=Um\nPageVisible_1=1\n"));
        // The edited file names another page and caption. The restore must still make "Um" named
        // Pages_Pagina0, proving it rebuilt the pages from NewPages alone.
        text.replace("PageName_1=Pages_Pagina0", "PageName_1=Outra")
            .replace("PageCaption_1=Um", "PageCaption_1=Outro");
        writeBytes(f.fileName(), text);
    }
    {
        DesignedForm fresh;
        fresh.restore();
        auto *pages = fresh.find<TKvPageControl>(QStringLiteral("Pages"));
        ASSERT_TRUE(pages);
        ASSERT_EQ(pages->count(), 1);
        EXPECT_EQ(pages->tabText(0), QStringLiteral("Um"));
        EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("Pages_Pagina0"));
        EXPECT_EQ(fresh.form->FindComponent(QStringLiteral("Outra")), nullptr);
    }
    {
        // The family's combo reads the older list keys where the lookup keys give nothing, and is
        // written with the lookup keys only.
        DesignedForm f;
        makeBase(*f.form);
        // The section is written by hand with only the older keys, so the combo can get its lookup
        // values from nowhere else.
        writeBytes(f.fileName(), "[Combo]\nClassName=TKvDbLookupCombo\nParent=Form1\nListSource=DataSource1\n"
                                 "KeyField=Codigo\nListField=Nome\n");
        f.restore();
        auto *combo = f.find<TKvDbLookupCombo>(QStringLiteral("Combo"));
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->LookupSource(), f.find<TDataSource>(QStringLiteral("DataSource1")));
        EXPECT_EQ(combo->LookupField(), QStringLiteral("Codigo"));
        EXPECT_EQ(combo->LookupDisplay(), QStringLiteral("Nome"));
        // Saving the restored combo must write the lookup keys with the values read from the older
        // ones, and no older key at all.
        f.save({QStringLiteral("Combo")});
        const QStringList keys = IniFile(f.fileName()).keys(QStringLiteral("Combo"));
        for (const char *older : {"ListSource", "KeyField", "ListField"})
            EXPECT_FALSE(keys.contains(QLatin1String(older))) << older;
        const QStringList lines = sectionLines(f.fileName(), QStringLiteral("Combo"));
        for (const char *line : {"LookupSource=DataSource1", "LookupField=Codigo", "LookupDisplay=Nome"})
            EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
    }
    EXPECT_TRUE(sink->messages.isEmpty()) << messageTexts(*sink).join(u'|').toStdString();
}

// A single line has its own case because it is written as one "Sql=" key with its quotes
// untouched. The several-line case mixes a tab, trailing spaces, an empty line and both quote
// styles, and each must come back exactly.
TEST(CustomisationSaveTest, OneLineSqlIsWrittenUnchangedAndSeveralLinesComeBackExactly)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    const QStringList cases[] = {
        {QStringLiteral("select * from Cores where Nome = 'x'")},
        {QStringLiteral("select Codigo,"), QStringLiteral("\tNome"), QStringLiteral("  from Cores  "),
         QString(), QStringLiteral("'literal'"), QStringLiteral("\"Quoted\"")},
    };
    for (const QStringList &sql : cases) {
        SCOPED_TRACE(sql.join(u'|').toStdString());
        {
            DesignedForm f;
            make<TQuery>(*f.form, "Query1")->setSQL(sql);
            f.save({QStringLiteral("Query1")});
            const QStringList keys = IniFile(f.fileName()).keys(QStringLiteral("Query1"));
            // Each SQL line makes exactly one key whose name begins with Sql, so six lines give
            // six keys.
            EXPECT_EQ(keys.filter(QRegularExpression(QStringLiteral("^Sql"))).size(), sql.size());
            if (sql.size() == 1)
                EXPECT_TRUE(readBytes(f.fileName()).contains("\nSql=" + sql.first().toUtf8() + "\n"));
        }
        DesignedForm fresh;
        fresh.restore();
        auto *query = fresh.find<TQuery>(QStringLiteral("Query1"));
        ASSERT_TRUE(query);
        EXPECT_EQ(query->SQL(), sql);
    }
}

// ---- refusals, aborts and the whole file ------------------------------------------------------

TEST(CustomisationSaveTest, AClassWithoutARowIsLeftOutWithAMessageAndTheRestIsWritten)
{
    // The check box has no row, so the save leaves it out with a message and writes the other two.
    // The save does not stop at the refusal.
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    make<TEdit>(*f.form, "Edit1");
    make<TCheckBox>(*f.form, "Check1");
    make<TEdit>(*f.form, "Edit2");
    // A stale section of a component that no longer exists goes with the old file.
    writeBytes(f.fileName(), "; note\n[Gone]\nClassName=TEdit\n[Edit1]\nText=old\n");
    f.save({QStringLiteral("Edit1"), QStringLiteral("Check1"), QStringLiteral("Edit2")});
    EXPECT_EQ(messageTexts(*sink), QStringList{QStringLiteral(" Não foi possível salvar o objeto Check1")});
    EXPECT_EQ(IniFile(f.fileName()).sections(), (QStringList{"Edit1", "Edit2"}));
    EXPECT_FALSE(readBytes(f.fileName()).contains("note"));

    // Nothing ticked: an empty file.
    f.save({});
    EXPECT_EQ(readBytes(f.fileName()), QByteArray());
}

// A grid without a data source makes the save throw EAbort. Before that, its general keys are
// already written, while Edit2 is never reached. The old file's section is gone as well, so what
// the file holds is this save's output up to the abort.
TEST(CustomisationSaveTest, AGridWithoutADataSourceEndsTheSaveKeepingWhatCameBefore)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    make<TEdit>(*f.form, "Edit1");
    make<TKvDBGrid>(*f.form, "Grid1");
    make<TEdit>(*f.form, "Edit2");
    writeBytes(f.fileName(), "[Old]\nClassName=TEdit\n");
    EXPECT_THROW(f.save({QStringLiteral("Edit1"), QStringLiteral("Grid1"), QStringLiteral("Edit2")}), EAbort);
    EXPECT_EQ(messageTexts(*sink), QStringList{QStringLiteral(" Não foi definido o datasource do Grid1")});
    const IniFile file(f.fileName());
    EXPECT_EQ(file.sections(), (QStringList{"Edit1", "Grid1"}));
    EXPECT_EQ(file.keys(QStringLiteral("Grid1")),
              (QStringList{"Top", "Left", "Parent", "Visible", "Enabled", "ClassName", "TabStop", "TabOrder",
                           "Width", "Height", "Align"}));
}

// The pipeline writes Name, UserName and ClassName before it checks for a data source, so its
// section keeps exactly those three keys when the save aborts.
TEST(CustomisationSaveTest, AReportPipelineWithoutADataSourceEndsTheSaveAfterItsNameKeys)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    make<TEdit>(*f.form, "Edit1");
    make<TppDBPipeline>(*f.form, "PpMerc")->setUserName(QStringLiteral("Mercadorias"));
    make<TEdit>(*f.form, "Edit2");
    EXPECT_THROW(f.save({QStringLiteral("Edit1"), QStringLiteral("PpMerc"), QStringLiteral("Edit2")}), EAbort);
    EXPECT_EQ(messageTexts(*sink), QStringList{QStringLiteral(" Não foi definido o datasource do PpMerc")});
    const IniFile file(f.fileName());
    EXPECT_EQ(file.sections(), (QStringList{"Edit1", "PpMerc"}));
    EXPECT_EQ(sectionLines(f.fileName(), QStringLiteral("PpMerc")),
              (QStringList{"Name=PpMerc", "UserName=Mercadorias", "ClassName=TppDBPipeline"}));
}

// Thirty pick-list lines are all written, keyed _PickList_0 to _PickList_29. A restore keeps only
// the first 21, indices 0 to 20.
TEST(CustomisationSaveTest, EveryPickListLineIsWrittenAndTheFirst21AreRestored)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    QStringList pickList;
    for (int j = 0; j < 30; ++j)
        pickList.append(QStringLiteral("Linha %1").arg(j));
    {
        DesignedForm f;
        makeBase(*f.form);
        auto *grid = make<TKvDBGrid>(*f.form, "Grid1");
        grid->setDataSource(f.find<TDataSource>(QStringLiteral("DataSource1")));
        TColumn *column = grid->Columns().Add();
        column->setFieldName(QStringLiteral("Nome"));
        column->setPickList(pickList);
        f.save({QStringLiteral("Table1"), QStringLiteral("DataSource1"), QStringLiteral("Grid1")});
        const QStringList lines = sectionLines(f.fileName(), QStringLiteral("Grid1"));
        EXPECT_TRUE(lines.contains(QStringLiteral("Colum_0_PickList_29=Linha 29")));
        EXPECT_EQ(lines.filter(QStringLiteral("_PickList_")).size(), 30);
    }
    DesignedForm fresh;
    fresh.restore();
    auto *grid = fresh.find<TKvDBGrid>(QStringLiteral("Grid1"));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->Columns().Count(), 1);
    EXPECT_EQ(grid->Columns()[0]->PickList(), pickList.mid(0, 21));
}

// A path three folders deep that does not exist is saved without error, so missing folders are
// made.
TEST(CustomisationSaveTest, MissingFoldersAreMadeAndAnUnwritablePlaceIsReported)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    make<TEdit>(*f.form, "Edit1");
    const QString deep = dir.filePath(QStringLiteral("a/b/c/TForm.form"));
    f.save({QStringLiteral("Edit1")}, deep);
    EXPECT_EQ(IniFile(deep).sections(), QStringList{QStringLiteral("Edit1")});

    // A folder that is a file: nothing can be written below it.
    writeBytes(dir.filePath(QStringLiteral("plain")), "x");
    const QString blocked = dir.filePath(QStringLiteral("plain/TForm.form"));
    try {
        // A path that needs "plain" to be a folder cannot be written. The save must throw
        // EInOutError, not succeed.
        f.save({QStringLiteral("Edit1")}, blocked);
        ADD_FAILURE() << "saved below a file";
    } catch (const EInOutError &e) {
        // The message starts with "Unable to write to", the path and a newline. The size check
        // requires at least one character after that newline.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to write to ") + blocked + u'\n')) << e.message().toStdString();
        EXPECT_GT(e.message().size(), (QStringLiteral("Unable to write to ") + blocked).size() + 1);
    }
    // The blocking file keeps its single byte, so a failed save leaves it alone.
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
}

// ---- no work lost -------------------------------------------------------------------------------

// A form large enough that a save takes a while: panels holding edits.
void buildBigForm(TForm &f, int panels)
{
    for (int p = 0; p < panels; ++p) {
        auto *panel = f.create<TPanel>(QStringLiteral("Panel%1").arg(p));
        panel->setParent(&f);
        panel->setCaption(QString(200, QChar(u'a' + p % 26)));
        for (int e = 0; e < 4; ++e) {
            auto *edit = f.create<TEdit>(QStringLiteral("Edit%1_%2").arg(p).arg(e));
            edit->setParent(panel);
            edit->setText(QString(300, QChar(u'A' + e)));
        }
    }
}

// Only components the writer accepts are named, so saving these names raises no refusal.
QStringList allNames(const TForm &f)
{
    QStringList names;
    for (const QObject *c : f.Components())
        if (FindWriteRow(c))
            names.append(c->objectName());
    return names;
}

constexpr int BigFormPanels = 150;

// Run by the test below in a child process: saves the big form over and over until killed.
TEST(CustomisationSaveChild, SavesUntilKilled)
{
    // Without the variable, the test skips, so a normal run of the suite never enters the endless
    // loop.
    const QByteArray target = qgetenv("KV_SAVE_CHILD_FILE");
    if (target.isEmpty())
        GTEST_SKIP() << "run by KillDuringASaveLeavesTheOldFileOrTheNewOneWhole";
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    DesignedForm f;
    buildBigForm(*f.form, BigFormPanels);
    const QStringList names = allNames(*f.form);
    // "saving" is printed after the form is built and is flushed at once. The parent waits for it,
    // so its kill can only land while saves are running.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    // Each pass rewrites the same target with the same content, so at any moment of the kill a
    // save may be partway through.
    for (;;)
        f.save(names, QString::fromLocal8Bit(target));
}

TEST(CustomisationSaveTest, KillDuringASaveLeavesTheOldFileOrTheNewOneWhole)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    const QString target = dir.filePath(QStringLiteral("Forms/TForm.form"));
    QByteArray newer;
    QByteArray older;
    {
        // The big save goes first and the small one second. So "newer" is the 150-panel content
        // and "older" the 3-panel content, which each round puts back before starting the child.
        DesignedForm f;
        buildBigForm(*f.form, BigFormPanels);
        f.save(allNames(*f.form), target);
        newer = readBytes(target);
        DesignedForm small;
        buildBigForm(*small.form, 3);
        small.save(allNames(*small.form), target);
        older = readBytes(target);
    }
    ASSERT_GT(newer.size(), 100000);
    // The seed is fixed, so every run kills the child after the same sequence of delays.
    QRandomGenerator random(27);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // The file is reset to the small content each round, so any file other than the two known
        // ones can only come from a cut-short save.
        writeBytes(target, older);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_SAVE_CHILD_FILE"), target);
        child.setProcessEnvironment(env);
        // The child is this same test binary, filtered down to the saving test and pointed at the
        // target through the environment.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CustomisationSaveChild.SavesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        // Each read waits up to 60 seconds. A child that dies or stays silent fails the round and
        // shows its error output.
        while (!output.contains("saving\n")) {
            ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
            output += child.readAllStandardOutput();
        }
        // bounded(1, 1500) gives 1 to 1499 ms, so kills land at different points of the save loop.
        QThread::msleep(random.bounded(1, 1500));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        const QByteArray left = readBytes(target);
        // After a kill, the file must equal one of the two whole contents byte for byte. Any other
        // size is reported with the number of bytes left.
        EXPECT_TRUE(left == older || left == newer) << "a file of " << left.size() << " bytes";
    }
}

} // namespace
