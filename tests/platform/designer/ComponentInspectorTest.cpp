/*
 * Tests drive the property inspector over a 400 x 300 form that holds a sample control with one
 * published property of each kind the grid edits, a label, a plain component, and a second form
 * that has a component of its own. The fixture builds these and then points the inspector at the
 * sample. Each test reads rows and values, opens a row's editor through EditRow or a nested part
 * row, edits it, and then checks the live component, the messages caught by the recording sink and
 * the propertyEdited signal. Later tests connect that signal to a TRFDesigner's
 * RecordPropertyChanges, so that undo and redo and edits across several selected components can be
 * checked.
 */
#include "platform/designer/ComponentInspector.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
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
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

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
    // Q_ENUM lets the grid list the names in declaration order, so the Kind combo offers kNone,
    // kFirst and kSecond, and Key_Down from index 0 lands on kFirst.
    enum TKind { kNone, kFirst, kSecond };
    Q_ENUM(TKind)
    enum TOption { opA = 1, opB = 2, opC = 4, opAB = 3 };
    // opAB equals opA | opB (3), a mask rather than a single bit, and the Options row gets no
    // nested check box for it. Only opA, opB and opC have rows.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    explicit TSample(QWidget *parent = nullptr) : QWidget(parent) {}
    // SoLeitura has a READ and no WRITE. The expected name list in the first test leaves it out,
    // just as it leaves out Oculta, which is DESIGNABLE false.
    int soLeitura() const { return 1; }
    TOptions Options() const { return options; }
    void setOptions(TOptions o) { options = o; }

    // These starting values are the texts the type-name test expects: False, 3, 1.5, Um, kNone,
    // [opB] and #FFFF0000 for red.
    bool ativo = false;
    int quantidade = 3;
    double fator = 1.5;
    QString titulo = QStringLiteral("Um");
    TKind kind = kNone;
    // Starting at opB (2) means a click on opC gives opB | opC = 6, shown as [opB,opC], and a
    // later click on opB leaves opC alone.
    TOptions options = opB;
    QColor cor = Qt::red;
    QStringList itens;
    // Fonte is typed TComponent *, so only TComponents are offered for it and a label is refused.
    // Qualquer is a plain QObject * and does list Label1.
    TComponent *fonte = nullptr;
    QObject *qualquer = nullptr;
};

// A control whose title refuses an empty text, as setters that check their value do.
class TStrict : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Titulo READ Titulo WRITE setTitulo)
public:
    using QWidget::QWidget;
    QString Titulo() const { return titulo_; }
    void setTitulo(const QString &text)
    {
        // The exception escapes SetValueText. runGuarded turns it into one sink message and a
        // false result, as the multi-selection refusal test checks.
        if (text.isEmpty())
            throw Exception(QStringLiteral("O título não pode ficar vazio"));
        titulo_ = text;
    }

private:
    // The title starts non-empty, so a refused empty text can be seen to leave "Dois" in place.
    QString titulo_ = QStringLiteral("Dois");
};

// A class that lists the values of one of its text properties.
class TListed : public TSample {
    Q_OBJECT
public:
    using TSample::TSample;
};

} // namespace kv

using namespace kv;

namespace {

// Before each test, Form1 holds Sample1 at (10, 20, 100, 50), Label1 at (200, 20, 80, 16) and
// Fonte1, and Form2 holds Fonte2. The inspector's root is the application object and its instance
// is the sample.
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

    // Returns the inspector's index for the name. The type-name loop asserts it is at least 0
    // before using it.
    int indexOf(const QString &name) const { return inspector.PropertyIndex(name); }
    // The editor of a row, opened as a click on the row opens it.
    template <class W> W *editor(const QString &name)
    {
        // A row name that is not shown gives no row, and an editor of a different widget class
        // fails the qobject_cast. In both cases the result is nullptr, which lets tests assert
        // which kind of editor a property gets.
        QTreeWidgetItem *row = inspector.RowOf(name);
        return row ? qobject_cast<W *>(inspector.EditRow(row)) : nullptr;
    }
    // Searches only the direct child rows by their column-0 text. A part that has no row, such as
    // opAB or AlignLeading, yields nullptr.
    template <class W> W *nested(const QString &name, const QString &part)
    {
        QTreeWidgetItem *row = inspector.RowOf(name);
        for (int i = 0; row && i < row->childCount(); ++i)
            if (row->child(i)->text(0) == part)
                return qobject_cast<W *>(inspector.EditRow(row->child(i)));
        return nullptr;
    }
    // Column 1 holds the value text. A missing row gives an empty string instead of a null
    // dereference.
    QString shown(const QString &name) const { return inspector.RowOf(name) ? inspector.RowOf(name)->text(1) : QString(); }
    // Collects names in the inspector's index order, which the first test expects sorted without
    // regard to case ("Cor" < "enabled" < "Fator", "font" < "Fonte").
    QStringList names() const
    {
        QStringList list;
        for (int i = 0; i < inspector.PropertyCount(); ++i)
            list.append(inspector.PropertyName(i));
        return list;
    }

