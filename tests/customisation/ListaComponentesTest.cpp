/*
 * Tests the dialog that picks which components of a designed form go into the designer's
 * customisation file, and how ending a design session asks about unsaved changes. The fixture
 * builds a form with a path manager and a designer, starts a session and keeps the tool window
 * from the global frmFerramentasForm. Each test writes the file, opens the list dialog or ends the
 * session, clicks Salvar or Cancelar, then checks the file's sections, the recorded messages and
 * whether the designer counts as modified. Modal dialogs are driven from a zero-delay timer inside
 * their own event loop.
 */
#include "customisation/FerramentasForm.h"
#include "customisation/KvFormDesigner.h"
#include "customisation/ListaComponentes.h"
#include "data/KvDbGrid.h"
#include "platform/core/Controls.h"
#include "platform/core/IniFile.h"
#include "platform/db/DataSet.h"
#include "support/CompanyChain.h"
#include "support/FamilyPathManager.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

namespace {

// A form in a design session whose designer has a path manager: unnamed components stand
// before the named ones, and a button has no row of keys.
class ListaComponentesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("Form1"));
        form->resize(420, 300);
        form->create<TEdit>(QString());
        form->create<TLabel>(QString());
        // By elimination against the first test's listing, this is the component listed as Dir. It
        // is made after the two unnamed controls and before Panel1.
        pathManager = AddFamilyPathManager(*form);
        panel = form->create<TPanel>(QStringLiteral("Panel1"));
        setBounds(panel, 8, 8, 185, 41);
        edit = form->create<TEdit>(QStringLiteral("Edit1"), panel);
        setBounds(edit, 16, 10, 121, 21);
        form->create<TBitBtn>(QStringLiteral("Botao1"));
        designer = form->create<TKvFormDesigner>(QStringLiteral("KvFormDesigner1"));
        // fileName is read only after the path manager is set, so it is the name the designer
        // reports with that manager.
        designer->SetKvPathManager(pathManager);
        fileName = designer->FormFileName();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The designer must be active before OpenDesignTools; the tool window it opens is then
        // read from the global frmFerramentasForm.
        designer->setActive(true);
        designer->OpenDesignTools();
        tools = frmFerramentasForm;
        ASSERT_TRUE(tools);
        // Cleared so that each test sees only the messages its own steps produce.
        sink->messages.clear();
    }

    void TearDown() override
    {
        // The dialog goes first, then the tool window that is its parent. A QPointer already
        // emptied by a close gives null, and deleting null does nothing.
        delete fListaComponentes.data();
        delete tools.data();
    }

    // A list dialog as the tool window makes it, not shown.
    TfListaComponentes *listDialog()
    {
        // Parented to the tool window and stored in the global fListaComponentes, the same pointer
        // the tool window's own Save path fills.
        auto *dialog = new TfListaComponentes(tools);
        fListaComponentes = dialog;
        dialog->LoadComponentList(designer);
        return dialog;
    }

    QStringList listed(const TfListaComponentes *dialog) const
    {
        // Item texts in list order, so tests can compare the dialog's ordering as well as its
        // contents.
        QStringList names;
        for (int i = 0; i < dialog->ListaComponentes->count(); ++i)
            names.append(dialog->ListaComponentes->item(i)->text());
        return names;
    }

    QStringList sections() const { return IniFile(fileName).sections(); }

    QStringList texts() const
    {
        QStringList all;
        for (const RecordingSink::Message &m : sink->messages)
            all.append(m.text);
        return all;
    }

    // Runs `action`, which opens a modal dialog, with `inside` run in that dialog's loop.
    static void whileModal(const std::function<void()> &action, const std::function<void()> &inside)
    {
        // The timer is queued before action runs, so it can only fire inside the modal loop that
        // action enters. If no loop is entered, ran stays false and the expectation fails.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            inside();
        });
        action();
        EXPECT_TRUE(ran);
    }

    // A change of the session, as the inspector records one.
    void change()
    {
        // The text is set first and then recorded with its old value, empty, so undo has something
        // to restore and the designer counts as modified.
        edit->setText(QStringLiteral("novo"));
        designer->RecordPropertyChange(edit, "Text", QString(), QStringLiteral("novo"));
    }

    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    // Members are destroyed in reverse order, so the form goes before the sink and the windows
    // directory.
    std::unique_ptr<TForm> form;
    TKvPathManager *pathManager = nullptr;
    TPanel *panel = nullptr;
    TEdit *edit = nullptr;
    TKvFormDesigner *designer = nullptr;
    QPointer<TfrmFerramentasForm> tools;
    QString fileName;
};

