/*
 * Tests the property text layer. For each published property type of a test component,
 * WritePropertyText renders the value in a TTextForm, and ReadPropertyText parses it back, using a
 * TReferenceResolver to turn names into objects. The first test walks a table of property, form
 * and expected text, and reads each text back where the row says it should. It then checks that
 * every entry of PropertyTypes() was reached through PropertyTypeOf, so the rows span the whole
 * type table. The second test feeds texts that are no value of their type and expects no result.
 * It also checks ordinal enum reads and how a null reference is written and read.
 */
#include "platform/core/PropertyText.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace kv {

// A component with a published property of every type the table knows.
class TTyped : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Ativo MEMBER ativo)
    Q_PROPERTY(int Quantidade MEMBER quantidade)
    Q_PROPERTY(qlonglong Grande MEMBER grande)
    Q_PROPERTY(double Fator MEMBER fator)
    Q_PROPERTY(QString Titulo MEMBER titulo)
    Q_PROPERTY(QStringList Itens MEMBER itens)
    Q_PROPERTY(QColor Cor MEMBER cor)
    Q_PROPERTY(QFont Fonte MEMBER fonte)
    Q_PROPERTY(TKind Kind MEMBER kind)
    Q_PROPERTY(TOptions Options READ Options WRITE setOptions)
    Q_PROPERTY(QObject *Alvo MEMBER alvo)
    Q_PROPERTY(QRect Area MEMBER area)
public:
    // Q_ENUM below registers the enumerator names, so Kind is written and read as "kSecond" rather
    // than as its ordinal.
    enum TKind { kNone, kFirst, kSecond };
    Q_ENUM(TKind)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    // Q_DECLARE_FLAGS makes TOptions a QFlags of TOption, and Q_FLAG registers it, so a
    // combination is written as a bracketed list of names such as "[opA,opC]".
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    TOptions Options() const { return options; }
    // Options has no MEMBER, so reading and writing it goes through these accessors rather than
    // the field.
    void setOptions(TOptions o) { options = o; }

    bool ativo = true;
    // Negative, so the sign survives each form.
    int quantidade = -42;
    // 9000000000 is above the 32-bit range, so a round trip through a narrower integer would
    // change it.
    qlonglong grande = 9000000000LL;
    double fator = 2.57;
    // The apostrophe and newline drive the Stream quoting: the quote is doubled and the newline is
    // written as #10 outside quotes, giving 'it''s'#10'ok'.
    QString titulo = QStringLiteral("it's\nok");
    QStringList itens{QStringLiteral("a"), QStringLiteral("b'c")};
    // Stream writes alpha first in hex: alpha 40 is 28, then 10, 20, 30 are 0a, 14, 1e, giving
    // #280a141e.
    QColor cor = QColor(10, 20, 30, 40);
    QFont fonte = QFont(QStringLiteral("DejaVu Sans"), 12);
    TKind kind = kSecond;
    // opA|opC is 5, which the writers list as [opA,opC].
    TOptions options = TOptions(opA | opC);
    // Stays null unless a test points it at an object; the first test sets it to an object named
    // Alvo1.
    QObject *alvo = nullptr;
    QRect area = QRect(1, 2, 3, 4);
};

} // namespace kv

using namespace kv;