    // Declared first, so it is constructed before and destroyed after the forms and the inspector.
    // Messages raised while they are torn down still have a sink.
    ScopedRecordingSink sink;
    TForm form;
    TForm other;
    TSample *sample = nullptr;
    TLabel *label = nullptr;
    TComponent *source = nullptr;
    TComponent *otherSource = nullptr;
    // Declared last, so it is destroyed before both forms whose components it may still show.
    TRFCInspector inspector;
};

TEST_F(ComponentInspectorTest, ListsThePublishedPropertiesSortedByName)
{
    // A sorted list with no SoLeitura and no Oculta: read-only and non-designable properties are
    // not published as rows.
    EXPECT_EQ(names(), (QStringList{"Ativo", "Cor", "enabled", "Fator", "font", "Fonte", "Height", "Itens", "Kind", "Left",
                                    "Name", "Options", "Qualquer", "Quantidade", "Titulo", "toolTip", "Top", "Visible",
                                    "Width"}));
    inspector.setInstance(label);
    EXPECT_TRUE(names().contains(QStringLiteral("Caption")));
    // A bit with two names is one flag.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inspector.RefreshValues();
    EXPECT_EQ(inspector.RowOf(QStringLiteral("alignment"))->text(1), QStringLiteral("[AlignLeft,AlignVCenter]"));
    EXPECT_EQ(nested<QCheckBox>("alignment", "AlignLeading"), nullptr);
    // The label publishes Caption, while its Qt text and styleSheet properties stay out of the
    // grid.
    EXPECT_FALSE(names().contains(QStringLiteral("styleSheet")));
    EXPECT_FALSE(names().contains(QStringLiteral("text")));
    // A form also publishes its caption and colour.
    EXPECT_FALSE(names().contains(QStringLiteral("Color")));
    form.setWindowTitle(QStringLiteral("Etiquetas"));
    inspector.setInstance(&form);
    for (const char *name : {"KeyPreview", "Caption", "Color", "Visible", "Left", "Width"})
        EXPECT_TRUE(names().contains(QLatin1String(name))) << name;
    EXPECT_EQ(shown(QStringLiteral("Caption")), QStringLiteral("Etiquetas"));
    // The form's Color is shown as its window palette colour in #AARRGGBB form, upper case.
    EXPECT_EQ(inspector.PropertyText(indexOf("Color")), form.palette().color(QPalette::Window).name(QColor::HexArgb).toUpper());
    // A form shown for designing stays as it is: its Visible has no editor and takes no value.
    EXPECT_EQ(inspector.EditRow(inspector.RowOf(QStringLiteral("Visible"))), nullptr);
    inspector.SetValueText(indexOf("Visible"), QStringLiteral("True"));
    EXPECT_FALSE(form.isVisible());
}

// Each row gives the name, the expected PropertyTypeName and the expected value text. The geometry
// rows come from setBounds(10, 20, 100, 50). Both pointer properties are typed TComponent, a
// string list shows the fixed text "(TStrings)", and a null reference shows empty text.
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
        {"Left", "int", "10"},
        {"Top", "int", "20"},
        {"Width", "int", "100"},
        {"Height", "int", "50"},
        {"Visible", "bool", "True"},
        {"Fonte", "TComponent", ""},
        {"Qualquer", "TComponent", ""},
        {"Name", "QString", "Sample1"},
    };
    for (const auto &row : rows) {
        const int index = indexOf(QLatin1String(row.name));
        ASSERT_GE(index, 0) << row.name;
        // PropertyText and the grid's column 1 must agree for every row.
        EXPECT_EQ(inspector.PropertyTypeName(index), QLatin1String(row.type)) << row.name;
        EXPECT_EQ(inspector.PropertyText(index), QLatin1String(row.text)) << row.name;
        EXPECT_EQ(inspector.RowOf(QLatin1String(row.name))->text(1), QLatin1String(row.text)) << row.name;
    }
    EXPECT_TRUE(inspector.IsObjectProperty(indexOf("Fonte")));
    EXPECT_FALSE(inspector.IsObjectProperty(indexOf("Titulo")));
    // PropertyCount is one past the last valid index, so HasProperty rejects it.
    EXPECT_FALSE(inspector.HasProperty(inspector.PropertyCount()));
}

