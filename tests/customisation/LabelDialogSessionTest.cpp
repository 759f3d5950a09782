#include "customisation/FDCmpPal.h"
#include "customisation/FerramentasForm.h"
#include "data/KvDbEdit.h"
#include "host/Conf.h"
#include "host/Main.h"
#include "platform/core/Controls.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"
#include "platform/designer/PropertyStreaming.h"
#include "shared/KvEntryControls.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Shift+F6 on the shown label dialog, as the operator presses it: the session's tool window.
QPointer<TfrmFerramentasForm> startSession(TMainBarcode &dialog)
{
    QWidget *focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QTest::keyClick(focus, Qt::Key_F6, Qt::ShiftModifier);
    if (!QTest::qWaitFor([&] { return dialog.KvFormDesigner1->Active(); }))
        return nullptr;
    QPointer<TfrmFerramentasForm> tools = frmFerramentasForm;
    if (tools)
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tools));
    return tools;
}

// Chooses a class on the palette and clicks the dialog at `at`: the component placed there.
QObject *place(TMainBarcode &dialog, TfrmFerramentasForm *tools, const QString &className, QPoint at)
{
    TPaletteButton *chosen = nullptr;
    for (TPaletteButton *b : tools->Page->findChildren<TPaletteButton *>())
        if (b->ComponentClass() == className)
            chosen = b;
    if (!chosen)
        return nullptr;
    const QList<QObject *> before = dialog.Components();
    QTest::mouseClick(chosen, Qt::LeftButton);
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, at);
    for (QObject *c : dialog.Components())
        if (!before.contains(c))
            return c;
    return nullptr;
}

// The dialog's own controls (those its code holds), from its list of components.
QList<QWidget *> ownControls(const TMainBarcode &dialog)
{
    QList<QWidget *> controls;
    for (QObject *c : dialog.Components())
        if (c->isWidgetType() && dialog.IsOwnComponent(c))
            controls.append(static_cast<QWidget *>(c));
    return controls;
}

// What an operator does in a session on the label dialog: Shift+F6, a label placed from the
// palette, moved, copied and pasted, two controls aligned, and the alignment undone.
TEST(LabelDialogSessionTest, AnOperatorPlacesCopiesAlignsAndUndoes)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    designer->setSnapToGrid(false);

    auto *placed = qobject_cast<TLabel *>(place(dialog, tools, QStringLiteral("TLabel"), QPoint(200, 528)));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->objectName(), QStringLiteral("Label1"));
    // A new control with a caption shows its name, as in every form designer.
    EXPECT_EQ(placed->text(), QStringLiteral("Label1"));
    placed->setText(QStringLiteral("Novo rótulo"));
    placed->adjustSize();
    EXPECT_EQ(placed->pos(), QPoint(200, 528));

    // Moved with the keyboard, then copied and pasted with it.
    QTest::keyClick(placed, Qt::Key_Right);
    EXPECT_EQ(placed->pos(), QPoint(201, 528));
    QTest::keyClick(placed, Qt::Key_Insert, Qt::ControlModifier);
    QTest::keyClick(placed, Qt::Key_Insert, Qt::ShiftModifier);
    auto *copy = qobject_cast<TLabel *>(dialog.FindComponent(QStringLiteral("Label2")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Novo rótulo"));

    // The two labels aligned on their left sides, then the alignment undone.
    const QPoint copyAt = copy->pos();
    designer->SelectComponent(placed);
    designer->ToggleSelection(copy);
    designer->AlignSelection(TRFDesigner::THorzAlign::Lefts, TRFDesigner::TVertAlign::None);
    EXPECT_EQ(copy->x(), placed->x());
    QTest::keyClick(copy, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(copy->pos(), copyAt);

    QDir().mkpath(QStringLiteral("/tmp/tools-shots"));
    dialog.grab().save(QStringLiteral("/tmp/tools-shots/label-dialog-session.png"));
    tools->grab().save(QStringLiteral("/tmp/tools-shots/label-dialog-strip.png"));

    // The changes were never saved: closing asks, and No lets them go.
    sink->choices = {Answer::No};
    tools->close();
    EXPECT_FALSE(designer->Active());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tools);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages.first().kind, MessageKind::Confirmation);
}

