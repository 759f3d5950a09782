/*
 * Tests TKvCallDll, a component that ties a function in a plug-in library to an event of another
 * component on a form. Each test makes a target, builds an action naming a plug-in function
 * through action(), attaches it with setComponenteAcao and fires the target's event. The plug-in's
 * report is read from eStatus, and error messages are read back through texts() from the recording
 * sink. The forms form and status, the edit eStatus, the path manager dir and the routines
 * directory rotinas are shared within a test, so rows that reuse component names either rebuild or
 * delete what they made. Messages pile up in the sink until a test clears sink->messages.
 */
#include "data/KvCallDll.h"
#include "data/KvDbGrid.h"
#include "data/KvMenuLoadFile.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Menus.h"
#include "platform/db/DataSet.h"
#include "shared/KvEntryControls.h"
#include "data/KvPluginInterface.h"
#include "data/PluginFixture.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// An open in-memory dataset with a text column and three rows.
void fillDataSet(TDataSet &dataSet)
{
    dataSet.AddFieldDef({QStringLiteral("Nome"), TField::ftString, 20});
    dataSet.Open();
    for (const char *name : {"a", "b", "c"}) {
        dataSet.Append();
        dataSet.FieldByName(QStringLiteral("Nome"))->setAsString(QLatin1String(name));
        dataSet.Post();
    }
    // First returns to record 1, so a later Next moves to 2 and then to 3, which gives the dataset
    // scroll row exactly the two scrolls it counts.
    dataSet.First();
}

TEST_F(KvCallDllTest, PublishesItsPropertiesAndEventNamesAndIsRegistered)
{
    const QMetaObject &meta = TKvCallDll::staticMetaObject;
    QStringList names;
    // propertyOffset skips the properties inherited from base classes, so only those TKvCallDll
    // declares are listed, in declaration order, and that order is compared too.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QLatin1String(meta.property(i).name()));
    EXPECT_EQ(names, QStringList({"CaminhoMenu", "ComponenteAcao", "CallFunction", "DllName", "Parametros",
                                  "KvPathManager", "EventoAtivacao", "AbortarIfFalse"}));
    const QMetaEnum events = QMetaEnum::fromType<Ev>();
    const QStringList expected = {"EaNone", "EaOnExit", "EaOnChange", "EaOnClick", "EaAddItemMenu", "EaBeforePost",
                                  "EaAfterPost", "EaDllInit", "EaOnCreateForm", "EaOnFormShow", "EaKeyPress",
                                  "EaFieldChange", "EaBeforeLoadReport", "EaOnCalcFields", "EaAfterDelete",
                                  "EaCollExit", "EaBeforeDelete"};
    // Seventeen keys, each with its position as its value, so EaNone is 0 and EaOnClick is 3; any
    // reordering or gap in the enum fails this loop.
    ASSERT_EQ(events.keyCount(), expected.size());
    for (int i = 0; i < events.keyCount(); ++i) {
        EXPECT_EQ(QLatin1String(events.key(i)), expected[i]);
        EXPECT_EQ(events.value(i), i);
    }

    // Registering first lets CreateComponent find the class by the lowercase name tkvcalldll and
    // give it the test form as owner.
    RegisterKvCallDll();
    QObject *made = CreateComponent(QStringLiteral("tkvcalldll"), form.get(), nullptr);
    auto *registered = qobject_cast<TKvCallDll *>(made);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(TForm::ownerOf(registered), form.get());
    // A fresh action does not abort on a false result and is tied to no event.
    EXPECT_FALSE(registered->AbortarIfFalse());
    EXPECT_EQ(registered->EventoAtivacao(), TKvCallDll::EaNone);
}