TEST_F(ComponentInspectorTest, EachEditorChangesTheLiveComponentAtOnce)
{
    // The spy counts one propertyEdited emission per committed edit. The count is checked against
    // the eleven edits below.
    QSignalSpy edits(&inspector, &TRFCInspector::propertyEdited);

    // The check box starts unchecked (ativo = false), so one click commits true.
    editor<QCheckBox>("Ativo")->click();
    EXPECT_TRUE(sample->ativo);
    editor<QSpinBox>("Quantidade")->setValue(42);
    EXPECT_EQ(sample->quantidade, 42);
    editor<QDoubleSpinBox>("Fator")->setValue(2.25);
    EXPECT_DOUBLE_EQ(sample->fator, 2.25);
    QLineEdit *title = editor<QLineEdit>("Titulo");
    ASSERT_NE(title, nullptr);
    title->selectAll();
    // selectAll makes the typed text replace "Um" instead of appending to it. Return commits the
    // edit.
    QTest::keyClicks(title, "Dois");
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(sample->titulo, QStringLiteral("Dois"));

    auto *kind = editor<QComboBox>("Kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(inspector.ValuesList(indexOf("Kind")), (QStringList{"kNone", "kFirst", "kSecond"}));
    // The combo already shows index 0 (kNone), so no edit is recorded here. The Key_Down that
    // follows is the one Kind edit.
    kind->setCurrentIndex(0);
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(sample->kind, TSample::kFirst);

    // Sets and compound values are edited in nested rows.
    auto *flagC = nested<QCheckBox>("Options", "opC");
    ASSERT_NE(flagC, nullptr);
    EXPECT_EQ(nested<QCheckBox>("Options", "opAB"), nullptr); // masks are no flags of their own
    flagC->click();
    // opB | opC = 2 | 4 = 6.
    EXPECT_EQ(sample->options, TSample::TOptions(TSample::opB | TSample::opC));
    EXPECT_EQ(inspector.RowOf("Options")->text(1), QStringLiteral("[opB,opC]"));
    nested<QCheckBox>("Options", "opB")->click();
    EXPECT_EQ(sample->options, TSample::TOptions(TSample::opC));

    // Width is set first, then Left. Top and Height keep their fixture values, which gives (30,
    // 20, 140, 50).
    editor<QSpinBox>("Width")->setValue(140);
    editor<QSpinBox>("Left")->setValue(30);
    EXPECT_EQ(sample->geometry(), QRect(30, 20, 140, 50));
    EXPECT_EQ(shown("Width"), QStringLiteral("140"));

    nested<QCheckBox>("font", "Bold")->click();
    EXPECT_TRUE(sample->font().bold());
    QSpinBox *size = nested<QSpinBox>("font", "Size");
    ASSERT_NE(size, nullptr);
    size->setValue(17);
    // The check accepts either size unit, since a QFont stores its size in points or in pixels.
    EXPECT_TRUE(sample->font().pointSize() == 17 || sample->font().pixelSize() == 17);

    // Colours, fonts and string lists open their dialogs from a button.
    EXPECT_NE(editor<QPushButton>("Cor"), nullptr);
    EXPECT_NE(editor<QPushButton>("font"), nullptr);
    EXPECT_NE(editor<QPushButton>("Itens"), nullptr);
    EXPECT_TRUE(sink->messages.isEmpty());
    // One signal per edit: the place where an edit is recorded for undo, with the Qt property
    // that holds the value.
    ASSERT_EQ(edits.count(), 11);
    // Each signal carries a list of TPropertyChange with the component, the Qt property name and
    // the before and after values. With one instance the list has one entry.
    const auto first = edits.first().at(0).value<QList<TPropertyChange>>();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().component, sample);
    EXPECT_EQ(first.first().property, QByteArray("Ativo"));
    EXPECT_EQ(first.first().before, QVariant(false));
    EXPECT_EQ(first.first().after, QVariant(true));
    // Index 8 is the Left edit. It is recorded on the Qt property geometry, with the whole
    // rectangle as the after value.
    const auto left = edits.at(8).at(0).value<QList<TPropertyChange>>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().property, QByteArray("geometry"));
    EXPECT_EQ(left.first().after, QVariant(QRect(30, 20, 140, 50)));
}