// Deleting every control of the dialog, as the operator does with Select All and Delete, hides
// the dialog's own controls (its code holds them) and frees only what the session made. Undo
// shows the very same objects again. Once the session is over, every button and check box of
// the dialog still works.
TEST(LabelDialogSessionTest, DeletingEveryControlKeepsTheDialogsOwnAndTheDialogWorking)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    const QList<QWidget *> own = ownControls(dialog);
    ASSERT_TRUE(own.contains(dialog.EColunas) && own.contains(dialog.ChTravMed) && own.contains(dialog.EAdicionais));

    // A panel placed in the session, holding one of the dialog's own edits.
    QPointer<QObject> panel = place(dialog, tools, QStringLiteral("TPanel"), QPoint(16, 448));
    ASSERT_TRUE(qobject_cast<TPanel *>(panel));
    EXPECT_EQ(static_cast<TPanel *>(panel.data())->Caption(), QStringLiteral("Panel1"));
    const QRect columnsAt = dialog.EColunas->geometry();
    dialog.EColunas->setParent(static_cast<QWidget *>(panel.data()));
    dialog.EColunas->move(4, 4);
    dialog.EColunas->show();

    designer->SelectAll();
    QTest::keyClick(&dialog, Qt::Key_Delete);
    EXPECT_FALSE(panel);
    for (QWidget *c : own) {
        EXPECT_EQ(dialog.FindComponent(c->objectName()), c);
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    }
    EXPECT_EQ(dialog.EColunas->parentWidget(), &dialog);
    // The non-visual components of the dialog stay, and the operator is told why.
    for (QObject *c : {static_cast<QObject *>(dialog.Dir), static_cast<QObject *>(dialog.Conf)})
        EXPECT_EQ(dialog.FindComponent(c->objectName()), c);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages.first().kind, MessageKind::Information);
    EXPECT_TRUE(sink->messages.first().text.contains(QStringLiteral("Dir"))) << sink->messages.first().text.toStdString();

    designer->Undo();
    auto *panelBack = qobject_cast<TPanel *>(dialog.FindComponent(QStringLiteral("Panel1")));
    ASSERT_TRUE(panelBack);
    EXPECT_EQ(dialog.EColunas->parentWidget(), panelBack);
    EXPECT_EQ(dialog.EColunas->pos(), QPoint(4, 4));
    for (QWidget *c : own)
        EXPECT_FALSE(c->isHidden()) << c->objectName().toStdString();
    // Back as it stood, then deleted again.
    dialog.EColunas->setParent(&dialog);
    dialog.EColunas->setGeometry(columnsAt);
    dialog.EColunas->show();
    designer->Redo();
    EXPECT_FALSE(dialog.FindComponent(QStringLiteral("Panel1")));
    for (QWidget *c : own)
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();

    // The session ends; every button and check box of the dialog is used, its handlers run.
    tools->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(designer->Active());
    sink->messages.clear();
    ASSERT_TRUE(Confs);
    Confs->CbTipoImpressora->setText(QStringLiteral("Zebra")); // prints nothing
    const bool measuresOpen = dialog.EColunas->isEnabled();
    dialog.ChTravMed->click();
    EXPECT_NE(dialog.EColunas->isEnabled(), measuresOpen);
    EXPECT_NE(dialog.ELinhas->isEnabled(), measuresOpen);
    const bool sizeOpen = dialog.eGrade->isEnabled();
    dialog.ChIncluirTamanho->click();
    EXPECT_NE(dialog.eGrade->isEnabled(), sizeOpen);
    for (TCheckBox *box : {dialog.ChImpDescricao, dialog.ChImpCodigo, dialog.ChImpDadosAdicionais, dialog.ChImpValor}) {
        box->click();
        EXPECT_FALSE(dialog.LabelOutdated()) << box->objectName().toStdString();
    }
    dialog.EDescricao->setText(QStringLiteral("OUTRA"));
    dialog.BMakeBarCode->click();
    EXPECT_FALSE(dialog.LabelOutdated());
    dialog.BImp->click();
    QTimer::singleShot(0, [] {
        if (Confs)
            Confs->close();
    });
    dialog.BConfig->click();
    dialog.SpeedButton1->click();
    ASSERT_FALSE(sink->messages.isEmpty());
    EXPECT_TRUE(sink->messages.last().text.contains(QStringLiteral("BARCODESD")));
    dialog.SpeedButton2->click();
    EXPECT_FALSE(dialog.isVisible());
    for (const RecordingSink::Message &m : sink->messages)
        EXPECT_NE(m.kind, MessageKind::Error) << m.text.toStdString();
}