TEST_F(ListaComponentesTest, TheListTicksExactlyTheComponentsTheFileHolds)
{
    // Stale names no component and is neither listed nor ticked. The lower-case dir section still
    // ticks Dir, and the unnamed edit and label never appear.
    writeBytes(fileName, "[Edit1]\nClassName=TEdit\n[Stale]\nClassName=TPanel\n[dir]\nA=1\n");
    TfListaComponentes *dialog = listDialog();
    EXPECT_EQ(dialog->SaveFileName(), fileName);
    EXPECT_EQ(listed(dialog), QStringList({QStringLiteral("Dir"), QStringLiteral("Panel1"), QStringLiteral("Edit1"),
                                           QStringLiteral("Botao1"), QStringLiteral("KvFormDesigner1")}));
    EXPECT_EQ(dialog->TickedNames(), QStringList({QStringLiteral("Dir"), QStringLiteral("Edit1")}));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(ListaComponentesTest, SalvarWritesTheTickedComponentsAndDropsTheRest)
{
    struct Case {
        const char *name;
        QStringList ticked;
        QStringList sections;
        QStringList messages;
    } cases[] = {
        {"unticking all leaves an empty file", {}, {}, {}},
        {"a class with no row is refused, the rest written",
         {QStringLiteral("Botao1"), QStringLiteral("Edit1")},
         {QStringLiteral("Edit1")},
         {QStringLiteral(" Não foi possível salvar o objeto Botao1")}},
        {"stale sections are dropped, ownership order kept",
         {QStringLiteral("Edit1"), QStringLiteral("Panel1")},
         {QStringLiteral("Panel1"), QStringLiteral("Edit1")},
         {}},
    };
    // Each case starts from the same file and a fresh change, so every save has something unsaved
    // to write.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(fileName, "[Stale]\nClassName=TPanel\n[Edit1]\nClassName=TEdit\n");
        sink->messages.clear();
        change();
        QPointer<TfListaComponentes> dialog = listDialog();
        dialog->show();
        for (const QString &name : listed(dialog))
            dialog->setTicked(name, c.ticked.contains(name));
        QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
        // Processing deferred deletes is what lets the QPointer show that Salvar freed the dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog); // closed and freed
        // In the third case Edit1 was ticked before Panel1, yet Panel1 is written first because it
        // owns Edit1.
        EXPECT_EQ(sections(), c.sections);
        if (c.sections.isEmpty())
            EXPECT_TRUE(readBytes(fileName).trimmed().isEmpty()) << readBytes(fileName).toStdString();
        EXPECT_EQ(texts(), c.messages);
        // A save that went through marks the session saved, even when the file ends up empty.
        EXPECT_FALSE(designer->IsModified());
    }
    // The writer took the values as the session left them.
    const IniFile written(fileName);
    // The last case left Edit1 in the file. Its Text comes from change(), and its Parent is the
    // panel it sits in.
    EXPECT_EQ(written.readString(QStringLiteral("Edit1"), QStringLiteral("Text")), QStringLiteral("novo"));
    EXPECT_EQ(written.readString(QStringLiteral("Edit1"), QStringLiteral("Parent")), QStringLiteral("Panel1"));
}