TEST_F(ComponentInspectorTest, EditorsShowChangesMadeElsewhereAfterARefresh)
{
    // The editor is opened before the change, so the test checks that RefreshValues also updates
    // an open editor and not just the row text.
    auto *quantity = editor<QSpinBox>("Quantidade");
    ASSERT_NE(quantity, nullptr);
    sample->quantidade = 9;
    sample->move(50, 60);
    inspector.RefreshValues();
    EXPECT_EQ(quantity->value(), 9);
    EXPECT_EQ(shown("Top"), QStringLiteral("60"));
}

// Each row is one refused input: a name another component already has, a name that starts with a
// digit, an enum name that does not exist, and a component name that no form holds.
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
        // runGuarded returns false when the call threw. The value text must match the one read
        // before, and exactly one message must name the reason.
        EXPECT_FALSE(runGuarded([&] { inspector.SetValueText(indexOf(QLatin1String(row.property)), QLatin1String(row.typed)); }));
        EXPECT_EQ(inspector.PropertyText(indexOf(QLatin1String(row.property))), before) << row.typed;
        ASSERT_EQ(sink->messages.size(), 1) << row.typed;
        EXPECT_EQ(sink->messages.first().text, QLatin1String(row.message));
    }
    // Through the grid: the error box, and the line edit back to the name.
    sink->messages.clear();
    // Typing through the editor: after the refused Return, the line edit goes back to the current
    // name and one message is raised.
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
    // A lower-case qualified name still resolves to Fonte2. The shown text then uses the
    // component's own spelling, Form2.Fonte2.
    box->lineEdit()->setText(QStringLiteral("form2.fonte2"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sample->fonte, otherSource);
    EXPECT_EQ(inspector.PropertyText(fonte), QStringLiteral("Form2.Fonte2"));
    inspector.SetValueText(fonte, QStringLiteral("Fonte1"));
    EXPECT_EQ(sample->fonte, source);
    // SetObjectValue checks the component against the property's type. A TLabel is refused with
    // false, and Fonte keeps Fonte1.
    EXPECT_FALSE(inspector.SetObjectValue(fonte, label));
    EXPECT_EQ(sample->fonte, source);
    // Empty text sets the reference to nullptr, matching the empty first entry of the list.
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

TEST_F(ComponentInspectorTest, ValuesAreNeverCutTheValueColumnWidensAndToolTipsCarryTheWholeText)
{
    // The grid must be shown and exposed, since column widths and the viewport size depend on a
    // real layout.
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    // Four repeats make the text wider than the 300-pixel inspector, so the value cannot fit
    // without scrolling.
    const QString longTitle = QStringLiteral("Etiqueta de gôndola com preço promocional ").repeated(4);
    sample->titulo = longTitle;
    inspector.RefreshValues();
    QTreeWidgetItem *row = inspector.RowOf(QStringLiteral("Titulo"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), longTitle);
    EXPECT_EQ(row->toolTip(1), longTitle);
    // The name column's tool tip reads "name: type".
    EXPECT_EQ(row->toolTip(0), QStringLiteral("Titulo: QString"));
    // The value column holds the whole text, however far the splitter moves.
    const int needed = inspector.Grid()->fontMetrics().horizontalAdvance(longTitle);
    EXPECT_GE(inspector.Grid()->columnWidth(1), needed);
    EXPECT_GT(needed, inspector.Grid()->viewport()->width()); // the grid scrolls instead of cutting
    // Widening the name column to 220 must not shrink the value column below the text's advance.
    inspector.Grid()->header()->resizeSection(0, 220);
    EXPECT_EQ(inspector.Grid()->columnWidth(0), 220);
    EXPECT_GE(inspector.Grid()->columnWidth(1), needed);
    // Short values again: the column narrows back, still filling the view.
    sample->titulo = QStringLiteral("Um");
    inspector.RefreshValues();
    EXPECT_LT(inspector.Grid()->columnWidth(1), needed);
    // After a short value, the value column narrows back, but the two columns together still span
    // the viewport.
    EXPECT_GE(inspector.Grid()->columnWidth(0) + inspector.Grid()->columnWidth(1), inspector.Grid()->viewport()->width());
}

TEST_F(ComponentInspectorTest, OnlyTheRowBeingEditedHasAnEditorAndLeavingItTakesWhatWasTyped)
{
    QTreeWidget *grid = inspector.Grid();
    // Counts column-1 item widgets over every row, nested part rows included, which is how many
    // editors are open.
    const auto editors = [grid] {
        int count = 0;
        for (QTreeWidgetItemIterator it(grid); *it; ++it)
            count += grid->itemWidget(*it, 1) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(editors(), 0);
    auto *title = editor<QLineEdit>("Titulo");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(editors(), 1);
    title->selectAll();
    QTest::keyClicks(title, "Tres");
    // Typing alone does not write the property. The text is taken when the row is left.
    EXPECT_EQ(sample->titulo, QStringLiteral("Um")); // not taken yet
    // Opening another row's editor commits "Tres" from the line edit and removes the widget from
    // the Titulo row.
    ASSERT_NE(editor<QSpinBox>("Quantidade"), nullptr);
    EXPECT_EQ(sample->titulo, QStringLiteral("Tres"));
    EXPECT_EQ(grid->itemWidget(inspector.RowOf(QStringLiteral("Titulo")), 1), nullptr);
    // After pending events run, exactly one editor, the new spin box, remains.
    QCoreApplication::processEvents();
    EXPECT_EQ(editors(), 1);
    // Another component: no editor is left open.
    inspector.setInstance(label);
    QCoreApplication::processEvents();
    EXPECT_EQ(editors(), 0);
    EXPECT_EQ(inspector.CurrentEditor(), nullptr);
}

// Each row types a value and gives the value taken. Anything beyond ±MaxControlExtent is clamped
// to it, and a negative height becomes 0.
TEST_F(ComponentInspectorTest, GeometryBeyondWhatAScreenShowsIsClampedWithAMessageNamingTheProperty)
{
    const struct {
        const char *property;
        int typed;
        int taken;
    } rows[] = {
        {"Left", 100000, MaxControlExtent},
        {"Top", -2147483647 - 1, -MaxControlExtent},
        {"Width", 2147483647, MaxControlExtent},
        {"Height", -5, 0},
        {"Width", 120, 120},
    };
    for (const auto &row : rows) {
        sink->messages.clear();
        const QString name = QLatin1String(row.property);
        inspector.SetValueText(indexOf(name), QString::number(row.typed));
        EXPECT_EQ(inspector.PropertyText(indexOf(name)), QString::number(row.taken)) << row.property << row.typed;
        // Values taken as typed, such as Width 120, raise no message. A clamped value raises one
        // message that starts with "Name: " and contains the typed number.
        if (row.typed == row.taken) {
            EXPECT_TRUE(sink->messages.isEmpty());
            continue;
        }
        ASSERT_EQ(sink->messages.size(), 1) << row.property;
        EXPECT_TRUE(sink->messages.first().text.startsWith(name + QStringLiteral(": "))) << sink->messages.first().text.toStdString();
        EXPECT_TRUE(sink->messages.first().text.contains(QString::number(row.typed)));
    }
    // The last Width row (120) overrides the earlier clamp, giving (Max, -Max, 120, 0).
    EXPECT_EQ(sample->geometry(), QRect(MaxControlExtent, -MaxControlExtent, 120, 0));
}

TEST_F(ComponentInspectorTest, TheFilterNarrowsTheRowsToTheNamesThatHoldItsText)
{
    const auto visible = [this] {
        QStringList list;
        for (int i = 0; i < inspector.PropertyCount(); ++i)
            if (!inspector.RowOf(inspector.PropertyName(i))->isHidden())
                list.append(inspector.PropertyName(i));
        return list;
    };
    // Matching ignores case and takes any substring: "QUA" keeps Qualquer and Quantidade.
    inspector.FilterBox()->setText(QStringLiteral("QUA"));
    EXPECT_EQ(visible(), (QStringList{"Qualquer", "Quantidade"}));
    // A part's name shows its row, opened.
    inspector.FilterBox()->setText(QStringLiteral("opc"));
    EXPECT_EQ(visible(), QStringList{"Options"});
    QTreeWidgetItem *options = inspector.RowOf(QStringLiteral("Options"));
    EXPECT_TRUE(options->isExpanded());
    QStringList parts;
    for (int i = 0; i < options->childCount(); ++i)
        if (!options->child(i)->isHidden())
            parts.append(options->child(i)->text(0));
    EXPECT_EQ(parts, QStringList{"opC"});
    // The filter stays over another component's rows.
    inspector.FilterBox()->setText(QStringLiteral("eig"));
    inspector.setInstance(label);
    EXPECT_EQ(visible(), QStringList{"Height"});
    inspector.FilterBox()->clear();
    EXPECT_EQ(visible().size(), inspector.PropertyCount());
}

TEST_F(ComponentInspectorTest, ValuesThatDifferFromANewComponentOfTheClassShowInBold)
{
    // Registering TLabel gives the inspector a class it can create to compare values with.
    RegisterControlClass<TLabel>("TLabel");
    inspector.setInstance(label);
    const auto bold = [this](const char *name) { return inspector.RowOf(QLatin1String(name))->font(1).bold(); };
    label->setText(QStringLiteral("Preço"));
    inspector.RefreshValues();
    EXPECT_TRUE(inspector.IsChanged(indexOf("Caption")));
    EXPECT_TRUE(bold("Caption"));
    // Left is 200 here, and a newly created label is compared with it. enabled and Visible match
    // that label's values and stay regular weight.
    EXPECT_TRUE(bold("Left")); // placed at 200
    EXPECT_FALSE(bold("enabled"));
    EXPECT_FALSE(bold("Visible"));
    // An empty caption equals the compared label's value again, so the bold goes away.
    inspector.SetValueText(indexOf("Caption"), QString());
    EXPECT_FALSE(bold("Caption"));
    // A class that cannot be created has nothing to compare with.
    inspector.setInstance(sample);
    // TSample is never registered, so IsChanged has nothing to compare with and reports false.
    EXPECT_FALSE(inspector.IsChanged(indexOf("Quantidade")));
}

// The designer's selection: the rows of the first selected component, an edit on every selected
// component that has the property, one undo step.
TEST_F(ComponentInspectorTest, AnEditWithSeveralComponentsSelectedSetsEveryOneOfThemAsOneUndoStep)
{
    // label2 gets a 20-point font so the Bold edit below can show that each component keeps its
    // own size.
    auto *designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
    auto *label2 = form.create<TLabel>(QStringLiteral("Label2"));
    QFont big = label2->font();
    big.setPointSize(20);
    label2->setFont(big);
    const int labelSize = label->font().pointSize();
    inspector.setDesigner(designer);
    QObject::connect(&inspector, &TRFCInspector::propertyEdited, designer, &TRFDesigner::RecordPropertyChanges);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    designer->setActive(true);
    designer->SelectComponent(label);
    designer->ToggleSelection(label2);
    designer->ToggleSelection(sample);
    // Instance is the first selected component. Instances lists all of them in selection order.
    EXPECT_EQ(inspector.Instance(), label);
    EXPECT_EQ(inspector.Instances(), (QList<QObject *>{label, label2, sample}));

    // Only the two labels publish Caption. The sample has no such property and is skipped.
    inspector.SetValueText(indexOf("Caption"), QStringLiteral("Promoção"));
    EXPECT_EQ(label->text(), QStringLiteral("Promoção"));
    EXPECT_EQ(label2->text(), QStringLiteral("Promoção"));
    inspector.SetValueText(indexOf("Top"), QStringLiteral("40"));
    EXPECT_EQ(label->y(), 40);
    EXPECT_EQ(label2->y(), 40);
    EXPECT_EQ(sample->y(), 40);
    // A part changes only that part of each one's value.
    nested<QCheckBox>("font", "Bold")->click();
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label2->font().bold());
    EXPECT_TRUE(sample->font().bold());
    EXPECT_EQ(label2->font().pointSize(), 20);
    EXPECT_EQ(label->font().pointSize(), labelSize);
    // A name belongs to one component.
    inspector.SetValueText(indexOf("Name"), QStringLiteral("Preco"));
    EXPECT_EQ(label->objectName(), QStringLiteral("Preco"));
    EXPECT_EQ(label2->objectName(), QStringLiteral("Label2"));

    // Four edits make four undo steps, taken back in reverse order.
    designer->Undo(); // the name
    designer->Undo(); // bold, on all three
    EXPECT_FALSE(label->font().bold());
    EXPECT_FALSE(label2->font().bold());
    EXPECT_FALSE(sample->font().bold());
    designer->Undo(); // the top, on all three
    EXPECT_EQ(label->y(), 20);
    EXPECT_EQ(sample->y(), 20);
    // label2 was created without setBounds, so its Top returns to 0 and not to 20.
    EXPECT_EQ(label2->y(), 0);
    designer->Undo(); // the caption of both labels
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(label2->text(), QString());
    EXPECT_FALSE(designer->CanUndo());
    // Redo replays the caption step on both labels.
    designer->Redo();
    EXPECT_EQ(label2->text(), QStringLiteral("Promoção"));
}

// A component that refuses the value stops the edit with its message; what the components before
// it took is still one step of the undo, so the session knows of it and can take it back.
TEST_F(ComponentInspectorTest, AnEditThatOneSelectedComponentRefusesLeavesAnUndoStepForTheOthers)
{
    // Selection order puts the sample before the strict control, so the sample takes the empty
    // title before the strict control throws.
    auto *designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
    auto *strict = form.create<TStrict>(QStringLiteral("Strict1"));
    inspector.setDesigner(designer);
    QObject::connect(&inspector, &TRFCInspector::propertyEdited, designer, &TRFDesigner::RecordPropertyChanges);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    designer->setActive(true);
    designer->SelectComponent(sample);
    designer->ToggleSelection(strict);
    // MarkSaved clears the modified flag. IsModified below is true only because the partial edit
    // became an undo step.
    designer->MarkSaved();

    EXPECT_FALSE(runGuarded([&] { inspector.SetValueText(indexOf("Titulo"), QString()); }));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages.first().text, QStringLiteral("O título não pode ficar vazio"));
    EXPECT_EQ(sample->titulo, QString());
    EXPECT_EQ(strict->Titulo(), QStringLiteral("Dois"));
    EXPECT_TRUE(designer->IsModified());
    designer->Undo();
    EXPECT_EQ(sample->titulo, QStringLiteral("Um"));
}