// Cut on one of the dialog's own check boxes hides it and puts it on the clipboard; what is
// pasted is a new check box of a free name, and undoing the cut shows the very same box again,
// still bound to the dialog's handler.
TEST(LabelDialogSessionTest, CuttingAnOwnControlHidesItAndPastesACopy)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    designer->SelectComponent(dialog.ChTravMed);
    QTest::keyClick(&dialog, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(dialog.FindComponent(QStringLiteral("ChTravMed")), dialog.ChTravMed);
    EXPECT_TRUE(dialog.ChTravMed->isHidden());
    EXPECT_EQ(designer->SelectedCount(), 0);
    // Select All leaves out what is gone from the form.
    designer->SelectAll();
    EXPECT_FALSE(designer->IsSelected(dialog.ChTravMed));
    EXPECT_TRUE(designer->IsSelected(dialog.ChImpValor));
    designer->ClearSelection();

    QTest::keyClick(&dialog, Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(designer->SelectedCount(), 1);
    auto *copy = qobject_cast<TCheckBox *>(designer->Selected(0));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, dialog.ChTravMed);
    EXPECT_EQ(copy->objectName(), QStringLiteral("CheckBox1"));
    EXPECT_EQ(copy->text(), QStringLiteral("Travar Medidas"));
    EXPECT_FALSE(dialog.IsOwnComponent(copy));

    designer->Undo(); // the paste
    EXPECT_FALSE(dialog.FindComponent(QStringLiteral("CheckBox1")));
    designer->Undo(); // the cut
    EXPECT_FALSE(dialog.ChTravMed->isHidden());
    tools->close();
    const bool measuresOpen = dialog.EColunas->isEnabled();
    dialog.ChTravMed->click();
    EXPECT_NE(dialog.EColunas->isEnabled(), measuresOpen);
    EXPECT_TRUE(sink->messages.isEmpty());
}