TEST_F(KvCallDllTest, APluginReadsTheComponentThroughTheInterface)
{
    auto *button = form->create<TBitBtn>(QStringLiteral("BDescreve"));
    TKvCallDll *a = action(TKvCallDll::EaOnClick, QStringLiteral("Descreve"));
    a->setComponenteAcao(button);
    // Hooked turns true once the button's click is taken over by the action.
    ASSERT_TRUE(a->Hooked());
    button->click();
    // The main form is the first form alive: FrmStatus, a TForm.
    EXPECT_EQ(eStatus->text(), QStringLiteral("Acao;TKvCallDll;TForm;QApplication;Descreve;") +
                                   QString::number(KV_PLUGIN_INTERFACE_VERSION));
    // texts() lists the messages the sink recorded, so any entry here means some step reported an
    // error even though the call went through.
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

// The interface's property texts, read and written as a plug-in does.
TEST_F(KvCallDllTest, PropertiesReadAndWriteAsText)
{
    const KvPluginApi &api = PluginApi();
    auto *combo = form->create<TComboBox>(QStringLiteral("CbLista"));
    auto *spin = form->create<TRxSpinEdit>(QStringLiteral("EValor"));
    TKvCallDll *a = action(TKvCallDll::EaNone, QStringLiteral("ContaEventos"));
    // PluginObjectHandle turns a QObject into the handle the interface's property calls take.
    auto handle = [](QObject *o) { return PluginObjectHandle(o); };
    auto get = [&](QObject *o, const char *property) {
        char buf[64];
        const int64_t length = api.get_property(handle(o), property, buf, sizeof buf);
        return length < 0 ? QStringLiteral("<none>") : QString::fromUtf8(buf);
    };
    struct Row {
        QObject *object;
        const char *property;
        const char *written; // null: read only
        int32_t taken;
        const char *read;
    };
    const Row rows[] = {
        {combo, "items", "um\ndois", 1, "um\ndois"},
        {combo, "Text", "três", 1, "três"},
        {spin, "ValueType", "vtFloat", 1, "vtFloat"},
        {spin, "Value", "2.5", 1, "2.5"},
        {spin, "Value", "dois", 0, "2.5"},
        {a, "AbortarIfFalse", "True", 1, "True"},
        {a, "EventoAtivacao", "EaOnClick", 1, "EaOnClick"},
        {a, "KvPathManager", "FrmTeste.Dir", 1, "Dir"},
        {a, "KvPathManager", "FrmStatus.EStatus", 0, "Dir"}, // not a path manager
        {a, "KvPathManager", "", 1, ""},
        {a, "Inexistente", "x", 0, "<none>"},
    };
    for (const Row &row : rows) {
        // Every row has a written text, so the trace never builds from a null pointer.
        SCOPED_TRACE(row.property + std::string(" = ") + row.written);
        EXPECT_EQ(api.set_property(handle(row.object), row.property, row.written), row.taken);
        EXPECT_EQ(get(row.object, row.property), QString::fromUtf8(row.read));
    }
    // The length comes back whole when the buffer is short, the text cut and terminated.
    char shortBuf[4];
    // ê takes two bytes in UTF-8, so três is 5 bytes. The 4-byte buffer gets t, r, the first byte
    // of ê and the terminator, and the return value is still 5.
    EXPECT_EQ(api.get_property(handle(combo), "Text", shortBuf, sizeof shortBuf), 5);
    EXPECT_STREQ(shortBuf, "tr\xc3");
}

// Each accepted target and event: the plug-in runs once each time the event fires.
TEST_F(KvCallDllTest, EachTakeOverRowCallsThePluginOncePerEvent)
{
    struct Row {
        const char *name;
        Ev event;
        std::function<QObject *(TForm &)> target;
        std::function<void(QObject *)> fire;
    };
    // Each dataset row gets its own three-row dataset named Dados on that row's fresh form.
    auto makeDataSet = [](TForm &f) {
        auto *d = f.create<TDataSet>(QStringLiteral("Dados"));
        fillDataSet(*d);
        return d;
    };
    // Each call edits and posts the current record, so every fire produces one BeforePost and one
    // AfterPost.
    auto editAndPost = [](QObject *t) {
        auto *d = static_cast<TDataSet *>(t);
        d->Edit();
        d->FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("x") + QString::number(d->RecNo()));
        d->Post();
    };
    // Focus comes to the target and then leaves it for another edit of its form.
    auto enterAndLeave = [](QObject *t) {
        auto *w = static_cast<QWidget *>(t);
        w->setFocus();
        // processEvents delivers the focus-in before focus moves on; the exit is only seen when
        // focus passes to EOutro, which each row's form is given.
        QApplication::processEvents();
        static_cast<QWidget *>(TForm::ownerOf(w)->FindComponent(QStringLiteral("EOutro")))->setFocus();
        QApplication::processEvents();
    };
    const std::vector<Row> rows = {
        {"edit exit", TKvCallDll::EaOnExit, [](TForm &f) { return f.create<TKvEdit>(QStringLiteral("E")); }, enterAndLeave},
        {"plain edit exit", TKvCallDll::EaOnExit, [](TForm &f) { return f.create<TEdit>(QStringLiteral("E")); },
         enterAndLeave},
        {"spin edit exit", TKvCallDll::EaOnExit, [](TForm &f) { return f.create<TRxSpinEdit>(QStringLiteral("S")); },
         enterAndLeave},
        {"edit change", TKvCallDll::EaOnChange, [](TForm &f) { return f.create<TEdit>(QStringLiteral("E")); },
         [](QObject *t) { static_cast<TEdit *>(t)->setText(static_cast<TEdit *>(t)->text() + u'x'); }},
        {"dataset scroll", TKvCallDll::EaOnChange, makeDataSet, [](QObject *t) { static_cast<TDataSet *>(t)->Next(); }},
        {"bitmap button", TKvCallDll::EaOnClick, [](TForm &f) { return f.create<TBitBtn>(QStringLiteral("B")); },
         [](QObject *t) { static_cast<QAbstractButton *>(t)->click(); }},
        {"speed button", TKvCallDll::EaOnClick, [](TForm &f) { return f.create<TSpeedButton>(QStringLiteral("B")); },
         [](QObject *t) { static_cast<QAbstractButton *>(t)->click(); }},
        {"family speed button", TKvCallDll::EaOnClick,
         [](TForm &f) { return f.create<TKvSpeedButton>(QStringLiteral("B")); },
         [](QObject *t) { static_cast<QAbstractButton *>(t)->click(); }},
        {"menu item", TKvCallDll::EaOnClick, [](TForm &f) { return f.create<TMenuItem>(QStringLiteral("M")); },
         [](QObject *t) { static_cast<TMenuItem *>(t)->trigger(); }},
        {"before post", TKvCallDll::EaBeforePost, makeDataSet, editAndPost},
        {"after post", TKvCallDll::EaAfterPost, makeDataSet, editAndPost},
        {"form activation", TKvCallDll::EaOnFormShow, [](TForm &f) { return &f; },
         [this](QObject *t) {
             // Activating the status form first makes the return to the test form a new
             // activation, so each fire counts once even though the form was already active.
             ASSERT_TRUE(showActive(status));
             ASSERT_TRUE(showActive(*static_cast<TForm *>(t)));
         }},
        {"form key down", TKvCallDll::EaKeyPress, [](TForm &f) { return &f; },
         [](QObject *t) { QTest::keyClick(static_cast<QWidget *>(t), Qt::Key_F5); }},
        {"field change", TKvCallDll::EaFieldChange,
         [&](TForm &f) { return makeDataSet(f)->FieldByName(QStringLiteral("Nome")); },
         [](QObject *t) {
             auto *field = static_cast<TField *>(t);
             field->DataSet()->Edit();
             field->setAsString(field->AsString() + u'x');
         }},
        {"grid column exit", TKvCallDll::EaCollExit,
         [](TForm &f) {
             auto *grid = f.create<TKvDBGrid>(QStringLiteral("Grade"));
             for (const char *field : {"Codigo", "Nome"})
                 grid->Columns().Add()->setFieldName(QLatin1String(field));
             // The grid starts on column 0 and each fire flips the selection between 0 and 1, so
             // every fire leaves the selected column once.
             grid->setSelectedIndex(0);
             return grid;
         },
         [](QObject *t) {
             auto *grid = static_cast<TKvDBGrid *>(t);
             grid->setSelectedIndex(1 - grid->SelectedIndex());
         }},
        {"after delete", TKvCallDll::EaAfterDelete, makeDataSet, [](QObject *t) { static_cast<TDataSet *>(t)->Delete(); }},
        {"before delete", TKvCallDll::EaBeforeDelete, makeDataSet,
         [](QObject *t) { static_cast<TDataSet *>(t)->Delete(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new form per row frees the previous one along with its components, so names such as E,
        // B and Dados never clash between rows.
        form = std::make_unique<TForm>();
        form->setObjectName(QStringLiteral("FrmTeste"));
        form->create<TKvEdit>(QStringLiteral("EOutro"));
        // dir is pointed at this form's path manager, since the old one went away with the old
        // form.
        dir = form->create<TKvPathManager>(QStringLiteral("Dir"));
        dir->setApName(QStringLiteral("Kv_Tovo"));
        ASSERT_TRUE(showActive(*form));
        eStatus->clear();
        QObject *target = row.target(*form);
        // Form targets are already shown, but a control made after its form was shown stays hidden
        // until show(), and a hidden control cannot take focus or clicks.
        if (auto *control = qobject_cast<QWidget *>(target); control && control != form.get())
            control->show(); // made after its form was shown
        TKvCallDll *a = action(row.event, QStringLiteral("ContaEventos"));
        a->setComponenteAcao(target);
        ASSERT_TRUE(a->Hooked());
        // Hooking alone calls nothing.
        EXPECT_EQ(eStatus->text(), QString());
        row.fire(target);
        // The count kept inside the library rises to 1 and then to 2, so each fire calls the
        // plug-in exactly once.
        EXPECT_EQ(eStatus->text(), QStringLiteral("1"));
        row.fire(target);
        EXPECT_EQ(eStatus->text(), QStringLiteral("2"));
        EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
    }
}

TEST_F(KvCallDllTest, ATakenOverFormCreationCallsAtOnceAndCalculatedFieldsReachThePlugin)
{
    // A form-creation action calls the plug-in as soon as it is attached, without any event being
    // fired.
    TKvCallDll *created = action(TKvCallDll::EaOnCreateForm, QStringLiteral("ContaEventos"));
    created->setComponenteAcao(form.get());
    EXPECT_EQ(eStatus->text(), QStringLiteral("1"));

    auto *dataSet = form->create<TDataSet>(QStringLiteral("Dados"));
    dataSet->AddFieldDef({QStringLiteral("Nome"), TField::ftString, 20});
    dataSet->CreateDefaultFields();
    // The calculated field is made by the dataset class, then named, given its kind and bound to
    // the dataset.
    TField *calc = TDataSet::NewField(TField::ftString, dataSet);
    calc->setFieldName(QStringLiteral("Calc"));
    calc->setFieldKind(TField::fkCalculated);
    calc->setDataSet(dataSet);
    int ownHandler = 0;
    // This handler is installed before the action attaches, so it is the handler the action
    // replaces.
    dataSet->OnCalcFields = [&](TDataSet *) { ++ownHandler; };
    TKvCallDll *calcAction = action(TKvCallDll::EaOnCalcFields, QStringLiteral("ContaEventos"));
    calcAction->setComponenteAcao(dataSet);
    eStatus->clear();
    dataSet->Open();
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("a"));
    dataSet->Post();
    (void)calc->AsString();
    EXPECT_GE(eStatus->text().toInt(), 1);
    EXPECT_EQ(ownHandler, 0) << "the replaced handler is kept, not called";
}

TEST_F(KvCallDllTest, TargetsOfOtherClassesAreRefusedNamingTheSetter)
{
    // EaOnChange reports the same setter as EaOnExit, and EaOnCalcFields the same as
    // EaBeforeLoadReport. EaNone, EaAddItemMenu and EaDllInit are not in the table.
    struct Row {
        Ev event;
        const char *setterWord;
    };
    const Row rows[] = {
        {TKvCallDll::EaOnExit, "SetExitProcedure"},
        {TKvCallDll::EaOnChange, "SetExitProcedure"},
        {TKvCallDll::EaOnClick, "SetOnClickProcedure"},
        {TKvCallDll::EaBeforePost, "SetBeforePost"},
        {TKvCallDll::EaAfterPost, "SetAfterPost"},
        {TKvCallDll::EaOnCreateForm, "SetOnCreateForm"},
        {TKvCallDll::EaOnFormShow, "SetOnFormShow"},
        {TKvCallDll::EaKeyPress, "SetKeyDown"},
        {TKvCallDll::EaFieldChange, "SetNewFieldChange"},
        {TKvCallDll::EaBeforeLoadReport, "SetNewBeforeLoadReport"},
        {TKvCallDll::EaOnCalcFields, "SetNewBeforeLoadReport"},
        {TKvCallDll::EaAfterDelete, "SetAfterDelete"},
        {TKvCallDll::EaCollExit, "SetOnCollExit"},
        {TKvCallDll::EaBeforeDelete, "SetBeforeDelete"},
    };
    // A check box is accepted as a target for none of these events.
    auto *check = form->create<TCheckBox>(QStringLiteral("ChAlvo"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.setterWord);
        sink->messages.clear();
        TKvCallDll *a = action(row.event, QStringLiteral("ContaEventos"));
        // The refusal records one message, throws EAbort and leaves the action unhooked.
        EXPECT_THROW(a->setComponenteAcao(check), EAbort);
        EXPECT_FALSE(a->Hooked());
        EXPECT_EQ(texts(), QStringList(QStringLiteral(" Não é possivel definir o evento ") + row.setterWord +
                                       QStringLiteral(" em KvCallDll evento não implementado para a classeTCheckBox")));
        delete a;
    }
}

TEST_F(KvCallDllTest, ParametersResolveAmongTheFormsInTheirOrder)
{
    TForm first;
    first.setObjectName(QStringLiteral("FrmA"));
    auto *firstEdit = first.create<TEdit>(QStringLiteral("ENome"));
    TForm second;
    second.setObjectName(QStringLiteral("FrmB"));
    auto *secondEdit = second.create<TEdit>(QStringLiteral("ENome"));
    auto *button = form->create<TBitBtn>(QStringLiteral("B"));

    // Six parameter names, resolved when the action attaches. frmb.enome matches FrmB's ENome
    // regardless of case. The bare ENome takes the edit of the first form made, FrmA. FrmB names
    // the form itself. The two unknown names stay null, with one message each.
    TKvCallDll *a = action(TKvCallDll::EaOnClick, QStringLiteral("ContaEventos"),
                           {"frmb.enome", "ENome", "FrmB", "FrmX.ENome", "Nada", "FrmStatus.EStatus"});
    a->setComponenteAcao(button);
    EXPECT_EQ(a->Parameter(0), secondEdit) << "the form-qualified name wins over an earlier form";
    EXPECT_EQ(a->Parameter(1), firstEdit);
    EXPECT_EQ(a->Parameter(2), &second);
    EXPECT_EQ(a->Parameter(3), nullptr);
    EXPECT_EQ(a->Parameter(4), nullptr);
    EXPECT_EQ(a->Parameter(5), eStatus);
    // Slots past the given names, up to ParameterSlots, stay null.
    for (int slot = 6; slot < TKvCallDll::ParameterSlots; ++slot)
        EXPECT_EQ(a->Parameter(slot), nullptr) << slot;
    EXPECT_EQ(texts(), QStringList({" Não foi encontrado o componente FrmX.ENome",
                                    " Não foi encontrado o componente Nada"}));

    sink->messages.clear();
    QStringList many;
    // 21 names exceed the limit of 20, so attaching throws and the action is left unprepared.
    for (int i = 0; i < 21; ++i)
        many.append(QStringLiteral("FrmStatus.EStatus"));
    TKvCallDll *tooMany = action(TKvCallDll::EaOnClick, QStringLiteral("ContaEventos"), many);
    EXPECT_THROW(tooMany->setComponenteAcao(button), EAbort);
    EXPECT_FALSE(tooMany->Prepared());
    EXPECT_EQ(texts(), QStringList(" Não é possível definir mais que 20  parametros para a Funcao em KvCallDll "
                                   "ExecutaFuncao"));
}

TEST_F(KvCallDllTest, ABeforeLoadReportActionRunsWhenTheReportMenuRunsAnItem)
{
    auto *menu = form->create<TKvMenuLoadFile>(QStringLiteral("KvMenuLoadFile1"));
    QStringList previousCalls;
    // This handler is set before attaching, so it is the one the action keeps aside.
    menu->BeforeLoadReport = [&](QObject *, const QString &file) { previousCalls.append(file); };
    TKvCallDll *a = action(TKvCallDll::EaBeforeLoadReport, QStringLiteral("ContaEventos"));
    a->setComponenteAcao(menu);
    EXPECT_TRUE(a->Hooked());
    // Calling the menu's BeforeLoadReport now reaches the plug-in instead, and two calls show 2.
    menu->BeforeLoadReport(menu, QStringLiteral("/r/lista.rtm"));
    menu->BeforeLoadReport(menu, QStringLiteral("/r/lista.rtm"));
    EXPECT_EQ(eStatus->text(), QStringLiteral("2"));
    // The menu's own handler is kept for the plug-in, with the item and file of the event.
    EXPECT_TRUE(previousCalls.isEmpty());
    // CallReplacedHandler runs the kept handler once, with the file of the last event, and returns
    // true.
    EXPECT_TRUE(a->CallReplacedHandler());
    EXPECT_EQ(previousCalls, QStringList{"/r/lista.rtm"});
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(KvCallDllTest, AKeyDownHookStoresKeyAndShiftBeforeTheCall)
{
    QList<std::pair<int, Qt::KeyboardModifiers>> formKeys;
    form->OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers shift) { formKeys.append({key, shift}); };
    TKvCallDll *a = action(TKvCallDll::EaKeyPress, QStringLiteral("MostraTecla"));
    a->setComponenteAcao(form.get());
    ASSERT_TRUE(showActive(*form));
    // press sends the event straight to the form, with no focus or real key involved.
    auto press = [&](int key, Qt::KeyboardModifiers shift) {
        QKeyEvent event(QEvent::KeyPress, key, shift);
        QApplication::sendEvent(form.get(), &event);
    };
    // The plug-in writes the key and shift it was handed. Key_A is 65 and Shift alone shows as 1,
    // while Ctrl with Alt shows as 6 below.
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(eStatus->text(), QStringLiteral("65:1"));
    // KeyCode keeps the key of the last event.
    EXPECT_EQ(a->KeyCode(), Qt::Key_A);
    press(Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(eStatus->text(), QString::number(Qt::Key_F2) + QStringLiteral(":6"));
    // The plug-in ran the form's own handler with the stored key.
    const QList<std::pair<int, Qt::KeyboardModifiers>> expected = {
        {Qt::Key_A, Qt::ShiftModifier}, {Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier}};
    EXPECT_EQ(formKeys, expected);
    // Once the action is gone, the form's handler has the key again and the plug-in is not called.
    delete a;
    // After the delete, the form's handler gets B with no modifiers as its third entry, and
    // eStatus stays empty.
    eStatus->clear();
    press(Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(formKeys.size(), 3);
    EXPECT_EQ(formKeys.value(2), std::make_pair(int(Qt::Key_B), Qt::KeyboardModifiers()));
    EXPECT_EQ(eStatus->text(), QString());

    // A key that the form's own handler swallows never reaches the focused control.
    form->OnKeyDown = nullptr;
    TForm previewing;
    previewing.setObjectName(QStringLiteral("FrmPreview"));
    // KeyPreview lets the form see keys typed into its edit before the edit does.
    previewing.setKeyPreview(true);
    auto *edit = previewing.create<TEdit>(QStringLiteral("ETexto"));
    // Setting the key to 0 for X swallows it.
    previewing.OnKeyDown = [](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_X)
            key = 0;
    };
    // The action replaces this OnKeyDown, so the edit only loses X because MostraTecla runs the
    // replaced handler.
    TKvCallDll *preview = action(TKvCallDll::EaKeyPress, QStringLiteral("MostraTecla"));
    preview->setComponenteAcao(&previewing);
    ASSERT_TRUE(showActive(previewing));
    edit->setFocus();
    // Typing xy: x is swallowed and y reaches the edit. The status holds the last key, Y with no
    // modifiers.
    QTest::keyClicks(edit, QStringLiteral("xy"));
    EXPECT_EQ(edit->text(), QStringLiteral("y"));
    EXPECT_EQ(eStatus->text(), QString::number(Qt::Key_Y) + QStringLiteral(":0"));
}

// The form's own handler no longer runs beside the plug-in: only when the plug-in runs it, with
// its control as the sender; once the action is gone, the event reaches it again.
TEST_F(KvCallDllTest, TakingOverAControlsHandlerReplacesItUntilTheActionGoes)
{
    using Handler = std::function<void(QObject *)>;
    struct Target {
        const char *name;
        Ev event;
        std::function<QObject *(TForm &, Handler)> make; // the target, with the form's handler
        std::function<void(QObject *)> fire;
    };
    // As with enterAndLeave above, the exit is only seen when focus passes to EOutro.
    auto leave = [](QObject *t) {
        auto *w = static_cast<QWidget *>(t);
        w->setFocus();
        QApplication::processEvents();
        static_cast<QWidget *>(TForm::ownerOf(w)->FindComponent(QStringLiteral("EOutro")))->setFocus();
        QApplication::processEvents();
    };
    auto click = [](QObject *t) { static_cast<QAbstractButton *>(t)->click(); };
    const Target targets[] = {
        {"family edit exit", TKvCallDll::EaOnExit,
         [](TForm &f, Handler own) {
             auto *e = f.create<TKvEdit>(QStringLiteral("ENome"));
             e->OnExit = std::move(own);
             return e;
         },
         leave},
        {"edit exit", TKvCallDll::EaOnExit,
         [](TForm &f, Handler own) {
             auto *e = f.create<TEdit>(QStringLiteral("ENome"));
             e->OnExit = std::move(own);
             return e;
         },
         leave},
        {"edit change", TKvCallDll::EaOnChange,
         [](TForm &f, Handler own) {
             auto *e = f.create<TEdit>(QStringLiteral("ENome"));
             e->OnChange = std::move(own);
             return e;
         },
         [](QObject *t) { static_cast<TEdit *>(t)->setText(static_cast<TEdit *>(t)->text() + u'x'); }},
        {"bitmap button click", TKvCallDll::EaOnClick,
         [](TForm &f, Handler own) {
             auto *b = f.create<TBitBtn>(QStringLiteral("BOk"));
             b->OnClick = std::move(own);
             return b;
         },
         click},
        {"speed button click", TKvCallDll::EaOnClick,
         [](TForm &f, Handler own) {
             auto *b = f.create<TSpeedButton>(QStringLiteral("BOk"));
             b->OnClick = std::move(own);
             return b;
         },
         click},
        {"menu item click", TKvCallDll::EaOnClick,
         [](TForm &f, Handler own) {
             auto *m = f.create<TMenuItem>(QStringLiteral("MOk"));
             m->OnClick = std::move(own);
             return m;
         },
         [](QObject *t) { static_cast<TMenuItem *>(t)->trigger(); }},
    };
    struct Plugin {
        const char *function;
        int ownCalls;
        const char *status;
    };
    for (const Target &target : targets) {
        // ContaEventos only counts, so the form's handler is never called and the status shows 1.
        // MostraTecla runs the replaced handler once and shows 0:0, since none of these events
        // stores a key.
        for (const Plugin &plugin : {Plugin{"ContaEventos", 0, "1"}, Plugin{"MostraTecla", 1, "0:0"}}) {
            SCOPED_TRACE(std::string(target.name) + " / " + plugin.function);
            eStatus->clear();
            int own = 0;
            QObject *ownSender = nullptr;
            // The form's handler records how many times it ran and with which sender.
            QObject *control = target.make(*form, [&](QObject *sender) {
                ++own;
                ownSender = sender;
            });
            // EOutro is made anew on each pass because the end of the pass deletes it.
            auto *other = form->create<TKvEdit>(QStringLiteral("EOutro"));
            if (auto *widget = qobject_cast<QWidget *>(control))
                widget->show(); // made after the form was shown
            other->show();
            TKvCallDll *a = action(target.event, QLatin1String(plugin.function));
            a->setComponenteAcao(control);
            ASSERT_TRUE(a->Hooked());
            // The form is shown active after the new controls exist.
            ASSERT_TRUE(showActive(*form));
            target.fire(control);
            EXPECT_EQ(eStatus->text(), QLatin1String(plugin.status));
            EXPECT_EQ(own, plugin.ownCalls);
            EXPECT_EQ(ownSender, plugin.ownCalls ? control : nullptr);

            // Deleting the action puts the form's own handler back on the control.
            delete a;
            eStatus->clear();
            target.fire(control);
            EXPECT_EQ(eStatus->text(), QString()) << "the plug-in is not called";
            // One more call than before, made by the event itself.
            EXPECT_EQ(own, plugin.ownCalls + 1) << "the form's handler is back";
            EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
            // Deleting the target and EOutro frees their names for the next pass on the same form.
            delete control;
            delete other;
        }
    }
}

TEST_F(KvCallDllTest, AFalseResultAbortsABeforePost)
{
    // ENome sits on the status form and reaches ValidaCampo as the parameter FrmStatus.ENome.
    auto *eNome = status.create<TEdit>(QStringLiteral("ENome"));
    auto *dataSet = form->create<TDataSet>(QStringLiteral("Dados"));
    fillDataSet(*dataSet);
    TKvCallDll *a = action(TKvCallDll::EaBeforePost, QStringLiteral("ValidaCampo"), {"FrmStatus.ENome"});
    a->setAbortarIfFalse(true);
    // AbortarIfFalse is read at each event, not only when attaching, as the later change to false
    // shows.
    a->setComponenteAcao(dataSet);

    // Blank text makes ValidaCampo return false. With AbortarIfFalse, Post throws EAbort, the
    // record stays in dsEdit, and one message is recorded.
    eNome->setText(QStringLiteral("   "));
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("novo"));
    EXPECT_THROW(dataSet->Post(), EAbort);
    EXPECT_EQ(dataSet->State(), TDataSet::dsEdit) << "the record was not posted";
    EXPECT_EQ(texts(), QStringList(" Procedimento abortado"));

    eNome->setText(QStringLiteral("Maria"));
    // With a name in ENome the same pending edit posts, and novo is stored.
    dataSet->Post();
    EXPECT_EQ(dataSet->State(), TDataSet::dsBrowse);
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("novo"));

    // Without AbortarIfFalse a False result lets the event go on.
    a->setAbortarIfFalse(false);
    eNome->clear();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("outro"));
    dataSet->Post();
    EXPECT_EQ(dataSet->State(), TDataSet::dsBrowse);
    // Still 1: it is the earlier abort message, since the sink was not cleared and the false
    // result now adds nothing.
    EXPECT_EQ(texts().size(), 1);
}