TEST_F(ComponentInspectorTest, UndoingARenameMadeInTheInspectorRenamesBackAndRedoAgain)
{
    auto *designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
    inspector.setDesigner(designer);
    QObject::connect(&inspector, &TRFCInspector::propertyEdited, designer, &TRFDesigner::RecordPropertyChanges);
    // Two steps: the rename, then Quantidade = 7.
    inspector.SetValueText(indexOf("Name"), QStringLiteral("Amostra"));
    inspector.SetValueText(indexOf("Quantidade"), QStringLiteral("7"));
    designer->Undo();
    EXPECT_EQ(sample->quantidade, 3);
    designer->Undo();
    EXPECT_EQ(sample->objectName(), QStringLiteral("Sample1"));
    // After undo, FindComponent locates the sample under its old name again.
    EXPECT_EQ(form.FindComponent(QStringLiteral("Sample1")), sample);
    designer->Redo();
    EXPECT_EQ(sample->objectName(), QStringLiteral("Amostra"));
    designer->Redo();
    EXPECT_EQ(sample->quantidade, 7);
    // The form's own caption is found too.
    inspector.setInstance(&form);
    // The form's title was never set in the fixture, so undoing the caption edit leaves it empty.
    inspector.SetValueText(indexOf("Caption"), QStringLiteral("Etiquetas"));
    designer->Undo();
    EXPECT_EQ(form.windowTitle(), QString());
}

