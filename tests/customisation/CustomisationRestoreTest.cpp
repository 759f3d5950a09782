/*
 * Tests how TKvFormDesigner restores a form from its customisation file each time the form is
 * shown. Every INI section names a component, which is found on an open form or created from its
 * ClassName; it then gets its parent, geometry, properties and references, while problems go to
 * the recording sink. RestoreTest builds a form with a family path manager and a designer. A test
 * writes the file with writeForm, calls show to run the restore, then looks components up by name
 * and reads the sink through errors. Tests that loop over file orders call SetUp again, so each
 * pass starts with a fresh form and an empty sink.
 */
#include "customisation/KvFormDesigner.h"
#include "customisation/KvReferences.h"
#include "data/KvCallDll.h"
#include "data/KvDbGrid.h"
#include "data/KvGridProcMerc.h"
#include "data/KvLookupData.h"
#include "platform/db/Bde.h"
#include "data/KvDbEdit.h"
#include "data/KvDbLookupCombo.h"
#include "host/Main.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/db/DataSet.h"
#include "platform/reports/Report.h"
#include "shared/KvEntryControls.h"
#include "support/CompanyChain.h"
#include "support/FamilyPathManager.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kv;

namespace {

// A scratch form named "Form1" with a designer whose path manager runs the configured chain of
// the test's Windows directory; its customisation file is "TForm.form" in the forms directory.
class RestoreTest : public ::testing::Test {
protected:
    // Runs before each test and again inside some looping tests. Each call replaces form, which
    // destroys the previous form, and rebinds pathManager and designer to the new form's
    // components.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("Form1"));
        form->resize(400, 300);
        pathManager = AddFamilyPathManager(*form);
        designer = form->create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        // FormFileName is built from this path manager's forms directory, so it must be set before
        // any file is written.
        designer->SetKvPathManager(pathManager);
        // Drops messages from earlier runs of the fixture, so errors() sees only this pass.
        sink->messages.clear();
    }

    void writeForm(const QByteArray &text) { writeBytes(designer->FormFileName(), text); }

    // Shows the form, which restores its file; the own show handler counts its runs.
    void show()
    {
        // In Qt, show on a widget that is already visible does nothing, so hiding first makes
        // every call a real show and a new restore.
        form->hide();
        form->show();
    }

    template <class T> T *component(const char *name) const
    {
        // Returns null both when no component has the name and when it has another class, so one
        // ASSERT_TRUE covers both cases.
        return qobject_cast<T *>(form->FindComponent(QLatin1String(name)));
    }

    QStringList errors() const
    {
        // Keeps the texts in the order the sink recorded them; tests compare the first and last,
        // so the order matters.
        QStringList texts;
        for (const RecordingSink::Message &m : sink->messages)
            texts.append(m.text);
        return texts;
    }

    // Not rebuilt by the extra SetUp calls, so a looping test writes into the same directory on
    // every pass.
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    std::unique_ptr<TForm> form;
    TKvPathManager *pathManager = nullptr;
    TKvFormDesigner *designer = nullptr;
};

TEST_F(RestoreTest, FileNameComesFromTheFormsDirectoryAndTheFormsClass)
{
    EXPECT_EQ(designer->FormFileName(), pathManager->FormsDir() + QStringLiteral("/TForm.form"));
    EXPECT_TRUE(designer->FormFileName().startsWith(dir.path()));
    // Taking the path manager away keeps the name; a designer without one restores nothing.
    delete pathManager;
    EXPECT_EQ(designer->KvPathManager(), nullptr);
    EXPECT_FALSE(designer->FormFileName().isEmpty());

    TForm other;
    // A designer that never got a path manager has no file name. Showing its form then creates
    // nothing, leaving the designer as the only component.
    auto *bare = other.create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    EXPECT_TRUE(bare->FormFileName().isEmpty());
    other.show();
    EXPECT_EQ(other.ComponentCount(), 1);
}

TEST_F(RestoreTest, ParentsAreRestoredOnDemandAndAgainInTheirTurn)
{
    // The edit's section may come before its parent's. The panel is then restored on demand when
    // Edit5 needs it, and its own section is applied again later.
    for (bool editFirst : {false, true}) {
        SCOPED_TRACE(editFirst ? "edit first" : "panel first");
        // Gives each order a fresh form; in the first pass this repeats the fixture's call, which
        // only rebuilds the same starting state.
        SetUp();
        const QByteArray panel = "[Panel1]\nClassName=TPanel\nParent=Form1\nLeft=10\nTop=20\nWidth=200\nHeight=90\nCaption=P\n";
        const QByteArray edit = "[Edit5]\nClassName=TEdit\nParent=Panel1\nLeft=4\nTop=6\nWidth=80\nHeight=21\nText=abc\n";
        writeForm(editFirst ? edit + panel : panel + edit);
        show();
        auto *p = component<TPanel>("Panel1");
        auto *e = component<TEdit>("Edit5");
        ASSERT_TRUE(p && e);
        EXPECT_EQ(p->parentWidget(), form.get());
        EXPECT_EQ(e->parentWidget(), p);
        EXPECT_EQ(p->geometry(), QRect(10, 20, 200, 90));
        EXPECT_EQ(e->geometry(), QRect(4, 6, 80, 21));
        EXPECT_EQ(e->text(), QStringLiteral("abc"));
        // The two components SetUp adds plus the panel and the edit: applying Panel1's section a
        // second time made no copy.
        EXPECT_EQ(form->ComponentCount(), 4);
        EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
    }
}