TEST_F(ListaComponentesTest, CancelarLeavesTheFileAsItWas)
{
    const QByteArray before = "[Stale]\nClassName=TPanel\n";
    writeBytes(fileName, before);
    QPointer<TfListaComponentes> dialog = listDialog();
    dialog->show();
    dialog->setTicked(QStringLiteral("Panel1"), true);
    QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    // Compared byte for byte: ticking Panel1 and then cancelling must not rewrite the file at all.
    EXPECT_EQ(readBytes(fileName), before);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(ListaComponentesTest, AGridWithoutADataSourceStopsTheSaveAndTheDialogStaysOpen)
{
    form->create<TKvDBGrid>(QStringLiteral("Grade1"));
    change();
    QPointer<TfListaComponentes> dialog = listDialog();
    dialog->show();
    dialog->setTicked(QStringLiteral("Grade1"), true);
    dialog->setTicked(QStringLiteral("Panel1"), true);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The failed save leaves the dialog alive and shown, and the session is still modified.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(texts(), QStringList{QStringLiteral(" Não foi definido o datasource do Grade1")});
    EXPECT_TRUE(designer->IsModified());

    // Unticked, the grid is left out and the save goes through.
    sink->messages.clear();
    dialog->setTicked(QStringLiteral("Grade1"), false);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(sections(), QStringList{QStringLiteral("Panel1")});
}

TEST_F(ListaComponentesTest, SaveOnTheToolWindowOpensTheDialogMaximisedAndModal)
{
    writeBytes(fileName, "[Panel1]\nClassName=TPanel\n");
    // Save on the tool window opens the dialog modally, so its checks run inside the dialog's
    // loop.
    whileModal([&] { QTest::mouseClick(tools->sbtSave, Qt::LeftButton); },
               [&] {
                   TfListaComponentes *dialog = fListaComponentes;
                   ASSERT_TRUE(dialog);
                   EXPECT_TRUE(dialog->isModal());
                   EXPECT_TRUE(dialog->isVisible());
                   EXPECT_TRUE(dialog->windowState() & Qt::WindowMaximized);
                   EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Lista de Componentes a Salvar"));
                   EXPECT_EQ(dialog->parentWidget(), tools.data());
                   EXPECT_EQ(dialog->TickedNames(), QStringList{QStringLiteral("Panel1")});
                   // The look: caption, the list box down the left, the buttons beside it.
                   EXPECT_EQ(dialog->GroupBox1->title(), QStringLiteral("Componentes Disponiveis"));
                   EXPECT_EQ(dialog->GroupBox1->geometry().topLeft(), QPoint(0, 0));
                   // A list box 257 wide at the origin; each button is 145 by 49, stands right of
                   // it, and has room for its text and icon.
                   EXPECT_EQ(dialog->GroupBox1->width(), 257);
                   EXPECT_EQ(dialog->GroupBox1->height(), dialog->height());
                   for (QToolButton *b : {dialog->SpeedButton1, dialog->SpeedButton2}) {
                       EXPECT_EQ(b->size(), QSize(145, 49));
                       EXPECT_GE(b->x(), 257);
                       EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + b->iconSize().width(), 145);
                   }
                   EXPECT_EQ(dialog->SpeedButton1->text(), QStringLiteral("Salvar"));
                   EXPECT_EQ(dialog->SpeedButton2->text(), QStringLiteral("Cancelar"));
                   EXPECT_GE(dialog->SpeedButton2->y(), dialog->SpeedButton1->geometry().bottom());
                   // Cancelar ends the modal loop, so whileModal returns and the file is left
                   // unchanged.
                   dialog->SpeedButton2->click();
               });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fListaComponentes);
    EXPECT_EQ(readBytes(fileName), QByteArray("[Panel1]\nClassName=TPanel\n"));
}

// The save point follows the undo history: undoing back to it is unmodified, a new step after
// undoing past it can never lead back.
TEST_F(ListaComponentesTest, TheSessionIsModifiedWhenItsUndoHistoryLeftTheSavePoint)
{
    EXPECT_FALSE(designer->IsModified());
    change();
    EXPECT_TRUE(designer->IsModified());
    designer->Undo();
    EXPECT_FALSE(designer->IsModified());
    designer->Redo();
    designer->MarkSaved();
    EXPECT_FALSE(designer->IsModified());
    // MarkSaved put the save point after the change, so undoing back to the start is now modified.
    designer->Undo();
    EXPECT_TRUE(designer->IsModified());
    designer->Redo();
    EXPECT_FALSE(designer->IsModified());
    designer->Undo();
    // A new step after the undo drops the redo branch that held the save point. Undoing it returns
    // to the start, which is still modified.
    change();
    EXPECT_TRUE(designer->IsModified());
    designer->Undo();
    EXPECT_TRUE(designer->IsModified());
    // A new session starts from what the form is.
    designer->setActive(false);
    designer->setActive(true);
    // Reactivating takes the form as it now stands for the new save point.
    EXPECT_FALSE(designer->IsModified());
}