TEST_F(ComponentInspectorTest, ATextPropertyWithListedValuesOffersThemInAListAsWideAsTheLongest)
{
    const QString longest = QStringLiteral("descricao_completa_do_produto_para_a_etiqueta");
    // The values are registered against TListed's metaobject. The callback receives the component,
    // so the first entry is that component's object name.
    RegisterPropertyValues(TListed::staticMetaObject, "Titulo", [longest](const QObject *c) {
        return QStringList{c->objectName(), QStringLiteral("Um"), longest};
    });
    inspector.setInstance(form.create<TListed>(QStringLiteral("Listed1")));
    EXPECT_EQ(inspector.ValuesList(indexOf("Titulo")), (QStringList{"Listed1", "Um", longest}));
    auto *box = editor<QComboBox>("Titulo");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    // The popup's minimum width is more than the longest entry's text advance, so no entry is cut.
    EXPECT_GT(box->view()->minimumWidth(), box->view()->fontMetrics().horizontalAdvance(longest));
    box->setCurrentIndex(2);
    // setCurrentIndex does not emit textActivated, so the test emits it with the chosen text to
    // commit the value.
    emit box->textActivated(box->currentText());
    EXPECT_EQ(static_cast<TListed *>(inspector.Instance())->titulo, longest);
    // Other classes keep their line edit.
    inspector.setInstance(sample);
    EXPECT_NE(editor<QLineEdit>("Titulo"), nullptr);
}