TEST_F(RestoreTest, AReportPipelineSectionMakesThePipelineOnItsDataSource)
{
    auto *source = form->create<TDataSource>(QStringLiteral("DsMerc"));
    // There is no Parent key, so the pipeline is non-visual; its DataSource key is resolved by
    // name to the data source created above.
    writeForm("[PpMerc]\nClassName=TppDBPipeline\nName=PpMerc\nDataSource=DsMerc\nUserName=Mercadorias\n"
              "[Label1]\nClassName=TLabel\nParent=Form1\nCaption=Depois\n");
    show();
    auto *pipeline = component<TppDBPipeline>("PpMerc");
    ASSERT_TRUE(pipeline);
    EXPECT_EQ(pipeline->DataSource(), source);
    EXPECT_EQ(pipeline->UserName(), QStringLiteral("Mercadorias"));
    // The restore went on past it.
    ASSERT_TRUE(component<TLabel>("Label1"));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
}

TEST_F(RestoreTest, EveryShowingAppliesTheFileAgainInPlace)
{
    auto *label = form->create<TLabel>(QStringLiteral("label3"));
    // The existing component is named label3, yet the section Label3 still finds it, renames it
    // and sets it, so name lookup ignores case.
    writeForm("[Label3]\nClassName=TLabel\nParent=Form1\nLeft=30\nTop=40\nCaption=Preço\n");
    show();
    EXPECT_EQ(label->objectName(), QStringLiteral("Label3"));
    EXPECT_EQ(label->text(), QStringLiteral("Preço"));
    EXPECT_EQ(label->pos(), QPoint(30, 40));
    EXPECT_EQ(label->font().pointSize(), 10);
    // After moving and retitling the label by hand, showing again must bring back the file's
    // values on the same label.
    label->move(0, 0);
    label->setText(QStringLiteral("x"));
    show();
    EXPECT_EQ(label->pos(), QPoint(30, 40));
    EXPECT_EQ(label->text(), QStringLiteral("Preço"));
    // Still three components: the second restore reused label3 instead of adding a new label.
    EXPECT_EQ(form->ComponentCount(), 3);
}

