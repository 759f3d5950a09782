#include "platform/designer/ComponentInspector.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/designer/FormDesigner.h"
#include "support/RecordingSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kv {

// A control with a published property of every kind the grid edits.
class TSample : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Ativo MEMBER ativo)
    Q_PROPERTY(int Quantidade MEMBER quantidade)
    Q_PROPERTY(double Fator MEMBER fator)
    Q_PROPERTY(QString Titulo MEMBER titulo)
    Q_PROPERTY(TKind Kind MEMBER kind)
    Q_PROPERTY(TOptions Options READ Options WRITE setOptions)
    Q_PROPERTY(QColor Cor MEMBER cor)
    Q_PROPERTY(QStringList Itens MEMBER itens)
    Q_PROPERTY(kv::TComponent *Fonte MEMBER fonte)
    Q_PROPERTY(QObject *Qualquer MEMBER qualquer)
    Q_PROPERTY(QString Oculta MEMBER titulo DESIGNABLE false)
    Q_PROPERTY(int SoLeitura READ soLeitura)
public:
    enum TKind { kNone, kFirst, kSecond };
    Q_ENUM(TKind)
    enum TOption { opA = 1, opB = 2, opC = 4, opAB = 3 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    explicit TSample(QWidget *parent = nullptr) : QWidget(parent) {}
    int soLeitura() const { return 1; }
    TOptions Options() const { return options; }
    void setOptions(TOptions o) { options = o; }

    bool ativo = false;
    int quantidade = 3;
    double fator = 1.5;
    QString titulo = QStringLiteral("Um");
    TKind kind = kNone;
    TOptions options = opB;
    QColor cor = Qt::red;
    QStringList itens;
    TComponent *fonte = nullptr;
    QObject *qualquer = nullptr;
};

} // namespace kv

using namespace kv;

namespace {

class ComponentInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setObjectName(QStringLiteral("Form1"));
        form.resize(400, 300);
        sample = form.create<TSample>(QStringLiteral("Sample1"));
        setBounds(sample, 10, 20, 100, 50);
        label = form.create<TLabel>(QStringLiteral("Label1"));
        setBounds(label, 200, 20, 80, 16);
        source = form.create<TComponent>(QStringLiteral("Fonte1"));
        other.setObjectName(QStringLiteral("Form2"));
        otherSource = other.create<TComponent>(QStringLiteral("Fonte2"));
        inspector.resize(300, 600);
        inspector.setRoot(qApp);
        inspector.setInstance(sample);
    }

    int indexOf(const QString &name) const { return inspector.PropertyIndex(name); }
    template <class W> W *editor(const QString &name) const
    {
        QTreeWidgetItem *row = inspector.RowOf(name);
        return row ? qobject_cast<W *>(inspector.Grid()->itemWidget(row, 1)) : nullptr;
    }
    template <class W> W *nested(const QString &name, const QString &part) const
    {
        QTreeWidgetItem *row = inspector.RowOf(name);
        for (int i = 0; row && i < row->childCount(); ++i)
            if (row->child(i)->text(0) == part)
                return qobject_cast<W *>(inspector.Grid()->itemWidget(row->child(i), 1));
        return nullptr;
    }
    QStringList names() const
    {
        QStringList list;
        for (int i = 0; i < inspector.PropertyCount(); ++i)
            list.append(inspector.PropertyName(i));
        return list;
    }

    ScopedRecordingSink sink;
    TForm form;
    TForm other;
    TSample *sample = nullptr;
    TLabel *label = nullptr;
    TComponent *source = nullptr;
    TComponent *otherSource = nullptr;
    TRFCInspector inspector;
};

TEST_F(ComponentInspectorTest, ListsThePublishedPropertiesSortedByName)
{
    EXPECT_EQ(names(), (QStringList{"Ativo", "Cor", "enabled", "Fator", "font", "Fonte", "geometry", "Itens", "Kind", "Name",
                                    "Options", "Qualquer", "Quantidade", "Titulo", "toolTip"}));
    inspector.setInstance(label);
    EXPECT_TRUE(names().contains(QStringLiteral("Caption")));
    // A bit with two names is one flag.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inspector.RefreshValues();
    EXPECT_EQ(inspector.RowOf(QStringLiteral("alignment"))->text(1), QStringLiteral("[AlignLeft,AlignVCenter]"));
    EXPECT_EQ(nested<QCheckBox>("alignment", "AlignLeading"), nullptr);
    EXPECT_FALSE(names().contains(QStringLiteral("styleSheet")));
    EXPECT_FALSE(names().contains(QStringLiteral("text")));
    inspector.setInstance(&form);
    EXPECT_TRUE(names().contains(QStringLiteral("KeyPreview")));
}