TEST_F(ComponentInspectorTest, EventsBindTheFormsHandlersByName)
{
    QStringList calls;
    // The event named OnPronto is tied to TForm::OnShow. Handlers are registered per form under
    // the names listed in the event's combo.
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
    // Key_Down moves from the empty entry to Form2Pronto, which binds it to OnShow. Calling OnShow
    // then runs it.
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(static_cast<bool>(other.OnShow));
    other.OnShow(&other);
    EXPECT_EQ(calls, QStringList{QStringLiteral("Form2Pronto")});
    EXPECT_EQ(inspector.PropertyText(0), QStringLiteral("Form2Pronto"));
    // SetEventHandler refuses a handler from a form other than the component's own.
    EXPECT_FALSE(SetEventHandler(&other, QStringLiteral("OnPronto"), QStringLiteral("Form1Pronto")));
    inspector.SetValueText(0, QString());
    EXPECT_FALSE(static_cast<bool>(other.OnShow));
    // A label has no registered event.
    inspector.setInstance(label);
    // The label's class has no registered event, so the events grid is empty.
    EXPECT_EQ(inspector.PropertyCount(), 0);
}

TEST_F(ComponentInspectorTest, AnUpdateBracketRebuildsOnceAtItsEnd)
{
    inspector.BeginUpdate();
    inspector.setInstance(label);
    inspector.setMode(TRFCInspector::imEvents);
    // Within the bracket, neither the instance change nor the mode changes rebuild the grid, so
    // the sample's rows remain.
    EXPECT_NE(inspector.RowOf(QStringLiteral("Ativo")), nullptr); // still the old grid
    inspector.setMode(TRFCInspector::imProperties);
    // EndUpdate rebuilds once, for the label in properties mode.
    inspector.EndUpdate();
    EXPECT_EQ(inspector.RowOf(QStringLiteral("Ativo")), nullptr);
    EXPECT_NE(inspector.RowOf(QStringLiteral("Caption")), nullptr);
    // The instance gone, the grid empties.
    delete label;
    label = nullptr;
    // Pending events are processed before the check, after which the grid holds no rows.
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector.PropertyCount(), 0);
}