TEST_F(RestoreTest, ValuesAreReadWithTheirEncodingsAndDefaults)
{
    const QByteArray longText(3000, 'x');
    // Left is given in hex and Top is not a number; Align=7 is outside the values the restore
    // turns into an alignment.
    writeForm("[Panel1]\nClassName=TPanel\nParent=Form1\nLeft=0x10\nTop=abc\nAlign=7\n"
              "[Edit1]\nClassName=TEdit\nParent=Panel1\nVisible=2\nEnabled=0\nText=" + longText + "\n"
              "[Group]\nClassName=TKvDBRadioGroup\nParent=Form1\nItens0=A\nItens1=B\nItens3=D\nValues0=1\n");
    show();
    auto *panel = component<TPanel>("Panel1");
    auto *edit = component<TEdit>("Edit1");
    auto *group = component<TKvDBRadioGroup>("Group");
    ASSERT_TRUE(panel && edit && group);
    // 0x10 reads as 16 and abc as 0; with no Width or Height the panel keeps 100 by 100.
    EXPECT_EQ(panel->geometry(), QRect(16, 0, 100, 100));
    EXPECT_EQ(controlAlign(panel), TAlign::alNone);
    EXPECT_EQ(edit->size(), QSize(0, 0));
    // Visible=2 still counts as visible, and Enabled=0 disables the edit.
    EXPECT_TRUE(edit->isVisibleTo(form.get()));
    EXPECT_FALSE(edit->isEnabled());
    // Of the 3000 characters only 2047 come back, the most that one value read holds.
    EXPECT_EQ(edit->text().size(), 2047);
    // Itens keys are read from 0 until the first missing index, so Itens3, after the gap at 2, is
    // never seen.
    EXPECT_EQ(group->Items(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(group->Values(), QStringList({QStringLiteral("1")}));
}

TEST_F(RestoreTest, AlignedControlsFollowTheirParent)
{
    writeForm("[Panel1]\nClassName=TPanel\nParent=Form1\nHeight=50\nAlign=2\n"
              "[Panel2]\nClassName=TPanel\nParent=Form1\nAlign=5\n");
    show();
    // Align=2 puts the 50-high panel at the bottom of the 400 by 300 form, y = 300 - 50 = 250;
    // Align=5 fills the 250 left above it.
    EXPECT_EQ(component<TPanel>("Panel1")->geometry(), QRect(0, 250, 400, 50));
    EXPECT_EQ(component<TPanel>("Panel2")->geometry(), QRect(0, 0, 400, 250));
    form->resize(500, 400);
    // After the resize to 500 by 400 the bottom panel follows: y = 400 - 50 = 350, and it spans
    // the full 500 width.
    EXPECT_EQ(component<TPanel>("Panel1")->geometry(), QRect(0, 350, 500, 50));
}

TEST_F(RestoreTest, TabOrdersOfTheFileReachTheFormEvenWhenTheRestoreStops)
{
    auto *first = form->create<TEdit>(QStringLiteral("Edit1"));
    auto *second = form->create<TEdit>(QStringLiteral("Edit2"));
    // Edit1's section has no ClassName but the edit exists, so the section still applies to it.
    // The unknown class in Broken stops the restore only after the tab orders above were read.
    writeForm("[Edit9]\nClassName=TEdit\nParent=Form1\nTabOrder=0\n"
              "[Edit1]\nParent=Form1\nTabOrder=2\n"
              "[Panel1]\nClassName=TPanel\nParent=Form1\nTabStop=0\nTabOrder=1\n"
              "[Inner1]\nClassName=TEdit\nParent=Panel1\nTabOrder=1\n"
              "[Inner2]\nClassName=TEdit\nParent=Panel1\nTabOrder=0\n"
              "[Broken]\nClassName=TNoSuchClass\n");
    show();
    ASSERT_FALSE(errors().isEmpty()); // the unknown class stopped the restore
    auto *added = component<TEdit>("Edit9");
    auto *inner1 = component<TEdit>("Inner1");
    auto *inner2 = component<TEdit>("Inner2");
    ASSERT_TRUE(added && inner1 && inner2);
    // Edit9 takes 0, Edit1 takes 2, and the untouched Edit2 fills 1 between them; inside Panel1,
    // Inner2 and Inner1 swap to the file's orders.
    EXPECT_EQ(controlTabOrder(added), 0);
    EXPECT_EQ(controlTabOrder(second), 1);
    EXPECT_EQ(controlTabOrder(first), 2);
    EXPECT_EQ(controlTabOrder(inner2), 0);
    EXPECT_EQ(controlTabOrder(inner1), 1);
    // Tab goes the same way.
    EXPECT_EQ(added->nextInFocusChain(), second);
    EXPECT_EQ(second->nextInFocusChain(), first);
    EXPECT_EQ(inner2->nextInFocusChain(), inner1);
}

TEST_F(RestoreTest, ReferencesPreferTheDesignedFormThenOtherOpenForms)
{
    TForm other;
    other.setObjectName(QStringLiteral("Other"));
    auto *otherSource = other.create<TDataSource>(QStringLiteral("DataSource1"));
    auto *otherOnly = other.create<TDataSource>(QStringLiteral("DataSource2"));
    auto *otherEdit = other.create<TEdit>(QStringLiteral("Remote"));
    auto *own = form->create<TDataSource>(QStringLiteral("DataSource1"));

    // The designed form's own data source wins even though the reference names Other.
    EXPECT_EQ(FindComponentByReference(QStringLiteral("Other.DataSource1"), form.get()), own);
    // A name the designed form lacks is looked for on the other open forms.
    EXPECT_EQ(FindComponentByReference(QStringLiteral("DataSource2"), form.get()), otherOnly);
    // With no designed form the owner part decides, and its case does not matter.
    EXPECT_EQ(FindComponentByReference(QStringLiteral("other.DataSource1"), nullptr), otherSource);
    EXPECT_EQ(FindComponentByReference(QStringLiteral("Form1"), form.get()), form.get());
    // An owner that names no open form finds nothing, even though DataSource2 exists on Other.
    EXPECT_EQ(FindComponentByReference(QStringLiteral("Nowhere.DataSource2"), form.get()), nullptr);
    // Owner and name split at the last dot; a trailing dot leaves the whole text as the name part.
    EXPECT_EQ(ReferenceOwnerPart(QStringLiteral("A.B.C")), QStringLiteral("A.B"));
    EXPECT_EQ(ReferenceNamePart(QStringLiteral("A.B.C")), QStringLiteral("C"));
    EXPECT_EQ(ReferenceNamePart(QStringLiteral("Form2.")), QStringLiteral("Form2."));

    // A section whose component lives on another open form changes that component in place.
    writeForm("[Edit1]\nClassName=TKvDbEdit\nParent=Form1\nDataSource=DataSource2\nDataField=Nome\n"
              "[Remote]\nClassName=TEdit\nParent=Other\nText=lá\n");
    show();
    auto *edit = component<TKvDbEdit>("Edit1");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->DataSource(), otherOnly);
    EXPECT_EQ(otherEdit->text(), QStringLiteral("lá"));
    EXPECT_EQ(FindComponentByReference(QStringLiteral("Remote"), form.get()), otherEdit);
}

TEST_F(RestoreTest, ADataAwareEditKeepsTheDataSourceItHas)
{
    auto *mine = form->create<TDataSource>(QStringLiteral("Mine"));
    form->create<TDataSource>(QStringLiteral("Theirs"));
    auto *edit = form->create<TKvDbEdit>(QStringLiteral("KvDbEdit1"));
    // The edit already has a data source before the restore runs.
    edit->setDataSource(mine);
    writeForm("[KvDbEdit1]\nClassName=TKvDbEdit\nParent=Form1\nDataSource=Theirs\nDataField=Nome\nCharCase=1\n");
    show();
    // The file's DataSource is skipped because one is already set, while DataField and CharCase=1
    // (upper case) are still applied.
    EXPECT_EQ(edit->DataSource(), mine);
    EXPECT_EQ(edit->DataField(), QStringLiteral("Nome"));
    EXPECT_EQ(edit->CharCase(), TDBEdit::ecUpperCase);
}

TEST_F(RestoreTest, ClassesThatCannotBeCreatedAreReportedAndThePassGoesOn)
{
    // TDBEdit and TKvCodControl are registered without a row; a TKvEdit comes back as a plain edit.
    writeForm("[Odd]\nClassName=TDBEdit\nParent=Form1\n[Cod]\nClassName=TKvCodControl\nParent=Form1\n"
              "[Saved]\nClassName=TKvEdit\nParent=Form1\nText=t\n");
    show();
    // There is one error per class that cannot be created, in file order, and the pass goes on to
    // Saved.
    ASSERT_EQ(errors().size(), 2);
    EXPECT_TRUE(errors().first().contains(QStringLiteral("Não foi possivel encontrar a classe")));
    EXPECT_TRUE(errors().first().contains(QStringLiteral("TDBEdit")));
    EXPECT_TRUE(errors().first().contains(QStringLiteral("Form1")));
    EXPECT_TRUE(errors().last().contains(QStringLiteral("TKvCodControl")));
    EXPECT_EQ(component<QObject>("Odd"), nullptr);
    EXPECT_EQ(component<QObject>("Cod"), nullptr);
    auto *saved = form->FindComponent(QStringLiteral("Saved"));
    ASSERT_TRUE(saved);
    // The TKvEdit section yields a component whose class is TEdit.
    EXPECT_EQ(classNameOf(saved), QStringLiteral("TEdit"));
}

TEST_F(RestoreTest, AnUnknownClassStopsTheRestoreBeforeTheFormsOwnShowHandler)
{
    int ownShows = 0;
    form->OnShow = [&](QObject *) { ++ownShows; };
    TForm second;
    second.setObjectName(QStringLiteral("Form1"));
    // Uses the same counting handler as the fixture form, on a second form also named Form1 with
    // its own path manager and designer.
    second.OnShow = form->OnShow;
    auto *secondPaths = AddFamilyPathManager(second);
    auto *secondDesigner = second.create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    secondDesigner->SetKvPathManager(secondPaths);
    writeBytes(secondDesigner->FormFileName(),
               "[Panel1]\nClassName=TPanel\nParent=Form1\n[Button1]\nClassName=TButton\n[Panel2]\nClassName=TPanel\n");
    second.show();
    // A restore that stops skips the form's own show handler.
    EXPECT_EQ(ownShows, 0);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_EQ(errors().first(), QStringLiteral("Class TButton not found (arquivo %1, seção Button1, chave ClassName)")
                                    .arg(secondDesigner->FormFileName()));
    EXPECT_NE(second.FindComponent(QStringLiteral("Panel1")), nullptr);
    EXPECT_EQ(second.FindComponent(QStringLiteral("Panel2")), nullptr);
}

TEST_F(RestoreTest, TheFormsOwnHandlersRunAfterTheDesignersHooks)
{
    // Handlers the form had before its designer came are chained.
    TForm own;
    own.setObjectName(QStringLiteral("Form1"));
    QStringList seen;
    // Installed before the designer exists. When it fires, the handler records whether the restore
    // had already created Panel1.
    own.OnShow = [&](QObject *) { seen.append(own.FindComponent(QStringLiteral("Panel1")) ? "customised" : "plain"); };
    own.OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F6)
            seen.append(QString::number(key));
    };
    auto *paths = AddFamilyPathManager(own);
    auto *d = own.create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    d->SetKvPathManager(paths);
    auto *edit = own.create<TEdit>(QStringLiteral("Edit1"));
    writeBytes(d->FormFileName(), "[Panel1]\nClassName=TPanel\nParent=Form1\n");
    own.show();
    // The designer turns on key preview, so the form sees keys meant for its controls.
    EXPECT_TRUE(own.KeyPreview());
    EXPECT_EQ(seen, QStringList{QStringLiteral("customised")});

    struct Case {
        Qt::KeyboardModifiers shift;
        bool starts;
    };
    for (const Case &c : {Case{Qt::NoModifier, false}, Case{Qt::ShiftModifier, true},
                          Case{Qt::ShiftModifier | Qt::ControlModifier, true}}) {
        // Reset before each case so that Active shows only what this key press did.
        d->setActive(false);
        seen.clear();
        // F6 alone leaves the designer off; with Shift, with or without Control, it starts it. The
        // form's own key handler still sees F6 every time.
        QTest::keyClick(edit, Qt::Key_F6, c.shift);
        // Lets any queued work from the key press run before Active is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(d->Active(), c.starts);
        EXPECT_EQ(seen, QStringList{QString::number(Qt::Key_F6)});
    }
    EXPECT_TRUE(d->ShowNonVisual());
}