TEST_F(ComponentInspectorTest, TypeNamesAndTextsOfEveryKind)
{
    const struct {
        const char *name;
        const char *type;
        const char *text;
    } rows[] = {
        {"Ativo", "bool", "False"},
        {"Quantidade", "int", "3"},
        {"Fator", "double", "1.5"},
        {"Titulo", "QString", "Um"},
        {"Kind", "TKind", "kNone"},
        {"Options", "TOptions", "[opB]"},
        {"Cor", "QColor", "#FFFF0000"},
        {"Itens", "QStringList", "(TStrings)"},
        {"geometry", "QRect", "(10, 20, 100 x 50)"},
        {"Fonte", "TComponent", ""},
        {"Qualquer", "TComponent", ""},
        {"Name", "QString", "Sample1"},
    };
    for (const auto &row : rows) {
        const int index = indexOf(QLatin1String(row.name));
        ASSERT_GE(index, 0) << row.name;
        EXPECT_EQ(inspector.PropertyTypeName(index), QLatin1String(row.type)) << row.name;
        EXPECT_EQ(inspector.PropertyText(index), QLatin1String(row.text)) << row.name;
        EXPECT_EQ(inspector.RowOf(QLatin1String(row.name))->text(1), QLatin1String(row.text)) << row.name;
    }
    EXPECT_TRUE(inspector.IsObjectProperty(indexOf("Fonte")));
    EXPECT_FALSE(inspector.IsObjectProperty(indexOf("Titulo")));
    EXPECT_FALSE(inspector.HasProperty(inspector.PropertyCount()));
}