TEST_F(KvCallDllTest, AnAbortInTheReplacedHandlerAbortsTheEventOnceThePluginReturns)
{
    auto *dataSet = form->create<TDataSet>(QStringLiteral("Dados"));
    fillDataSet(*dataSet);
    // The dataset's own BeforePost, which the action replaces, throws EAbort.
    dataSet->BeforePost = [](TDataSet *) { throw EAbort(); };
    TKvCallDll *a = action(TKvCallDll::EaBeforePost, QStringLiteral("MostraTecla"));
    a->setComponenteAcao(dataSet);
    dataSet->Edit();
    // MostraTecla runs that handler. The abort is held until the plug-in finishes, which is why
    // the status shows 0:0, and then it reaches Post, leaving the dataset in dsEdit.
    EXPECT_THROW(dataSet->Post(), EAbort);
    EXPECT_EQ(eStatus->text(), QStringLiteral("0:0")) << "the plug-in ran to its end";
    EXPECT_EQ(dataSet->State(), TDataSet::dsEdit);
}

TEST_F(KvCallDllTest, AMenuPathAddsItsLastSegmentUnderTheItemOfTheSegmentBefore)
{
    auto *menu = form->create<TPopupMenu>(QStringLiteral("Menu"));
    // item adds a captioned item under parent, or at the top level of the menu when parent is
    // null.
    auto item = [&](const char *caption, TMenuItem *parent) {
        auto *i = new TMenuItem(menu);
        i->setText(QString::fromUtf8(caption));
        parent ? parent->Add(i) : menu->Add(i);
        return i;
    };
    TMenuItem *arquivo = item("&Arquivo", nullptr);
    TMenuItem *relatorios = item("&Relatórios", arquivo);
    // A top-level item with the same caption as the sub-item but without the &.
    TMenuItem *topRelatorios = item("Relatórios", nullptr);

    TKvCallDll *a = action(TKvCallDll::EaAddItemMenu, QStringLiteral("ContaEventos"));
    a->setComponenteAcao(menu);
    // With no path set, attaching to the menu adds nothing and does not hook.
    EXPECT_FALSE(a->Hooked()) << "without a path nothing happens";
    // Segments split at ->, and matching ignores case and the & marks. The search goes depth
    // first, so Arquivo's Relatórios is found before the top-level one. Setting the path after
    // attaching hooks at once.
    a->setCaminhoMenu(QStringLiteral("arquivo->RELATÓRIOS->Vendas do Mês"));
    ASSERT_TRUE(a->Hooked());
    ASSERT_EQ(relatorios->Items().size(), 1) << "depth first: the sub-item comes before the later top-level item";
    EXPECT_TRUE(topRelatorios->Items().isEmpty());
    TMenuItem *added = relatorios->Items().first();
    EXPECT_EQ(added->text(), QStringLiteral("Vendas do Mês"));
    // The added item is a radio item in group 1.
    EXPECT_TRUE(added->RadioItem());
    EXPECT_EQ(added->GroupIndex(), 1);
    added->trigger();
    EXPECT_EQ(eStatus->text(), QStringLiteral("1"));

    TKvCallDll *top = action(TKvCallDll::EaAddItemMenu, QStringLiteral("ContaEventos"));
    // Setting the path before attaching works too. A single segment adds at top level, which makes
    // 3 items.
    top->setCaminhoMenu(QStringLiteral("Novo"));
    top->setComponenteAcao(menu);
    ASSERT_EQ(menu->Items().size(), 3);
    EXPECT_EQ(menu->Items().last()->text(), QStringLiteral("Novo"));
    delete top;
    // Deleting the action removes its item, leaving 2.
    EXPECT_EQ(menu->Items().size(), 2) << "the item goes with its library action";

    TKvCallDll *missing = action(TKvCallDll::EaAddItemMenu, QStringLiteral("ContaEventos"));
    missing->setComponenteAcao(menu);
    // An unmatched middle segment throws, and the message names that segment.
    EXPECT_THROW(missing->setCaminhoMenu(QStringLiteral("Arquivo->Inexistente->Item")), EAbort);
    EXPECT_EQ(texts(), QStringList(" Não foi encontrado o menu  Inexistente"));

    sink->messages.clear();
    TKvCallDll *notMenu = action(TKvCallDll::EaAddItemMenu, QStringLiteral("ContaEventos"));
    notMenu->setCaminhoMenu(QStringLiteral("Item"));
    // A target that is not a menu records a message but does not throw.
    notMenu->setComponenteAcao(eStatus);
    EXPECT_FALSE(notMenu->Hooked());
    EXPECT_EQ(texts(), QStringList(" O Componente EStatus Não é um menu valido"));

    sink->messages.clear();
    TKvCallDll *noPath = action(TKvCallDll::EaAddItemMenu, QStringLiteral("ContaEventos"));
    noPath->setObjectName(QStringLiteral("AcaoSemMenu"));
    // AddItemMenu with no path reports the action by its object name.
    noPath->AddItemMenu();
    EXPECT_EQ(texts(), QStringList(" Não foi definido o menu a ser acresentado o item em AcaoSemMenu"));
}