TEST_F(RestoreTest, WrongKindsAndLoopsStopTheRestoreSayingWhere)
{
    form->create<TEdit>(QStringLiteral("Edit1"));
    form->create<TBitBtn>(QStringLiteral("Botao"));
    // A wrong kind names the section and the key whose reference it met; a nested restore that
    // fails names its own section.
    struct Case {
        const char *file;
        const char *error;
    } cases[] = {
        {"[Edit1]\nClassName=TPanel\n", "Invalid class typecast (arquivo %1, seção Edit1, chave ClassName)"},
        {"[Edit1]\nClassName=TKvDbEdit\n", "Invalid class typecast (arquivo %1, seção Edit1, chave ClassName)"},
        {"[KvDbEdit1]\nClassName=TKvDbEdit\nParent=Form1\nDataSource=Edit1\n",
         "Invalid class typecast (arquivo %1, seção KvDbEdit1, chave DataSource)"},
        {"[DataSource1]\nClassName=TDataSource\nDataSet=Edit1\n",
         "Invalid class typecast (arquivo %1, seção DataSource1, chave DataSet)"},
        {"[Label1]\nClassName=TLabel\nParent=Form1\n[Edit2]\nClassName=TEdit\nParent=Label1\n",
         "Invalid class typecast (arquivo %1, seção Edit2, chave Parent)"},
        {"[KvDbEdit1]\nClassName=TKvDbEdit\nParent=Form1\nDataSource=Ds9\n[Ds9]\nClassName=TDataSource\nDataSet=Edit1\n",
         "Invalid class typecast (arquivo %1, seção Ds9, chave DataSet)"},
        {"[Acao3]\nClassName=TKvCallDll\nKvPathManager=Botao\n",
         "Invalid class typecast (arquivo %1, seção Acao3, chave KvPathManager)"},
        {"[Edit9]\nClassName=TEdit\nParent=Button1\n[Button1]\nClassName=TButton\n",
         "Class TButton not found (arquivo %1, seção Button1, chave ClassName)"},
        {"[Panel1]\nClassName=TPanel\nParent=Panel2\n[Panel2]\nClassName=TPanel\nParent=Panel1\n",
         "Referência circular no arquivo de customização %1: Panel1 não pode ficar dentro de Panel2"},
        {"[Panel3]\nClassName=TPanel\nParent=Panel3\n", "Referência circular no arquivo de customização %1: "},
        // The query takes its name from its "Name" key, which this one lacks: the data source
        // cannot find it and restores it again.
        {"[Query9]\nClassName=TQuery\nDataSource=DataSource9\n[DataSource9]\nClassName=TDataSource\nDataSet=Query9\n",
         "Referência circular no arquivo de customização %1: Query9 -> DataSource9 -> Query9"},
    };
    // The form is not rebuilt between cases, so components created by one case stay for the next;
    // each case must still give exactly one error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        sink->messages.clear();
        writeForm(c.file);
        show();
        ASSERT_EQ(errors().size(), 1) << errors().join(u'|').toStdString();
        const QString expected = QString::fromUtf8(c.error).arg(designer->FormFileName());
        // Uses startsWith because a message may carry more text after the part checked.
        EXPECT_TRUE(errors().first().startsWith(expected)) << errors().first().toStdString();
    }
    // An existing panel that names itself as its parent is refused too.
    sink->messages.clear();
    // Without ClassName the section only reaches an existing Panel3, so this refusal comes from
    // the parent check alone.
    writeForm("[Panel3]\nParent=Panel3\n");
    show();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().contains(QStringLiteral("Referência circular")));
}