TEST_F(ComponentInspectorTest, EachEditorChangesTheLiveComponentAtOnce)
{
    QSignalSpy edits(&inspector, &TRFCInspector::propertyEdited);

    editor<QCheckBox>("Ativo")->click();
    EXPECT_TRUE(sample->ativo);
    editor<QSpinBox>("Quantidade")->setValue(42);
    EXPECT_EQ(sample->quantidade, 42);
    editor<QDoubleSpinBox>("Fator")->setValue(2.25);
    EXPECT_DOUBLE_EQ(sample->fator, 2.25);
    QLineEdit *title = editor<QLineEdit>("Titulo");
    ASSERT_NE(title, nullptr);
    title->selectAll();
    QTest::keyClicks(title, "Dois");
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(sample->titulo, QStringLiteral("Dois"));

    auto *kind = editor<QComboBox>("Kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(inspector.ValuesList(indexOf("Kind")), (QStringList{"kNone", "kFirst", "kSecond"}));
    kind->setCurrentIndex(0);
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(sample->kind, TSample::kFirst);

    // Sets and compound values are edited in nested rows.
    auto *flagC = nested<QCheckBox>("Options", "opC");
    ASSERT_NE(flagC, nullptr);
    EXPECT_EQ(nested<QCheckBox>("Options", "opAB"), nullptr); // masks are no flags of their own
    flagC->click();
    EXPECT_EQ(sample->options, TSample::TOptions(TSample::opB | TSample::opC));
    EXPECT_EQ(inspector.RowOf("Options")->text(1), QStringLiteral("[opB,opC]"));
    nested<QCheckBox>("Options", "opB")->click();
    EXPECT_EQ(sample->options, TSample::TOptions(TSample::opC));

    nested<QSpinBox>("geometry", "Width")->setValue(140);
    nested<QSpinBox>("geometry", "Left")->setValue(30);
    EXPECT_EQ(sample->geometry(), QRect(30, 20, 140, 50));
    EXPECT_EQ(inspector.RowOf("geometry")->text(1), QStringLiteral("(30, 20, 140 x 50)"));

    nested<QCheckBox>("font", "Bold")->click();
    EXPECT_TRUE(sample->font().bold());
    QSpinBox *size = nested<QSpinBox>("font", "Size");
    ASSERT_NE(size, nullptr);
    size->setValue(17);
    EXPECT_TRUE(sample->font().pointSize() == 17 || sample->font().pixelSize() == 17);

    // Colours, fonts and string lists open their dialogs from a button.
    EXPECT_NE(editor<QPushButton>("Cor"), nullptr);
    EXPECT_NE(editor<QPushButton>("font"), nullptr);
    EXPECT_NE(editor<QPushButton>("Itens"), nullptr);
    EXPECT_TRUE(sink->messages.isEmpty());
    // One signal per edit: the place where an edit is recorded for undo.
    EXPECT_EQ(edits.count(), 11);
    EXPECT_EQ(edits.first().at(1).toString(), QStringLiteral("Ativo"));
    EXPECT_EQ(edits.first().at(2), QVariant(false));
    EXPECT_EQ(edits.first().at(3), QVariant(true));
}

TEST_F(ComponentInspectorTest, EditorsShowChangesMadeElsewhereAfterARefresh)
{
    sample->quantidade = 9;
    sample->move(50, 60);
    inspector.RefreshValues();
    EXPECT_EQ(editor<QSpinBox>("Quantidade")->value(), 9);
    EXPECT_EQ(nested<QSpinBox>("geometry", "Top")->value(), 60);
}

TEST_F(ComponentInspectorTest, RefusedValuesAreReportedAndTheComponentKeepsItsValue)
{
    const struct {
        const char *property;
        const char *typed;
        const char *message;
    } rows[] = {
        {"Name", "Label1", "A component named Label1 already exists"},
        {"Name", "1abc", "'1abc' is not a valid component name"},
        {"Kind", "kThird", "Invalid property value"},
        {"Fonte", "Nenhum", "Invalid property value"},
    };
    for (const auto &row : rows) {
        sink->messages.clear();
        const QString before = inspector.PropertyText(indexOf(QLatin1String(row.property)));
        EXPECT_FALSE(runGuarded([&] { inspector.SetValueText(indexOf(QLatin1String(row.property)), QLatin1String(row.typed)); }));
        EXPECT_EQ(inspector.PropertyText(indexOf(QLatin1String(row.property))), before) << row.typed;
        ASSERT_EQ(sink->messages.size(), 1) << row.typed;
        EXPECT_EQ(sink->messages.first().text, QLatin1String(row.message));
    }
    // Through the grid: the error box, and the line edit back to the name.
    sink->messages.clear();
    auto *name = editor<QLineEdit>("Name");
    name->selectAll();
    QTest::keyClicks(name, "Label1");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(sample->objectName(), QStringLiteral("Sample1"));
    EXPECT_EQ(name->text(), QStringLiteral("Sample1"));
    EXPECT_EQ(sink->messages.size(), 1);
    // A free name is taken.
    inspector.SetValueText(indexOf("Name"), QStringLiteral("Amostra"));
    EXPECT_EQ(sample->objectName(), QStringLiteral("Amostra"));
}

TEST_F(ComponentInspectorTest, ReferencesOfferAndTakeTheCompatibleComponentsOfTheOpenForms)
{
    const int fonte = indexOf("Fonte");
    // The instance's own form by plain name first, then the other forms qualified.
    const QStringList offered = inspector.ValuesList(fonte);
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first(), QString());
    EXPECT_TRUE(offered.contains(QStringLiteral("Fonte1")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Form2.Fonte2")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Label1"))); // a label is no TComponent
    EXPECT_TRUE(inspector.ValuesList(indexOf("Qualquer")).contains(QStringLiteral("Label1")));
    EXPECT_LT(offered.indexOf(QStringLiteral("Fonte1")), offered.indexOf(QStringLiteral("Form2.Fonte2")));

    // What OnGetValuesList adds follows, without repeats.
    inspector.OnGetValuesList = [](int, QStringList &values) { values << QStringLiteral("Extra") << QStringLiteral("fonte1"); };
    EXPECT_EQ(inspector.ValuesList(fonte).mid(offered.size()), QStringList{QStringLiteral("Extra")});

    auto *box = editor<QComboBox>("Fonte");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEditable());
    box->lineEdit()->setText(QStringLiteral("form2.fonte2"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sample->fonte, otherSource);
    EXPECT_EQ(inspector.PropertyText(fonte), QStringLiteral("Form2.Fonte2"));
    inspector.SetValueText(fonte, QStringLiteral("Fonte1"));
    EXPECT_EQ(sample->fonte, source);
    EXPECT_FALSE(inspector.SetObjectValue(fonte, label));
    EXPECT_EQ(sample->fonte, source);
    inspector.SetValueText(fonte, QString());
    EXPECT_EQ(sample->fonte, nullptr);

    // OnSetValue has the last word.
    inspector.OnSetValue = [&](int index, const QString &value) {
        if (value == QLatin1String("Fonte1"))
            inspector.SetObjectValue(index, otherSource);
    };
    inspector.SetValueText(fonte, QStringLiteral("Fonte1"));
    EXPECT_EQ(sample->fonte, otherSource);
}