TEST_F(KvCallDllTest, DllInitCreatesCallsOnceThenDestroysAndUnloads)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        eStatus->clear();
        // A DllInit action is prepared on attaching, but the plug-in is not called until the
        // form's LoadedAll.
        TKvCallDll *a = action(TKvCallDll::EaDllInit, QStringLiteral("ContaEventos"));
        a->setComponenteAcao(form.get());
        EXPECT_TRUE(a->Prepared());
        EXPECT_EQ(eStatus->text(), QString()) << "the function waits for the form's loading";
        form->LoadedAll();
        EXPECT_EQ(eStatus->text(), QStringLiteral("1"));
        // mappedFrom(rotinas) is true while the action lives and false once it is deleted.
        EXPECT_TRUE(mappedFrom(rotinas));
        // Deleting the action leaves behind the status text written as the library is released. It
        // is the same in both rounds, so the second round starts with fresh counts.
        delete a;
        // A fresh copy of the library in the second round counts from nothing again.
        EXPECT_EQ(eStatus->text(), QStringLiteral("CriaDll=1 Acoes=1"));
        EXPECT_FALSE(mappedFrom(rotinas));
    }
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

TEST_F(KvCallDllTest, LibraryFilesAreFoundInTheRoutinesDirectoryOnly)
{
    // A file with a library's extension but text content.
    writeBytes(rotinas + QStringLiteral("/Texto.so"), "not a library\n");
    // install places in rotinas, as Outra.so, a library built for another major interface version.
    install(KV_OTHER_MAJOR_PLUGIN, QStringLiteral("Outra.so"));
    const QString notFound = QStringLiteral(" Não foi possível encontrar o arquivo  %1  ou função ContaEventos");
    const QString notLoaded = QStringLiteral(" Não foi possível carregar o procedimento  ContaEventos em %1");
    struct Row {
        const char *dllName;
        Ev event;
        QStringList messages;
        bool calls;
    };
    const QString outra = rotinas + QStringLiteral("/Outra.so");
    const QString otherVersion = QStringLiteral("A biblioteca ") + outra +
                                 QStringLiteral(" não foi feita para a versão 1.1 da interface de plug-ins "
                                                "(KvPluginInterfaceVersion 2.0) e não será usada");
    // Each row sets DllName, attaches the action to a new button, compares the recorded messages
    // in order and then clicks; only the two KvExemplo rows call the plug-in. The .DLL and .so
    // names both find the library, and any directory part in the name is refused. Every failing
    // row also records that the procedure could not be loaded, and none of them throws.
    const std::vector<Row> rows = {
        {"KvExemplo.DLL", TKvCallDll::EaOnClick, {}, true},
        {"KvExemplo.so", TKvCallDll::EaOnClick, {}, true},
        {"../Rotinas/KvExemplo.so", TKvCallDll::EaOnClick,
         {" O nome da biblioteca não pode indicar outro diretório: ../Rotinas/KvExemplo.so",
          notLoaded.arg("../Rotinas/KvExemplo.so")},
         false},
        {"sub/KvExemplo.so", TKvCallDll::EaOnClick,
         {" O nome da biblioteca não pode indicar outro diretório: sub/KvExemplo.so", notLoaded.arg("sub/KvExemplo.so")},
         false},
        {"Nada.dll", TKvCallDll::EaOnClick,
         {notFound.arg(rotinas + "/Nada.dll"), notLoaded.arg("Nada.dll")}, false},
        {"Texto.so", TKvCallDll::EaOnClick,
         {QStringLiteral("Não foi possível encontrar a biblioteca ") + rotinas +
              QStringLiteral("/Texto.so necessária para \nexecutar este procedimento favor contacte o Kavera \n"
                             "O arquivo não é uma biblioteca ELF."),
          notLoaded.arg("Texto.so")},
         false},
        {"Outra.so", TKvCallDll::EaOnClick, {otherVersion, notLoaded.arg("Outra.so")}, false},
        // Refused before its creation procedure could run.
        {"Outra.so", TKvCallDll::EaDllInit,
         {otherVersion,
          QStringLiteral(" Não foi possível executar a procedure de criação  CriaDll na dll especificada ") + outra +
              QStringLiteral(" \n Isto pode tornar o sistema instavel"),
          otherVersion, otherVersion, notLoaded.arg("Outra.so")},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.dllName);
        sink->messages.clear();
        eStatus->clear();
        auto *button = form->create<TBitBtn>(QStringLiteral("B"));
        TKvCallDll *a = action(row.event, QStringLiteral("ContaEventos"));
        a->setDllName(QLatin1String(row.dllName));
        a->setComponenteAcao(button);
        EXPECT_EQ(texts(), row.messages);
        button->click();
        EXPECT_EQ(eStatus->text(), row.calls ? QStringLiteral("1") : QString());
        delete a;
        delete button;
    }

    sink->messages.clear();
    auto *button = form->create<TBitBtn>(QStringLiteral("B"));
    TKvCallDll *missingFunction = action(TKvCallDll::EaOnClick, QStringLiteral("NaoExiste"));
    missingFunction->setComponenteAcao(button);
    EXPECT_EQ(texts(), QStringList(" Não foi possível carregar o procedimento  NaoExiste em KvExemplo.dll"));
    EXPECT_TRUE(missingFunction->Hooked());
    // A missing function is recorded, yet the action still hooks; the click calls nothing and goes
    // on.
    button->click(); // calls nothing, and the click goes on

    sink->messages.clear();
    TKvCallDll *noPathManager = action(TKvCallDll::EaOnClick, QStringLiteral("ContaEventos"));
    // Without a path manager, attaching throws with a single message and no library lookup
    // messages.
    noPathManager->setKvPathManager(nullptr);
    EXPECT_THROW(noPathManager->setComponenteAcao(button), EAbort);
    EXPECT_EQ(texts(), QStringList(" Não foi definido o KvPathManager"));
}

} // namespace