TEST_F(RestoreTest, AMissingParentNamesTheSectionAndTheParentItLookedFor)
{
    struct Case {
        const char *file;
        const char *where;
    } cases[] = {
        {"[Edit5]\nClassName=TEdit\nParent=Panel9\n", "(arquivo %1, seção Edit5, chave Parent: \"Panel9\" não foi encontrado)"},
        {"[Edit5]\nClassName=TEdit\n", "(arquivo %1, seção Edit5, chave Parent vazia)"},
        {"[Odd]\nClassName=TDBEdit\n", "(arquivo %1, seção Odd)"},
    };
    // The loop does not rebuild the form. Each problem is reported as a class that cannot be
    // found, with the detail at the end: the parent looked for, an empty Parent, or just the
    // section.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        sink->messages.clear();
        writeForm(c.file);
        show();
        ASSERT_EQ(errors().size(), 1) << errors().join(u'|').toStdString();
        EXPECT_TRUE(errors().first().contains(QStringLiteral("Não foi possivel encontrar a classe")));
        EXPECT_TRUE(errors().first().endsWith(QString::fromUtf8(c.where).arg(designer->FormFileName())))
            << errors().first().toStdString();
    }
    // The control itself is restored, without a parent.
    auto *edit = component<TEdit>("Edit5");
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isVisibleTo(form.get()));
}

// Parent chains far deeper than any form nests are refused, whether the file asks for the
// parents before their children (a nesting of restores) or after them (a nesting of controls).
TEST_F(RestoreTest, ChainsDeeperThanAnyFormAreRefusedWithTheFileAndTheSection)
{
    // Each section is about 40 bytes, [P99999], ClassName=TPanel and Parent=P99998 with their
    // newlines, which is what the reserve below counts on.
    constexpr int Chain = 100000;
    // Section Pi, a panel inside P`parent` (the form for -1).
    const auto appendSection = [](QByteArray &file, int i, int parent) {
        file.append("[P").append(QByteArray::number(i)).append("]\nClassName=TPanel\nParent=");
        if (parent < 0)
            file.append("Form1\n");
        else
            file.append("P").append(QByteArray::number(parent)).append("\n");
    };
    for (bool childrenFirst : {true, false}) {
        SCOPED_TRACE(childrenFirst ? "children first" : "parents first");
        SetUp();
        QByteArray file;
        file.reserve(Chain * 40);
        for (int i = 0; i < Chain; ++i)
            appendSection(file, i, childrenFirst ? (i + 1 < Chain ? i + 1 : -1) : i - 1);
        writeForm(file);
        show();
        // Exactly one message, naming the file and the section where the depth limit was met.
        ASSERT_EQ(errors().size(), 1) << errors().join(u'|').left(500).toStdString();
        EXPECT_TRUE(errors().first().startsWith(QStringLiteral("O arquivo de customização %1 ").arg(designer->FormFileName())))
            << errors().first().toStdString();
        EXPECT_TRUE(errors().first().contains(QStringLiteral("níveis (seção P"))) << errors().first().toStdString();
        // Fewer than 200 components means the restore stopped early instead of building the whole
        // chain.
        EXPECT_LT(form->ComponentCount(), 200);
    }
}

TEST_F(RestoreTest, NestingAFewDozenLevelsDeepStillRestores)
{
    constexpr int Levels = 40;
    for (bool childrenFirst : {true, false}) {
        SCOPED_TRACE(childrenFirst ? "children first" : "parents first");
        SetUp();
        QList<QByteArray> sections;
        for (int i = 0; i < Levels; ++i)
            sections.append("[P" + QByteArray::number(i) + "]\nClassName=TPanel\nLeft=1\nTop=1\nWidth=300\nHeight=200\nParent=" +
                            (i == 0 ? QByteArray("Form1") : "P" + QByteArray::number(i - 1)) + "\n");
        if (childrenFirst)
            std::reverse(sections.begin(), sections.end());
        writeForm(sections.join());
        show();
        EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
        QWidget *innermost = component<TPanel>("P39");
        ASSERT_TRUE(innermost);
        int depth = 0;
        // Counts parent hops from P39 up to the form: 40 levels.
        for (QWidget *w = innermost; w != form.get(); w = w->parentWidget())
            ++depth;
        EXPECT_EQ(depth, Levels);
        // P39 is visible only if every panel on the way up was shown.
        EXPECT_TRUE(innermost->isVisible());
    }
}