// Choosing a file in "Abrir Arquivo": a form file in text or binary form, or a profile layout,
// lays the dialog out anew as one undo step, and never frees what the dialog's code holds; a
// file of another kind (a customisation file among them) is refused and changes nothing.
TEST(LabelDialogSessionTest, OpeningAFormFileKeepsTheDialogsOwnAndIsOneUndoStep)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    const QList<QWidget *> own = ownControls(dialog);
    QHash<QWidget *, QRect> before;
    for (QWidget *c : own)
        before.insert(c, c->geometry());

    const QString text = QStringLiteral("object MainBarcode: TMainBarcode\n"
                                        "  object EColunas: TRxSpinEdit\n    Left = 400\n    Top = 300\n    Width = 60\n    Height = 21\n  end\n"
                                        "  object PnlNovo: TPanel\n    Left = 8\n    Top = 8\n    Width = 120\n    Height = 60\n"
                                        "    object ChTravMed: TCheckBox\n      Left = 4\n      Top = 20\n      Width = 97\n      Height = 17\n    end\n"
                                        "  end\n"
                                        "end\n");
    const QString textFile = dir.path() + QStringLiteral("/layout.dfm");
    const QString binaryFile = dir.path() + QStringLiteral("/layout-binary.dfm");
    const QString profileFile = dir.path() + QStringLiteral("/layout.form");
    writeBytes(textFile, text.toUtf8());
    writeBytes(binaryFile, WriteBinaryForm(ReadTextForm(text)));
    writeBytes(profileFile, "[EColunas]\nClass=TRxSpinEdit\nLeft=400\nTop=300\nWidth=60\nHeight=21\nParent=MainBarcode\n"
                            "[PnlNovo]\nClass=TPanel\nLeft=8\nTop=8\nWidth=120\nHeight=60\nParent=MainBarcode\n"
                            "[ChTravMed]\nClass=TCheckBox\nLeft=4\nTop=20\nWidth=97\nHeight=17\nParent=PnlNovo\n");
    const struct {
        QString file;
        int filter;
    } formats[] = {{textFile, 2}, {binaryFile, 1}, {profileFile, 3}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.filter);
        ASSERT_TRUE(runGuarded([&] { tools->OpenFormFile(f.file, f.filter); }));
        auto *panel = qobject_cast<TPanel *>(dialog.FindComponent(QStringLiteral("PnlNovo")));
        ASSERT_TRUE(panel);
        // The namesakes are the dialog's own objects, laid out as the file says.
        EXPECT_EQ(dialog.FindComponent(QStringLiteral("EColunas")), dialog.EColunas);
        EXPECT_EQ(dialog.EColunas->geometry(), QRect(400, 300, 60, 21));
        EXPECT_FALSE(dialog.EColunas->isHidden());
        EXPECT_EQ(dialog.ChTravMed->parentWidget(), panel);
        EXPECT_EQ(dialog.ChTravMed->pos(), QPoint(4, 20));
        EXPECT_FALSE(dialog.ChTravMed->isHidden());
        // What the file lacks is hidden, not freed.
        EXPECT_EQ(dialog.FindComponent(QStringLiteral("ELinhas")), dialog.ELinhas);
        EXPECT_TRUE(dialog.ELinhas->isHidden());
        EXPECT_TRUE(dialog.BImp->isHidden());

        // One step: undo brings the dialog back as it was, redo loads again.
        designer->Undo();
        EXPECT_FALSE(dialog.FindComponent(QStringLiteral("PnlNovo")));
        for (QWidget *c : own) {
            EXPECT_FALSE(c->isHidden()) << c->objectName().toStdString();
            EXPECT_EQ(c->geometry(), before.value(c)) << c->objectName().toStdString();
        }
        EXPECT_EQ(dialog.ChTravMed->parentWidget(), &dialog);
        EXPECT_EQ(dialog.EAdicionais->parentWidget(), dialog.GroupBox1);
        designer->Redo();
        EXPECT_EQ(dialog.ChTravMed->parentWidget(), dialog.FindComponent(QStringLiteral("PnlNovo")));
        EXPECT_TRUE(dialog.ELinhas->isHidden());
        designer->Undo();
        EXPECT_FALSE(designer->CanUndo());
    }
    EXPECT_TRUE(sink->messages.isEmpty());

    // Files of another kind are refused with a message naming the file; nothing changes.
    const QString customisation = dir.path() + QStringLiteral("/TMainBarcode.form");
    writeBytes(customisation, "[Panel1]\nTop=8\nLeft=8\nParent=MainBarcode\nClassName=TPanel\nWidth=185\nHeight=41\n");
    const QString notes = dir.path() + QStringLiteral("/notes.dfm");
    writeBytes(notes, "Lista de compras\nleite\n");
    const QString unknown = dir.path() + QStringLiteral("/unknown.dfm");
    writeBytes(unknown, "object Coisa1: TCoisaQueNaoExiste\nend\n");
    const struct {
        QString file;
        int filter;
    } refused[] = {{customisation, 3}, {notes, 2}, {notes, 1}, {textFile, 1}, {unknown, 2}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.file.toStdString() + " " + std::to_string(r.filter));
        sink->messages.clear();
        EXPECT_FALSE(runGuarded([&] { tools->OpenFormFile(r.file, r.filter); }));
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages.first().kind, MessageKind::Error);
        EXPECT_TRUE(sink->messages.first().text.contains(r.file)) << sink->messages.first().text.toStdString();
        for (QWidget *c : own) {
            EXPECT_FALSE(c->isHidden()) << c->objectName().toStdString();
            EXPECT_EQ(c->geometry(), before.value(c)) << c->objectName().toStdString();
        }
        EXPECT_FALSE(dialog.FindComponent(QStringLiteral("Panel1")));
        EXPECT_FALSE(designer->CanUndo());
    }
    tools->close();
}