TEST_F(ListaComponentesTest, ClosingASessionWithChangesNeverSavedAsksFirst)
{
    writeBytes(fileName, "[Stale]\nA=1\n");
    // Nothing changed: the session ends without a question.
    tools->close();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_FALSE(designer->Active());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    struct Case {
        const char *name;
        Answer answer;
        bool saveInDialog; // for Yes: "Salvar" in the list dialog, else "Cancelar"
        bool sessionEnds;
        QStringList sections;
    } cases[] = {
        {"cancel keeps the session", Answer::Cancel, false, false, {QStringLiteral("Stale")}},
        {"no ends it without saving", Answer::No, false, true, {QStringLiteral("Stale")}},
        {"yes, then cancelling the list, keeps the session", Answer::Yes, false, false, {QStringLiteral("Stale")}},
        {"yes saves through the list dialog", Answer::Yes, true, true, {QStringLiteral("Edit1")}},
    };
    // The session ends with the tool window, or with the designed form closed under it.
    for (const bool closeTheForm : {false, true}) {
        // Reset for each way of ending, because a Yes case with Salvar rewrote it.
        writeBytes(fileName, "[Stale]\nA=1\n");
        const auto endSession = [&] {
            if (closeTheForm)
                form->close();
            else
                tools->close();
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (closeTheForm ? ", closing the form" : ", closing the tool window"));
            // A case that ended the session leaves tools empty, so a new session is started first.
            if (!tools) {
                form->show();
                designer->setActive(true);
                designer->OpenDesignTools();
                tools = frmFerramentasForm;
            }
            change();
            sink->messages.clear();
            sink->choices = {c.answer};
            // Yes opens the list dialog modally. Salvar in it ends the session; Cancelar keeps it.
            if (c.answer == Answer::Yes)
                whileModal([&] { endSession(); },
                           [&] {
                               ASSERT_TRUE(fListaComponentes);
                               for (const QString &name : listed(fListaComponentes))
                                   fListaComponentes->setTicked(name, name == QStringLiteral("Edit1"));
                               (c.saveInDialog ? fListaComponentes->SpeedButton1 : fListaComponentes->SpeedButton2)->click();
                           });
            else
                endSession();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Each case asks exactly one confirmation, whichever answer it gives and whichever
            // window is closed.
            ASSERT_EQ(sink->messages.size(), 1);
            EXPECT_EQ(sink->messages.first().kind, MessageKind::Confirmation);
            EXPECT_EQ(designer->Active(), !c.sessionEnds);
            EXPECT_EQ(bool(tools), !c.sessionEnds);
            EXPECT_EQ(tools && tools->isVisible(), !c.sessionEnds);
            EXPECT_EQ(sections(), c.sections);
            // The form is hidden only when closing it was what ended the session.
            EXPECT_EQ(form->isVisible(), !(closeTheForm && c.sessionEnds));
        }
    }
    // The form's own close query has the last word: a form that stays open keeps its session.
    form->show();
    designer->setActive(true);
    designer->OpenDesignTools();
    tools = frmFerramentasForm;
    change();
    // The form refuses to close, so even after No the form stays visible and the session active.
    form->OnCloseQuery = [](QObject *, bool &canClose) { canClose = false; };
    sink->messages.clear();
    sink->choices = {Answer::No};
    form->close();
    // Cleared at once so the handler cannot stop the later closes.
    form->OnCloseQuery = nullptr;
    EXPECT_EQ(sink->messages.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(designer->Active());
    ASSERT_TRUE(tools);
    // Marked saved so that closing the tool window now asks nothing.
    designer->MarkSaved();
    tools->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // After the save the session closes without asking again.
    form->show();
    designer->setActive(true);
    designer->OpenDesignTools();
    tools = frmFerramentasForm;
    sink->messages.clear();
    // A fresh session with no change closes without any message.
    tools->close();
    EXPECT_TRUE(texts().isEmpty());
}

} // namespace