TEST_F(ComponentInspectorTest, FollowsTheDesignersSelectionAndTheListSelectsOnTheForm)
{
    auto *designer = form.create<TRFDesigner>(QStringLiteral("Designer1"));
    // The combo lists the root's components as "Name: Class", with the form first. It is tied to
    // the inspector so that each follows the other.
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
    // With nothing selected, the inspector falls back to the form.
    designer->ClearSelection();
    EXPECT_EQ(inspector.Instance(), &form);

    list.setCurrentIndex(static_cast<int>(list.Components().indexOf(sample)));
    // setCurrentIndex does not emit activated, so the test emits it to act as a user's choice. The
    // designer then selects the sample.
    emit list.activated(list.currentIndex());
    EXPECT_EQ(designer->Selected(0), sample);
    EXPECT_EQ(inspector.Instance(), sample);

    // A move on the form shows in the grid; a new name shows in the list.
    sample->move(70, 80);
    // componentChanged makes the grid reread the sample's geometry.
    emit designer->componentChanged(sample);
    EXPECT_EQ(shown("Left"), QStringLiteral("70"));
    EXPECT_EQ(shown("Top"), QStringLiteral("80"));
    inspector.SetValueText(indexOf("Name"), QStringLiteral("Amostra"));
    EXPECT_EQ(list.currentText(), QStringLiteral("Amostra: TSample"));

    // The selected instance gone, the grid shows the form.
    delete sample;
    sample = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector.Instance(), &form);
    // KeyPreview is a form property, so its row shows that the grid now holds the form's rows.
    EXPECT_NE(inspector.RowOf(QStringLiteral("KeyPreview")), nullptr);
}

} // namespace

#include "ComponentInspectorTest.moc"