// While designing, a click selects a data-aware edit without running its run-time behaviour:
// it does not turn aqua, so its colour is still the one it was given. After the session it
// does again.
TEST(LabelDialogSessionTest, ADataAwareEditKeepsItsColourWhileDesigned)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.EDescricao->setFocus();
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    auto *edit = qobject_cast<TKvDbEdit *>(place(dialog, tools, QStringLiteral("TKvDbEdit"), QPoint(16, 448)));
    ASSERT_TRUE(edit);
    const QColor own = edit->Color();
    ASSERT_NE(own, FocusColour);

    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, edit->geometry().center());
    EXPECT_EQ(designer->Selected(0), edit);
    EXPECT_EQ(edit->Color(), own);
    EXPECT_EQ(edit->property("Color").value<QColor>(), own);
    // Nor does it stay painted as focused.
    QTRY_VERIFY(!edit->hasFocus());

    tools->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(edit->Color(), own);
    EXPECT_FALSE(dialog.focusWidget() == edit && edit->hasFocus());
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, edit->geometry().center());
    EXPECT_EQ(edit->Color(), FocusColour);
    dialog.EDescricao->setFocus();
    EXPECT_EQ(edit->Color(), own);
}

// The placeholders of the dialog's non-visual components stand in a strip of their own below
// its controls, covering none of them; the dialog gets its size back when the session ends.
TEST(LabelDialogSessionTest, PlaceholdersCoverNoControl)
{
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    TMainBarcode dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize size = dialog.size();
    QPointer<TfrmFerramentasForm> tools = startSession(dialog);
    ASSERT_TRUE(tools);
    TKvFormDesigner *designer = dialog.KvFormDesigner1;
    int placeholders = 0;
    for (QObject *c : dialog.Components()) {
        QWidget *placeholder = designer->Placeholder(c);
        if (!placeholder)
            continue;
        ++placeholders;
        EXPECT_TRUE(dialog.rect().contains(placeholder->geometry())) << c->objectName().toStdString();
        for (QObject *other : dialog.Components()) {
            auto *control = qobject_cast<QWidget *>(other);
            if (!control || !control->isVisible())
                continue;
            const QRect onForm(control->mapTo(&dialog, QPoint()), control->size());
            EXPECT_FALSE(onForm.intersects(placeholder->geometry()))
                << c->objectName().toStdString() << " covers " << control->objectName().toStdString();
        }
    }
    // Bar, Dir, Conf, Com, Tovo, Cores and MercCores; the designer has none.
    EXPECT_EQ(placeholders, 7);
    // A placeholder moves as a control does, and keeps its place in the next session.
    designer->setSnapToGrid(false);
    const QPoint start = designer->NonVisualPosition(dialog.Dir);
    const QPoint from = designer->Placeholder(dialog.Dir)->geometry().center();
    QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(dialog.windowHandle(), from + QPoint(20, 0));
    QTest::mouseMove(dialog.windowHandle(), from + QPoint(40, 0));
    QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, from + QPoint(40, 0));
    const QPoint moved = designer->NonVisualPosition(dialog.Dir);
    EXPECT_EQ(moved, start + QPoint(40, 0));
    tools->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.size(), size);
    EXPECT_EQ(designer->NonVisualPosition(dialog.Dir), moved);

    // Later sessions: kept places lie in the strip, below the dialog's own height. The dialog
    // grows for them too, and the automatic places keep clear of them.
    for (const bool keepAll : {false, true}) {
        SCOPED_TRACE(keepAll ? "every place kept" : "one place kept");
        tools = startSession(dialog);
        ASSERT_TRUE(tools);
        QList<QRect> places;
        for (QObject *c : dialog.Components())
            if (QWidget *placeholder = designer->Placeholder(c)) {
                EXPECT_TRUE(dialog.rect().contains(placeholder->geometry())) << c->objectName().toStdString();
                for (const QRect &other : std::as_const(places))
                    EXPECT_FALSE(other.intersects(placeholder->geometry())) << c->objectName().toStdString();
                places.append(placeholder->geometry());
                if (!keepAll)
                    designer->setNonVisualPosition(c, placeholder->pos());
            }
        EXPECT_EQ(places.size(), 7);
        tools->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog.size(), size);
    }
}

} // namespace