namespace {

using Form = TTextForm;

// indexOfProperty gives -1 for an unknown name, and property(-1) is an invalid QMetaProperty,
// which callers catch with isValid().
QMetaProperty propertyOf(const QObject &o, const char *name)
{
    return o.metaObject()->property(o.metaObject()->indexOfProperty(name));
}

// Compares a read-back value with the original in the way each kind needs, since QVariant equality
// alone does not fit references or enums.
bool sameValue(const QMetaProperty &p, const QVariant &a, const QVariant &b)
{
    // References compare by object identity, through the QObject pointer each variant holds.
    if (IsReference(p))
        return a.value<QObject *>() == b.value<QObject *>();
    // Enums compare by integer value, so the metatype the reader gives its variant does not
    // matter.
    if (p.isEnumType())
        return a.toInt() == b.toInt();
    return a == b;
}

// Settings files, form files, plug-ins and the inspector write and read every type through the
// one table: what a form writes, it reads back equal (where it reads that type at all).
TEST(PropertyTextTest, EveryTypeWritesItsTextInEachFormAndReadsItBackEqual)
{
    TTyped typed;
    QObject target;
    target.setObjectName(QStringLiteral("Alvo1"));
    // Alvo must name a real object for its Plugin and Stream rows to produce "Alvo1".
    typed.alvo = &target;
    // Matches names without regard to case and yields null for any other name, so a read of Alvo
    // can only find target.
    const TReferenceResolver resolve = [&](const QString &name) -> QObject * {
        return name.compare(target.objectName(), Qt::CaseInsensitive) == 0 ? &target : nullptr;
    };
    // The expected font text is built from QFont::toString at run time, so the Stream row does not
    // depend on how this Qt version spells a font.
    const QString font = QFont(QStringLiteral("DejaVu Sans"), 12).toString();
    // readsBack false covers both a form with no text (nullopt) and a text the reader must refuse,
    // such as "(TStrings)" or the Display font.
    const struct {
        const char *property;
        Form form;
        std::optional<QString> text; // none: the form has no text for the type
        bool readsBack;
    } rows[] = {
        {"Ativo", Form::Settings, QStringLiteral("True"), true},
        {"Ativo", Form::Stream, QStringLiteral("True"), true},
        {"Quantidade", Form::Settings, QStringLiteral("-42"), true},
        {"Quantidade", Form::Display, QStringLiteral("-42"), true},
        {"Grande", Form::Plugin, QStringLiteral("9000000000"), true},
        {"Fator", Form::Settings, QStringLiteral("2.57"), true},
        {"Fator", Form::Stream, QStringLiteral("2.57"), true},
        {"Titulo", Form::Settings, QStringLiteral("it's\nok"), true},
        {"Titulo", Form::Plugin, QStringLiteral("it's\nok"), true},
        {"Titulo", Form::Stream, QStringLiteral("'it''s'#10'ok'"), true},
        {"Itens", Form::Settings, std::nullopt, false},
        {"Itens", Form::Plugin, QStringLiteral("a\nb'c"), true},
        {"Itens", Form::Stream, QStringLiteral("('a', 'b''c')"), true},
        {"Itens", Form::Display, QStringLiteral("(TStrings)"), false},
        {"Cor", Form::Settings, std::nullopt, false},
        {"Cor", Form::Stream, QStringLiteral("#280a141e"), true},
        {"Cor", Form::Display, QStringLiteral("#280A141E"), true},
        {"Fonte", Form::Stream, u'\'' + font + u'\'', true},
        {"Fonte", Form::Display, QStringLiteral("DejaVu Sans, 12pt"), false},
        {"Kind", Form::Settings, QStringLiteral("kSecond"), true},
        {"Kind", Form::Stream, QStringLiteral("kSecond"), true},
        {"Options", Form::Settings, std::nullopt, false},
        {"Options", Form::Stream, QStringLiteral("[opA,opC]"), true},
        {"Options", Form::Display, QStringLiteral("[opA,opC]"), true},
        {"Alvo", Form::Settings, std::nullopt, false},
        {"Alvo", Form::Plugin, QStringLiteral("Alvo1"), true},
        {"Alvo", Form::Stream, QStringLiteral("Alvo1"), true},
        {"Area", Form::Stream, std::nullopt, false},
        {"Area", Form::Display, QStringLiteral("(1, 2, 3 x 4)"), false},
    };
    // Collects the table names of the types the rows reached, for the coverage check after the
    // loop.
    QSet<QString> covered;
    for (const auto &row : rows) {
        const QMetaProperty p = propertyOf(typed, row.property);
        ASSERT_TRUE(p.isValid()) << row.property;
        // A null here would mean the property's type has no entry in the table.
        const TPropertyType *type = PropertyTypeOf(p);
        ASSERT_NE(type, nullptr) << row.property;
        covered.insert(QLatin1String(type->name));
        const QVariant value = p.read(&typed);
        const std::optional<QString> text = WritePropertyText(TValueType::of(p), value, row.form);
        EXPECT_EQ(text, row.text) << row.property << int(row.form);
        // When the form has no text for the type there is nothing to read back.
        if (!text)
            continue;
        const std::optional<QVariant> back = ReadPropertyText(TValueType::of(p), *text, row.form, resolve);
        // Checked both ways: a row marked as not reading back fails if the reader returns a value
        // anyway.
        EXPECT_EQ(back.has_value(), row.readsBack) << row.property << int(row.form);
        // Values are compared only for rows that expect a read; otherwise the has_value check
        // above already decided the row.
        if (back && row.readsBack)
            EXPECT_TRUE(sameValue(p, *back, value)) << row.property << int(row.form) << back->toString().toStdString();
    }
    // Every type of the table has its rows here: a new type cannot drift between the users.
    for (const TPropertyType &type : PropertyTypes())
        EXPECT_TRUE(covered.contains(QLatin1String(type.name))) << type.name;
}

TEST(PropertyTextTest, ReadingRefusesWhatIsNoValueOfTheType)
{
    TTyped typed;
    QObject other;
    other.setObjectName(QStringLiteral("Outro"));
    // Unlike the first test, this resolver matches case-sensitively and knows only "Outro", so
    // "Ninguem" cannot resolve and the Alvo read fails.
    const TReferenceResolver resolve = [&](const QString &name) -> QObject * {
        return name == other.objectName() ? &other : nullptr;
    };
    // Rows probe distinct refusals: trailing junk, a number too large for int, a decimal in words,
    // an open quote, a list without parentheses, bad hex, an unknown enumerator, an out-of-range
    // ordinal, an unknown flag and an unknown name.
    const struct {
        const char *property;
        Form form;
        const char *text;
    } rows[] = {
        {"Ativo", Form::Settings, "yes"},
        {"Quantidade", Form::Settings, "12abc"},
        {"Quantidade", Form::Settings, "99999999999"},
        {"Fator", Form::Stream, "dois"},
        {"Titulo", Form::Stream, "'unterminated"},
        {"Itens", Form::Stream, "'a', 'b'"},
        {"Cor", Form::Stream, "#zz0000"},
        {"Kind", Form::Settings, "kThird"},
        {"Kind", Form::Settings, "7"},
        {"Options", Form::Stream, "[opA,opZ]"},
        {"Alvo", Form::Stream, "Ninguem"},
    };
    for (const auto &row : rows) {
        const QMetaProperty p = propertyOf(typed, row.property);
        // A refused text yields no value at all, rather than a default.
        EXPECT_FALSE(ReadPropertyText(TValueType::of(p), QLatin1String(row.text), row.form, resolve).has_value())
            << row.property << " " << row.text;
    }
    // Enumerations also read by ordinal; no component is nil in form files and empty for plug-ins.
    const QMetaProperty kind = propertyOf(typed, "Kind");
    // "1" is read as an ordinal, giving kFirst, while "7" in the rows above lies past kSecond and
    // is refused.
    EXPECT_EQ(ReadPropertyText(TValueType::of(kind), QStringLiteral("1"), Form::Settings)->toInt(), int(TTyped::kFirst));
    const QMetaProperty alvo = propertyOf(typed, "Alvo");
    // A null reference is written as nil in Stream form.
    EXPECT_EQ(WritePropertyText(TValueType::of(alvo), QVariant::fromValue<QObject *>(nullptr), Form::Stream), QStringLiteral("nil"));
    // In Plugin form the same null writes an empty string.
    EXPECT_EQ(WritePropertyText(TValueType::of(alvo), QVariant::fromValue<QObject *>(nullptr), Form::Plugin), QString());
    // nil is accepted in any case when reading.
    EXPECT_EQ(ReadPropertyText(TValueType::of(alvo), QStringLiteral("NIL"), Form::Stream, resolve)->value<QObject *>(), nullptr);
    // Plugin form resolves the name through the resolver.
    EXPECT_EQ(ReadPropertyText(TValueType::of(alvo), QStringLiteral("Outro"), Form::Plugin, resolve)->value<QObject *>(), &other);
}

} // namespace

#include "PropertyTextTest.moc"