TEST_F(RestoreTest, GeometryBeyondWhatAScreenShowsIsClampedAndListedInOneMessage)
{
    // The values run past MaxControlExtent in both directions or give negative sizes; Panel2 has
    // no geometry keys at all.
    writeForm("[Panel1]\nClassName=TPanel\nParent=Form1\nLeft=-2147483648\nTop=99999\nWidth=2147483647\nHeight=-5\n"
              "[Edit1]\nClassName=TEdit\nParent=Panel1\nLeft=10\nTop=-9000\nWidth=-1\nHeight=21\n"
              "[Speed1]\nClassName=TKvSpeedButton\nParent=Form1\nLeft=8192\nTop=-8192\nWidth=70000\nHeight=30\n"
              "[Panel2]\nClassName=TPanel\nParent=Form1\n");
    show();
    auto *panel = component<TPanel>("Panel1");
    auto *edit = component<TEdit>("Edit1");
    auto *speed = component<TKvSpeedButton>("Speed1");
    ASSERT_TRUE(panel && edit && speed);
    // Left -2147483648 becomes -MaxControlExtent, Top 99999 and Width 2147483647 become
    // MaxControlExtent, and Height -5 becomes 0.
    EXPECT_EQ(panel->geometry(), QRect(-MaxControlExtent, MaxControlExtent, MaxControlExtent, 0));
    EXPECT_EQ(edit->geometry(), QRect(10, -MaxControlExtent, 0, 21));
    // Left 8192 and Top -8192 sit exactly on the limits and are not listed below; only Width 70000
    // is cut.
    EXPECT_EQ(speed->geometry(), QRect(MaxControlExtent, -MaxControlExtent, MaxControlExtent, 30));
    EXPECT_EQ(component<TPanel>("Panel2")->size(), QSize(100, 100));

    ASSERT_EQ(errors().size(), 1) << errors().join(u'|').toStdString();
    const QStringList lines = errors().first().split(u'\n');
    EXPECT_TRUE(lines.first().contains(designer->FormFileName()));
    // One line per changed value follows the header, grouped by section, with Top listed before
    // Left.
    EXPECT_EQ(lines.mid(1), QStringList({
                                QStringLiteral("seção Panel1, chave Top: 99999 passou a 8192"),
                                QStringLiteral("seção Panel1, chave Left: -2147483648 passou a -8192"),
                                QStringLiteral("seção Panel1, chave Width: 2147483647 passou a 8192"),
                                QStringLiteral("seção Panel1, chave Height: -5 passou a 0"),
                                QStringLiteral("seção Edit1, chave Top: -9000 passou a -8192"),
                                QStringLiteral("seção Edit1, chave Width: -1 passou a 0"),
                                QStringLiteral("seção Speed1, chave Width: 70000 passou a 8192"),
                            }));

    // Many bad values still make one message, which lists the first ones and counts the rest.
    QByteArray many;
    // Fifty sections, each with Width 100000, give fifty changes.
    for (int i = 0; i < 50; ++i)
        many += "[E" + QByteArray::number(i) + "]\nClassName=TEdit\nParent=Form1\nWidth=100000\n";
    sink->messages.clear();
    writeForm(many);
    show();
    ASSERT_EQ(errors().size(), 1);
    // The header, 20 listed changes and the tail line make 22 lines, so 21 newlines; the tail
    // counts the other 50 - 20 = 30.
    EXPECT_EQ(errors().first().count(u'\n'), 21);
    EXPECT_TRUE(errors().first().endsWith(QStringLiteral("... e mais 30")));
}

TEST_F(RestoreTest, AFileThatCannotBeReadIsReportedOnceAndTheFormStillOpens)
{
    int ownShows = 0;
    TForm plain;
    plain.setObjectName(QStringLiteral("Form1"));
    plain.OnShow = [&](QObject *) { ++ownShows; };
    auto *paths = AddFamilyPathManager(plain);
    auto *d = plain.create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
    d->SetKvPathManager(paths);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // Clears whatever the previous pass left at the path, whether a file or a directory.
        QFile::remove(d->FormFileName());
        QDir().rmdir(d->FormFileName());
        if (kind == 0)
            writeBytes(d->FormFileName(), QByteArray("[Panel1]\nClassName=TPanel\0\x01\x02\xff", 27));
        else
            QDir().mkpath(d->FormFileName());
        sink->messages.clear();
        ownShows = 0;
        plain.hide();
        plain.show();
        // Each kind gives one error, the form's own show handler still runs once, and nothing from
        // the file is created.
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors().first().contains(QStringLiteral("Não foi possível ler o arquivo de customização")));
        EXPECT_EQ(ownShows, 1);
        EXPECT_EQ(plain.FindComponent(QStringLiteral("Panel1")), nullptr);
    }
}

TEST_F(RestoreTest, CheckBoxFontKeysOnlyAddAndSkipDefaults)
{
    auto *box = form->create<TKvDBCheckBox>(QStringLiteral("Box"));
    const QColor before = box->palette().color(QPalette::WindowText);
    // Box already exists; FontColor=0 and FontSize=0 are expected to be treated as defaults and
    // skipped.
    writeForm("[Box]\nClassName=TKvDBCheckBox\nParent=Form1\nFontColor=0\nFontNegritoItalico=1\nFontSize=0\n"
              "[Red]\nClassName=TKvDBCheckBox\nParent=Form1\nCaption=Vermelho\nFontColor=255\nFontNegrito=1\n");
    show();
    EXPECT_EQ(box->text(), QStringLiteral("Box"));
    EXPECT_EQ(box->palette().color(QPalette::WindowText), before);
    // FontNegritoItalico=1 is expected to give strike-out and leave bold off.
    EXPECT_TRUE(box->font().strikeOut());
    EXPECT_FALSE(box->font().bold());
    auto *red = component<TKvDBCheckBox>("Red");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->text(), QStringLiteral("Vermelho"));
    // FontColor=255 lands in the red channel.
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(red->font().bold());
}

TEST(SectionNamesTest, NamesThatDoNotFitTheBufferAreNotSeen)
{
    QTemporaryDir dir;
    QByteArray text;
    // 100 names of 199 characters take 20000 characters with their NULs: 81 fit.
    for (int i = 0; i < 100; ++i)
        text += '[' + QByteArray::number(i).rightJustified(3, '0') + QByteArray(196, 'x') + "]\nA=1\n";
    writeBytes(dir.filePath(QStringLiteral("f.form")), text);
    const IniFile file(dir.filePath(QStringLiteral("f.form")));
    const QStringList names = TKvFormDesigner::SectionNames(file);
    ASSERT_EQ(names.size(), 81);
    // The names kept are the first ones in file order, 000 to 080; the rest are cut off.
    EXPECT_TRUE(names.first().startsWith(QStringLiteral("000")));
    EXPECT_TRUE(names.last().startsWith(QStringLiteral("080")));
}

} // namespace