TEST_F(ComponentInspectorTest, EventsBindTheFormsHandlersByName)
{
    QStringList calls;
    RegisterInspectorEvent("OnPronto", &TForm::OnShow);
    RegisterFormHandler(&other, QStringLiteral("Form2Pronto"), [&](QObject *) { calls << QStringLiteral("Form2Pronto"); });
    RegisterFormHandler(&form, QStringLiteral("Form1Pronto"), [&](QObject *) { calls << QStringLiteral("Form1Pronto"); });
    inspector.setInstance(&other);
    inspector.setMode(TRFCInspector::imEvents);
    ASSERT_EQ(inspector.PropertyCount(), 1);
    EXPECT_EQ(inspector.PropertyName(0), QStringLiteral("OnPronto"));
    EXPECT_EQ(inspector.PropertyTypeName(0), QStringLiteral("TNotifyEvent"));
    // Only the handlers of the component's own form.
    EXPECT_EQ(inspector.ValuesList(0), (QStringList{QString(), QStringLiteral("Form2Pronto")}));
    auto *box = editor<QComboBox>("OnPronto");
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(0);
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(static_cast<bool>(other.OnShow));
    other.OnShow(&other);
    EXPECT_EQ(calls, QStringList{QStringLiteral("Form2Pronto")});
    EXPECT_EQ(inspector.PropertyText(0), QStringLiteral("Form2Pronto"));
    EXPECT_FALSE(SetEventHandler(&other, QStringLiteral("OnPronto"), QStringLiteral("Form1Pronto")));
    inspector.SetValueText(0, QString());
    EXPECT_FALSE(static_cast<bool>(other.OnShow));
    // A label has no registered event.
    inspector.setInstance(label);
    EXPECT_EQ(inspector.PropertyCount(), 0);
}

TEST_F(ComponentInspectorTest, AnUpdateBracketRebuildsOnceAtItsEnd)
{
    inspector.BeginUpdate();
    inspector.setInstance(label);
    inspector.setMode(TRFCInspector::imEvents);
    EXPECT_NE(inspector.RowOf(QStringLiteral("Ativo")), nullptr); // still the old grid
    inspector.setMode(TRFCInspector::imProperties);
    inspector.EndUpdate();
    EXPECT_EQ(inspector.RowOf(QStringLiteral("Ativo")), nullptr);
    EXPECT_NE(inspector.RowOf(QStringLiteral("Caption")), nullptr);
    // The instance gone, the grid empties.
    delete label;
    label = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector.PropertyCount(), 0);
}

TEST_F(ComponentInspectorTest, FollowsTheDesignersSelectionAndTheListSelectsOnTheForm)
{
    auto *designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
    TRFComboBox list;
    list.setComponentInspector(&inspector);
    inspector.setDesigner(designer);
    list.setRoot(&form);
    list.setInstance(&form);
    EXPECT_EQ(inspector.Instance(), &form);
    EXPECT_EQ(list.Components().first(), &form);
    EXPECT_EQ(list.currentText(), QStringLiteral("Form1: TForm"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    designer->setActive(true);

    designer->SelectComponent(label);
    EXPECT_EQ(inspector.Instance(), label);
    EXPECT_EQ(list.currentText(), QStringLiteral("Label1: TLabel"));
    designer->ClearSelection();
    EXPECT_EQ(inspector.Instance(), &form);

    list.setCurrentIndex(static_cast<int>(list.Components().indexOf(sample)));
    emit list.activated(list.currentIndex());
    EXPECT_EQ(designer->Selected(0), sample);
    EXPECT_EQ(inspector.Instance(), sample);

    // A move on the form shows in the grid; a new name shows in the list.
    sample->move(70, 80);
    emit designer->componentChanged(sample);
    EXPECT_EQ(inspector.RowOf("geometry")->text(1), QStringLiteral("(70, 80, 100 x 50)"));
    inspector.SetValueText(indexOf("Name"), QStringLiteral("Amostra"));
    EXPECT_EQ(list.currentText(), QStringLiteral("Amostra: TSample"));

    // The selected instance gone, the grid shows the form.
    delete sample;
    sample = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector.Instance(), &form);
    EXPECT_NE(inspector.RowOf(QStringLiteral("KeyPreview")), nullptr);
}

} // namespace

#include "ComponentInspectorTest.moc"