namespace {

TEST_F(RestoreTest, LibraryActionsTakeTheirKeysAndReportWhatTheyCannotUse)
{
    auto *button = form->create<TBitBtn>(QStringLiteral("Botao"));
    // Parametros keys are read in index order. EventoAtivacao=17 is a value the restore cannot
    // use, and KvPathManager=Nenhum resolves to nothing.
    writeForm("[Acao1]\nClassName=TKvCallDll\nParametros0=Edit1\nParametros1=Form1.Edit2\nCallFunction=Calcula\n"
              "DllName=Rotinas.dll\nEventoAtivacao=17\nKvPathManager=Nenhum\nComponenteAcao=Botao\n"
              "AbortIfFalse=1\n"
              "[Acao2]\nClassName=TKvCallDll\nEventoAtivacao=3\nKvPathManager=Dir\n");
    show();
    auto *first = qobject_cast<TKvCallDll *>(form->FindComponent(QStringLiteral("Acao1")));
    auto *second = qobject_cast<TKvCallDll *>(form->FindComponent(QStringLiteral("Acao2")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Parametros(), QStringList({QStringLiteral("Edit1"), QStringLiteral("Form1.Edit2")}));
    EXPECT_EQ(first->CallFunction(), QStringLiteral("Calcula"));
    EXPECT_EQ(first->DllName(), QStringLiteral("Rotinas.dll"));
    // The unusable event leaves EaNone and is reported; EventoAtivacao=3 in Acao2 gives EaOnClick.
    EXPECT_EQ(first->EventoAtivacao(), TKvCallDll::EaNone);
    EXPECT_EQ(first->KvPathManager(), nullptr);
    EXPECT_EQ(first->ComponenteAcao(), button);
    EXPECT_TRUE(first->AbortarIfFalse());
    EXPECT_EQ(second->EventoAtivacao(), TKvCallDll::EaOnClick);
    // Dir resolves to the form's own path manager.
    EXPECT_EQ(second->KvPathManager(), pathManager);
    // Two errors in this order: the activation event first, then the path manager message.
    ASSERT_EQ(errors().size(), 2) << errors().join(u'|').toStdString();
    EXPECT_TRUE(errors()[0].contains(
        QStringLiteral("Não é possivel definir o evento de ativacao em RestoreKvCallDll no componente KvFormDesigner1")));
    EXPECT_TRUE(errors()[1].contains(QStringLiteral("Não implementada funcao SetKvPathManagerOnLoad")));

}

} // namespace

namespace {

TEST_F(RestoreTest, AGridGetsItsColumnsAndTheSizeColumnsBackWhereTheMarkerWas)
{
    auto *grid = form->create<TKvDBGrid>(QStringLiteral("Grade1"));
    // Three columns exist before the size file is applied.
    for (const char *field : {"Codigo", "T1", "Nome"})
        grid->Columns().Add()->setFieldName(QLatin1String(field));
    const QString sizes = dir.filePath(QStringLiteral("Grade.ini"));
    writeBytes(sizes, "[Grade]\nT1=P\nT3=NULL\n");
    QStringList values;
    // ReFormatGrid applies the Grade section of the size file. The column it marks gets ImeName
    // GRADE, the marker where the restore later puts the size columns back.
    grid->ReFormatGrid(sizes, QStringLiteral("Grade"), false, values);
    ASSERT_EQ(grid->Columns()[1]->ImeName(), QStringLiteral("GRADE"));

    // Column 2 has an empty PickList_2 and ButtonStyle 7, and column 1 gets 30 pick-list lines
    // from the loop below.
    QByteArray file = "[Grade1]\nClassName=TKvDBGrid\nParent=Form1\nColum_0_FieldName=Codigo\nColum_0_Widht=60\n"
                      "Colum_0_ButtonStyle=1\nColum_1_FieldName=Nome\nColum_1_TitleCaption=Descrição\n"
                      "Colum_1_ReadOnly=1\nColum_2_FieldName=Desc\nColum_2_ButtonStyle=7\n"
                      "Colum_2_PickList_0=a\nColum_2_PickList_1=b\nColum_2_PickList_2=\nColum_2_PickList_3=d\n";
    for (int j = 0; j < 30; ++j)
        file += "Colum_1_PickList_" + QByteArray::number(j) + "=linha" + QByteArray::number(j) + "\n";
    writeForm(file);
    show();
    ASSERT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();

    QStringList names;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        names.append(grid->Columns()[i]->FieldName());
    QStringList expected{QStringLiteral("Codigo"), QStringLiteral("Nome")};
    // Expected order: the file's Codigo and Nome, then T0 to T22 without T3 from the size columns,
    // then the file's Desc.
    for (int k = 0; k < 23; ++k)
        if (k != 3) // the repeated ReFormatGrid takes T3 away again
            expected.append(QStringLiteral("T") + QString::number(k));
    expected.append(QStringLiteral("Desc"));
    EXPECT_EQ(names, expected);
    const TDBGridColumns &columns = grid->Columns();
    EXPECT_EQ(columns[0]->Width(), 60);
    EXPECT_EQ(columns[0]->ButtonStyle(), TColumn::cbsEllipsis);
    EXPECT_EQ(columns[1]->Title()->Caption(), QStringLiteral("Descrição"));
    EXPECT_TRUE(columns[1]->ReadOnly());
    // Keys the file does not give leave the column at width 100 and an 8-point font.
    EXPECT_EQ(columns[1]->Width(), 100);
    EXPECT_EQ(columns[1]->Font().pointSize(), 8);
    // Only 21 of the 30 pick-list lines are read.
    EXPECT_EQ(columns[1]->PickList().size(), 21);
    // columns[2] is T0 with width 40; columns[3] is T1, titled P by the size file's T1=P.
    EXPECT_EQ(columns[2]->Width(), 40);
    EXPECT_EQ(columns[3]->Title()->Caption(), QStringLiteral("P"));
    // Desc's pick list stops at the empty third entry, so d is never read, and ButtonStyle 7 falls
    // back to cbsAuto.
    EXPECT_EQ(columns[names.size() - 1]->PickList(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(columns[names.size() - 1]->ButtonStyle(), TColumn::cbsAuto);
}

TEST_F(RestoreTest, TheMerchandiseGridIsRestoredAsAGrid)
{
    auto *grid = form->create<TKvGridProcMerc>(QStringLiteral("GridItens"));
    grid->Columns().Add()->setFieldName(QStringLiteral("Antiga"));
    writeForm("[GridItens]\nClassName=TKvGridProcMerc\nParent=Form1\nColum_0_FieldName=RefA\nColum_0_Widht=84\n"
              "Colum_1_FieldName=Descricao\nColum_1_TitleCaption=Descrição\n");
    show();
    ASSERT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
    // The grid's own column Antiga is replaced rather than kept, leaving just the file's two
    // columns.
    ASSERT_EQ(grid->Columns().Count(), 2);
    EXPECT_EQ(grid->Columns()[0]->FieldName(), QStringLiteral("RefA"));
    EXPECT_EQ(grid->Columns()[0]->Width(), 84);
    EXPECT_EQ(grid->Columns()[1]->Title()->Caption(), QStringLiteral("Descrição"));
}

TEST_F(RestoreTest, LookupDataAppendsTheMappingsOfTheFileToItsOwn)
{
    auto *destination = form->create<TDataSet>(QStringLiteral("Destino"));
    auto *aux = form->create<TQuery>(QStringLiteral("Aux"));
    auto *lookup = form->create<TKvLookupData>(QStringLiteral("KvLookupData1"));
    lookup->setDataSetDestino(destination);
    for (const char *name : {"Grupo", "Cor"}) {
        TKvLookupDataItem *item = lookup->LookupDataEditor()->Add();
        item->setCampoDestino(QLatin1String(name));
    }
    writeForm("[KvLookupData1]\nClassName=TKvLookupData\nDataSetDestino=Destino\nAuxQuery=Aux\n"
              "CampoDestino_0=Grupo\nCampoResultadoOrigem_0=Nome\nCampoChaveOrigem_0=Codigo\n"
              "CampoBuscaDestino_0=CodGrupo\nTabelaOrigem_0=Grupos\nPrefixoDestino_0=<\nSufixoDestino_0=>\n"
              "CampoDestino_1=Cor\n");
    show();
    ASSERT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
    EXPECT_EQ(lookup->AuxQuery(), aux);
    // Two items made above plus two from the file: the file's items are appended at indexes 2 and
    // 3.
    ASSERT_EQ(lookup->LookupDataEditor()->Count(), 4);
    const TKvLookupDataItem *read = lookup->LookupDataEditor()->Items(2);
    EXPECT_EQ(read->CampoDestino(), QStringLiteral("Grupo"));
    EXPECT_EQ(read->CampoResultadoOrigem(), QStringLiteral("Nome"));
    EXPECT_EQ(read->CampoChaveOrigem(), QStringLiteral("Codigo"));
    EXPECT_EQ(read->CampoBuscaDestino(), QStringLiteral("CodGrupo"));
    EXPECT_EQ(read->TabelaOrigem(), QStringLiteral("Grupos"));
    EXPECT_EQ(read->PrefixoDestino(), QStringLiteral("<"));
    EXPECT_EQ(read->SufixoDestino(), QStringLiteral(">"));
    EXPECT_EQ(lookup->LookupDataEditor()->Items(3)->CampoDestino(), QStringLiteral("Cor"));
}

} // namespace
TEST_F(RestoreTest, LookupCombosTakeTheirListKeysAndTheFamilysComboFallsBackToTheListKeys)
{
    auto *groups = form->create<TDataSource>(QStringLiteral("DsGrupos"));
    auto *merc = form->create<TDataSource>(QStringLiteral("DsMerc"));
    // The plain combo's DisplayAllFiles key is expected to set DisplayAllFields, and ListStyle=2
    // to give lsDelimited.
    writeForm("[CbPlain]\nClassName=TRxDBLookupCombo\nParent=Form1\nDataSource=DsMerc\nDataField=codgrupo\n"
              "LookupSource=DsGrupos\nLookupField=codgrupo\nLookupDisplay=nome\nDisplayAllFiles=1\nListStyle=2\n"
              "Width=150\n"
              "[CbKv]\nClassName=TKvDbLookupCombo\nParent=Form1\nDataSource=DsMerc\nDataField=codgrupo\n"
              "ListSource=DsGrupos\nKeyField=codgrupo\nListField=nome\nLookupDisplay=nome;codgrupo\n");
    show();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    auto *plain = component<TRxDBLookupCombo>("CbPlain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->DataSource(), merc);
    EXPECT_EQ(plain->DataField(), QStringLiteral("codgrupo"));
    EXPECT_EQ(plain->LookupSource(), groups);
    EXPECT_EQ(plain->LookupField(), QStringLiteral("codgrupo"));
    EXPECT_EQ(plain->LookupDisplay(), QStringLiteral("nome"));
    EXPECT_TRUE(plain->DisplayAllFields());
    EXPECT_EQ(plain->ListStyle(), TRxDBLookupCombo::lsDelimited);
    EXPECT_EQ(plain->width(), 150);
    auto *kv = component<TKvDbLookupCombo>("CbKv");
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(kv->DataSource(), merc);
    // "ListSource" and "KeyField" stand in for the missing lookup keys; a lookup key wins.
    EXPECT_EQ(kv->LookupSource(), groups);
    EXPECT_EQ(kv->LookupField(), QStringLiteral("codgrupo"));
    EXPECT_EQ(kv->LookupDisplay(), QStringLiteral("nome;codgrupo"));
    EXPECT_EQ(kv->parentWidget(), form.get());
}
