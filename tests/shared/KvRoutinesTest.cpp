// The shared routines (messages, conversions, text helpers, shell action).
// FormatMoney's expected values come from Free Pascal (fpc 3.2.2): FormatMoney's steps
// written with SysUtils FloatToStr, StringReplace, StrToFloat and FormatFloat under a
// TFormatSettings of DecimalSeparator ',' and ThousandSeparator '.'.
#include "shared/KvRoutines.h"

#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"
#include "support/RecordingSink.h"
#include "support/ScopedFormatSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <climits>
#include <clocale>
#include <string>

using namespace kv;

namespace {

// Records messages and beeps in one sequence, to check that the sound comes before the box.
class SequenceSink : public MessageSink {
public:
    // Returns false for every box, so a confirmation shown through this sink reads as No.
    bool show(MessageKind kind, const QString &text) override
    {
        // Kind and text go into one string so the order against beeps can be compared as a list.
        // JoinValues starts its text with a blank, so expected entries have two blanks after the
        // kind number.
        events.append(QStringLiteral("show %1 %2").arg(int(kind)).arg(text));
        return false;
    }
    // Beeps go into the same list as boxes, which keeps their relative order visible.
    void beep(BeepKind kind) override { events.append(QStringLiteral("beep %1").arg(int(kind))); }
    QStringList events;
};

// Installs a fresh SequenceSink for the lifetime of the object and puts the previous sink back on
// destruction. sink_ is declared before previous_, so it is built first and is already set when it
// is handed to setMessageSink; swapping the two members would install an empty pointer.
class ScopedSequenceSink {
public:
    ScopedSequenceSink() : sink_(std::make_shared<SequenceSink>()), previous_(setMessageSink(sink_)) {}
    ~ScopedSequenceSink() { setMessageSink(previous_); }
    // Lets a test reach the recorded events as sink->events.
    SequenceSink *operator->() const { return sink_.get(); }

private:
    std::shared_ptr<SequenceSink> sink_;
    std::shared_ptr<MessageSink> previous_;
};

// Records what ShellOpenFile hands on instead of starting anything.
class ScopedShellRecorder {
public:
    // One handed-on request: the path or address as given and the verb number.
    struct Call {
        QString file;
        int verb;
    };
    // The handler captures this, so calls are recorded into this object's list only while it is
    // installed. The destructor puts back whatever handler was active before.
    ScopedShellRecorder()
        : previous_(setShellHandler([this](const QString &file, int verb) {
              calls.append({file, verb});
          }))
    {
    }
    ~ScopedShellRecorder() { setShellHandler(previous_); }
    QList<Call> calls;

private:
    ShellHandler previous_;
};

// Day count from 30 December 1899, the day number Variant::date takes in these tests; a fraction
// adds the time of day. For example, encodeDate(1899, 12, 31) is 1.
double encodeDate(int y, int m, int d)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

} // namespace

// ---- JoinValues -----------------------------------------------------------------------------

TEST(JoinValues, KindsAndTheLeadingBlank)
{
    // Each joined value adds one blank and then its text, so any non-empty result starts with a
    // blank. Values of skipped kinds add nothing at all, not even the blank.
    const struct {
        QList<Variant> values;
        QString expected;
        const char *why;
    } rows[] = {
        {{}, "", "no values: the empty text"},
        {{"Cor não disponivel para ref", 100}, " Cor não disponivel para ref 100", "a message and a number"},
        {{5, true, "x"}, " 5 x", "the Boolean is skipped"},
        {{Variant::smallInt(-3), Variant::byte(200), Variant::integer(7)},
         " -3 200 7",
         "the three whole kinds"},
        {{Variant::shortInt(1), Variant::word(2), Variant::longWord(3), Variant::int64(4),
          Variant::uint64(5)},
         "",
         "the later whole kinds are not among them"},
        {{1234.5, Variant::currencyScaled(12345678)}, " 1234,5 1234,5678", "double and currency"},
        {{1e20, 0.1}, " 1E20 0,1", "the default floating format"},
        {{Variant::date(encodeDate(2024, 3, 5) + 0.5)}, " 05/03/2024", "date: short date format only"},
        {{Variant::single(1.5f)}, "", "single is skipped"},
        {{Variant::oleStr("a"), Variant::uString("b"), "c"}, " c", "wide strings are skipped"},
        {{Variant(), Variant::null(), ""},
         " ",
         "Empty and Null skipped; an empty string still adds its blank"},
        {{"\r", "line"}, " \r line", "texts as they are"},
    };
    // The default FormatSettings give the comma decimal separator and the day/month/year short
    // date that the expected rows use.
    ScopedFormatSettings brazil{FormatSettings{}};
    for (const auto &row : rows)
        EXPECT_EQ(JoinValues(row.values), row.expected) << row.why;
}

// ---- Message routines -----------------------------------------------------------------------

TEST(MessageRoutines, MsgInfoWithNoValuesShowsAnEmptyBox)
{
    // The recording sink keeps boxes and beeps in separate lists, so this sink cannot show their
    // order, only what each list holds.
    ScopedRecordingSink sink;
    // An information box returns false and, unlike the error routines, sounds nothing.
    EXPECT_FALSE(MsgInfo({}));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_EQ(sink->messages[0].text, "");
    EXPECT_TRUE(sink->beeps.isEmpty());
}

TEST(MessageRoutines, MsgInfoJoinsItsValues)
{
    ScopedRecordingSink sink;
    EXPECT_FALSE(MsgInfo({"text", 100}));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].text, " text 100");
}

TEST(MessageRoutines, MsgErrorBeepsThenShowsAnErrorAndGoesOn)
{
    ScopedSequenceSink sink;
    // MsgError returns false instead of throwing, so the caller goes on. The system beep comes
    // before the error box.
    EXPECT_FALSE(MsgError({"falhou", 3}));
    EXPECT_EQ(sink->events, QStringList({QStringLiteral("beep %1").arg(int(BeepKind::SystemBeep)),
                                         QStringLiteral("show %1  falhou 3").arg(int(MessageKind::Error))}));
}

TEST(MessageRoutines, MsgConfirmReturnsTheAnswer)
{
    ScopedRecordingSink sink;
    // Scripted answers are used one per confirmation; once they run out, the sink answers No.
    sink->answers = {true, false};
    EXPECT_TRUE(MsgConfirm({"Apagar?"}));
    EXPECT_FALSE(MsgConfirm({"Apagar?"}));
    EXPECT_FALSE(MsgConfirm({"Apagar?"})); // the script ran out: No
    ASSERT_EQ(sink->messages.size(), 3);
    for (const auto &m : sink->messages) {
        EXPECT_EQ(m.kind, MessageKind::Confirmation);
        EXPECT_EQ(m.text, " Apagar?");
    }
    EXPECT_TRUE(sink->beeps.isEmpty());
}

TEST(MessageRoutines, MsgAbortSoundsShowsThenAbortsSilently)
{
    ScopedSequenceSink sink;
    // MsgAbort sounds the error sound, shows the box and then throws EAbort. The ordinary error
    // box uses the system beep instead.
    EXPECT_THROW(MsgAbort({"Parou", 1}), EAbort);
    EXPECT_EQ(sink->events, QStringList({QStringLiteral("beep %1").arg(int(BeepKind::ErrorSound)),
                                         QStringLiteral("show %1  Parou 1").arg(int(MessageKind::Error))}));
}

TEST(MessageRoutines, MsgAbortTextIsMsgAbortWithOneText)
{
    ScopedRecordingSink sink;
    EXPECT_THROW(MsgAbortText("Sem papel"), EAbort);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[0].text, " Sem papel");
    EXPECT_EQ(sink->beeps, QList<BeepKind>({BeepKind::ErrorSound}));
}

TEST(MessageRoutines, TheGuardSwallowsTheAbortWithoutAFurtherMessage)
{
    ScopedRecordingSink sink;
    // runGuarded returns false when its body aborts, and the count of one shows it adds no box of
    // its own on top of MsgAbort's.
    EXPECT_FALSE(runGuarded([] { MsgAbortText("x"); }));
    EXPECT_EQ(sink->messages.size(), 1); // only MsgAbort's own box
}

// ---- TruthOf --------------------------------------------------------------------------------

TEST(TruthOf, Table)
{
    // Only the whole numbers 1 and -1 are true, so 2 is false. Texts are matched without regard to
    // case against "1", "-1", "true" and "verdadeiro", with no trimming. Floating and currency
    // values are false even when they equal one.
    const struct {
        Variant value;
        bool expected;
    } rows[] = {
        {true, true},
        {false, false},
        {1, true},
        {-1, true},
        {0, false},
        {2, false},
        {Variant::smallInt(-1), true},
        {Variant::byte(1), true},
        {Variant::int64(1), true},
        {"1", true},
        {"-1", true},
        {"TRUE", true},
        {"true", true},
        {"TrUe", true},
        {"VERDADEIRO", true},
        {"verdadeiro", true},
        {Variant::oleStr("Verdadeiro"), true},
        {"0", false},
        {"FALSE", false},
        {"FALSO", false},
        {"Sim", false},
        {"", false},
        {" 1", false},
        {"2", false},
        {Variant::null(), false},
        {Variant(), false},
        {1.0, false}, // not an integer
        {Variant::currencyScaled(10000), false},
    };
    // The type name goes into the failure output because rows such as 1 and 1.0 print alike.
    for (const auto &row : rows)
        EXPECT_EQ(TruthOf(row.value), row.expected)
            << Variant::typeName(row.value.type()).toStdString() << " " << row.value.toText().toStdString();
}

// ---- PadLeft --------------------------------------------------------------------------------

TEST(PadLeft, Table)
{
    // The value is turned into text, then left-padded with the pad text up to width. A longer text
    // is cut to its first width characters. A width of zero or less gives the empty text, and Null
    // pads like an empty text.
    const struct {
        Variant value;
        const char *pad;
        int width;
        const char *expected;
    } rows[] = {
        {12, "0", 4, "0012"},
        {"ABCDE", " ", 3, "ABC"},
        {"12345", "0", 4, "1234"}, // cut, not padded
        {"1234", "0", 4, "1234"},
        {"", "0", 3, "000"},
        {"abc", "0", 0, ""},
        {"abc", "0", -2, ""},
        {Variant::null(), "*", 2, "**"},
        {1234.5, "0", 8, "001234,5"},
        {"7", " ", 3, "  7"},
    };
    // These settings are why the double 1234.5 is padded as "1234,5", six characters plus two
    // zeros.
    ScopedFormatSettings brazil{FormatSettings{}};
    for (const auto &row : rows)
        EXPECT_EQ(PadLeft(row.value, QString::fromUtf8(row.pad), row.width), QString::fromUtf8(row.expected))
            << row.value.toText().toStdString() << " width " << row.width;
    // A width from the host's block may be any number: past any label line it is capped.
    EXPECT_EQ(PadLeft("7", QStringLiteral(" "), INT_MAX), QString(MaxPadWidth - 1, u' ') + u'7');
    // A text longer than the cap is cut to MaxPadWidth characters, even when the requested width
    // is larger than the cap.
    EXPECT_EQ(PadLeft(QString(MaxPadWidth + 9, u'x'), QStringLiteral(" "), MaxPadWidth + 5),
              QString(MaxPadWidth, u'x'));
}

// ---- AddEanCheckDigit -----------------------------------------------------------------------

TEST(AddEanCheckDigit, Table)
{
    // The rows show the code left-padded with zeros, or cut to its leading characters, to length
    // minus one, with the check digit appended. Worked case: "12345" at 8 becomes "0012345".
    // Weighting from the right by 3,1,3,… gives 15+4+9+2+3 = 33, and (10 − 33 mod 10) mod 10 = 7,
    // so the result is "00123457".
    const struct {
        const char *code;
        int length;
        const char *expected;
    } rows[] = {
        {"789123456789", 13, "7891234567895"},
        {"12345", 8, "00123457"},
        {"", 13, "0000000000000"},
        {"", 8, "00000000"},
        {"400638133393", 13, "4006381333931"},
        {"9638507", 8, "96385074"},
        {"4006381333931", 13, "4006381333931"}, // a full code: cut to 12, same digit again
        {"78912345678912345", 13, "7891234567895"},
        {"590123412345", 13, "5901234123457"},
        {"1", 13, "0000000000017"},
    };
    // The sink is there to prove that valid codes produce no message.
    ScopedRecordingSink sink;
    for (const auto &row : rows)
        EXPECT_EQ(AddEanCheckDigit(QString::fromUtf8(row.code), row.length), QString::fromUtf8(row.expected))
            << row.code;
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST(AddEanCheckDigit, LettersEndTheOperation)
{
    // Any character other than an ASCII digit ends the operation, including a blank, a point, a
    // minus sign and digits of another script.
    for (const char *code : {"12A", " 123", "12.3", "-1", "١٢٣"}) {
        // A fresh sink for each code keeps the message and beep counts per code.
        ScopedRecordingSink sink;
        EXPECT_THROW(AddEanCheckDigit(QString::fromUtf8(code), 13), EAbort) << code;
        ASSERT_EQ(sink->messages.size(), 1) << code;
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink->messages[0].text,
                  QStringLiteral(" A referencia alpha numerica não pode conter letras"));
        EXPECT_EQ(sink->beeps, QList<BeepKind>({BeepKind::ErrorSound}));
    }
}

// ---- FormatMoney ----------------------------------------------------------------------------

namespace {

// One case: kind number, input value and the exact text expected.
struct MoneyRow {
    int kind;
    double value;
    const char *expected;
};

// Twelve kinds, 0 to 11, each run over the same twelve values. A minus sign always goes before any
// "R$". Halves round away from zero, so 0.125 gives 0,13 in two places. In kinds 2 and 9 a zero
// integer part prints nothing, yet the sign stays, so -0.004 gives "-" or "-%".
const MoneyRow MoneyRows[] = {
    {0, 0, "R$0,00"},
    {0, 0.5, "R$0,50"},
    {0, -0.5, "-R$0,50"},
    {0, 1234.5, "R$1.234,50"},
    {0, -1234.567, "-R$1.234,57"},
    {0, 1e6, "R$1.000.000,00"},
    {0, 0.004, "R$0,00"},
    {0, 99.995, "R$100,00"},
    {0, 0.125, "R$0,13"},
    {0, 12, "R$12,00"},
    {0, -0.004, "-R$0,00"},
    {0, 1234567.891, "R$1.234.567,89"},
    {1, 0, "R$ 0,00"},
    {1, 0.5, "R$ 0,50"},
    {1, -0.5, "-R$ 0,50"},
    {1, 1234.5, "R$ 1.234,50"},
    {1, -1234.567, "-R$ 1.234,57"},
    {1, 1e6, "R$ 1.000.000,00"},
    {1, 0.004, "R$ 0,00"},
    {1, 99.995, "R$ 100,00"},
    {1, 0.125, "R$ 0,13"},
    {1, 12, "R$ 12,00"},
    {1, -0.004, "-R$ 0,00"},
    {1, 1234567.891, "R$ 1.234.567,89"},
    {2, 0, ""},
    {2, 0.5, "1"},
    {2, -0.5, "-1"},
    {2, 1234.5, "1.235"},
    {2, -1234.567, "-1.235"},
    {2, 1e6, "1.000.000"},
    {2, 0.004, ""},
    {2, 99.995, "100"},
    {2, 0.125, ""},
    {2, 12, "12"},
    {2, -0.004, "-"},
    {2, 1234567.891, "1.234.568"},
    {3, 0, "0,00"},
    {3, 0.5, "0,50"},
    {3, -0.5, "-0,50"},
    {3, 1234.5, "1.234,50"},
    {3, -1234.567, "-1.234,57"},
    {3, 1e6, "1.000.000,00"},
    {3, 0.004, "0,00"},
    {3, 99.995, "100,00"},
    {3, 0.125, "0,13"},
    {3, 12, "12,00"},
    {3, -0.004, "-0,00"},
    {3, 1234567.891, "1.234.567,89"},
    {4, 0, "0,000"},
    {4, 0.5, "0,500"},
    {4, -0.5, "-0,500"},
    {4, 1234.5, "1.234,500"},
    {4, -1234.567, "-1.234,567"},
    {4, 1e6, "1.000.000,000"},
    {4, 0.004, "0,004"},
    {4, 99.995, "99,995"},
    {4, 0.125, "0,125"},
    {4, 12, "12,000"},
    {4, -0.004, "-0,004"},
    {4, 1234567.891, "1.234.567,891"},
    {5, 0, "0,00%"},
    {5, 0.5, "0,50%"},
    {5, -0.5, "-0,50%"},
    {5, 1234.5, "1.234,50%"},
    {5, -1234.567, "-1.234,57%"},
    {5, 1e6, "1.000.000,00%"},
    {5, 0.004, "0,00%"},
    {5, 99.995, "100,00%"},
    {5, 0.125, "0,13%"},
    {5, 12, "12,00%"},
    {5, -0.004, "-0,00%"},
    {5, 1234567.891, "1.234.567,89%"},
    {6, 0, ",00"},
    {6, 0.5, ",50"},
    {6, -0.5, "-,50"},
    {6, 1234.5, "1234,50"},
    {6, -1234.567, "-1234,57"},
    {6, 1e6, "1000000,00"},
    {6, 0.004, ",00"},
    {6, 99.995, "100,00"},
    {6, 0.125, ",13"},
    {6, 12, "12,00"},
    {6, -0.004, "-,00"},
    {6, 1234567.891, "1234567,89"},
    {7, 0, "0"},
    {7, 0.5, "0,5"},
    {7, -0.5, "-0,5"},
    {7, 1234.5, "1234,5"},
    {7, -1234.567, "-1234,567"},
    {7, 1e6, "1000000"},
    {7, 0.004, "0,004"},
    {7, 99.995, "99,995"},
    {7, 0.125, "0,125"},
    {7, 12, "12"},
    {7, -0.004, "-0,004"},
    {7, 1234567.891, "1234567,891"},
    {8, 0, "0,0"},
    {8, 0.5, "0,5"},
    {8, -0.5, "-0,5"},
    {8, 1234.5, "1.234,5"},
    {8, -1234.567, "-1.234,6"},
    {8, 1e6, "1.000.000,0"},
    {8, 0.004, "0,0"},
    {8, 99.995, "100,0"},
    {8, 0.125, "0,1"},
    {8, 12, "12,0"},
    {8, -0.004, "-0,0"},
    {8, 1234567.891, "1.234.567,9"},
    {9, 0, "%"},
    {9, 0.5, "1%"},
    {9, -0.5, "-1%"},
    {9, 1234.5, "1235%"},
    {9, -1234.567, "-1235%"},
    {9, 1e6, "1000000%"},
    {9, 0.004, "%"},
    {9, 99.995, "100%"},
    {9, 0.125, "%"},
    {9, 12, "12%"},
    {9, -0.004, "-%"},
    {9, 1234567.891, "1234568%"},
    {10, 0, "R$0,000"},
    {10, 0.5, "R$0,500"},
    {10, -0.5, "-R$0,500"},
    {10, 1234.5, "R$1.234,500"},
    {10, -1234.567, "-R$1.234,567"},
    {10, 1e6, "R$1.000.000,000"},
    {10, 0.004, "R$0,004"},
    {10, 99.995, "R$99,995"},
    {10, 0.125, "R$0,125"},
    {10, 12, "R$12,000"},
    {10, -0.004, "-R$0,004"},
    {10, 1234567.891, "R$1.234.567,891"},
    {11, 0, "0"},
    {11, 0.5, "001"},
    {11, -0.5, "-0,5"},
    {11, 1234.5, "1.235"},
    {11, -1234.567, "-1234,57"},
    {11, 1e6, "1.000.000"},
    {11, 0.004, "0"},
    {11, 99.995, "100"},
    {11, 0.125, "0"},
    {11, 12, "012"},
    {11, -0.004, "-0,00"},
    {11, 1234567.891, "1.234.568"},
};

} // namespace

TEST(FormatMoney, AllKindsMatchTheClassLibrary)
{
    // These settings give the comma decimal and point thousands separator that the table assumes.
    ScopedFormatSettings brazil{FormatSettings{}};
    for (const MoneyRow &row : MoneyRows)
        EXPECT_EQ(FormatMoney(row.value, row.kind), QString::fromUtf8(row.expected))
            << "kind " << row.kind << " value " << row.value;
}

// A text value has every point removed and is then read with the comma as the decimal point,
// before the kind formats it. Kind 7 returns a text unchanged, and an empty text, Empty or Null
// give the empty result. A lone "-" or ".", or "INF" once I, N and F are removed, reads as zero.
TEST(FormatMoney, TextsAndOtherKinds)
{
    ScopedFormatSettings brazil{FormatSettings{}};
    const struct {
        Variant value;
        int kind;
        const char *expected;
    } rows[] = {
        {"R$ 1.234,50", 3, "1.234,50"}, // points removed, the comma is the decimal point
        {"R$ 1.234,50", 7, "R$ 1.234,50"},
        {"R$1.234,50", 0, "R$1.234,50"},
        {"-R$ 1.234,50", 1, "-R$ 1.234,50"},
        {"1.234,5", 0, "R$1.234,50"},
        {"1.234.567", 2, "1.234.567"},
        {"", 0, ""},
        {"", 7, ""},
        {Variant(), 0, ""},
        {Variant::null(), 3, ""},
        {"-", 0, "R$0,00"},
        {".", 3, "0,00"},
        {"INF", 0, "R$0,00"},
        {"#12", 3, "12,00"},
        {"0", 11, "0"},
        {"0,004", 11, "0"},
        {"0,5", 11, "001"},
        {1234, 2, "1.234"},
        {0, 2, ""},
        {Variant::currencyScaled(12345678), 4, "1.234,568"},
        {Variant::currencyScaled(-5000), 0, "-R$0,50"},
        // Halves round on the decimal typed, though its double lies just below.
        {"2,675", 0, "R$2,68"},
        {"1,005", 0, "R$1,01"},
        {"-1,005", 3, "-1,01"},
        {2.675, 1, "R$ 2,68"},
        {1234.5, 12, "1234,5"}, // outside the table: the general format
        {1234.5, -1, "1234,5"},
        {1e20, 0, "1E20"},
    };
    // The value's text goes into the failure output, since a text row and a number row can share a
    // kind.
    for (const auto &row : rows)
        EXPECT_EQ(FormatMoney(row.value, row.kind), QString::fromUtf8(row.expected))
            << row.value.toText().toStdString() << " kind " << row.kind;
}

// Whatever remains after removal must parse as a number, or the conversion error is raised with
// the library's "not a valid floating point value" wording.
TEST(FormatMoney, TextThatIsNoNumberRaisesTheConversionError)
{
    ScopedFormatSettings brazil{FormatSettings{}};
    // "NaN" keeps its "a" once N is removed.
    for (const char *text : {"abc", "NaN", "12a", "1,2,3", "R$", "US$ 5"}) {
        try {
            // The return value is ignored here because only the exception matters.
            FormatMoney(Variant(text), 0);
            ADD_FAILURE() << text << ": no exception";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.message().endsWith("is not a valid floating point value"))
                << e.message().toStdString();
        }
    }
    // Kind 7 returns the text as given and never parses it, so no error arises.
    EXPECT_EQ(FormatMoney(Variant("abc"), 7), "abc"); // kind 7 reads nothing
}

TEST(FormatMoney, LabelAndThermalJobKinds)
{
    ScopedFormatSettings brazil{FormatSettings{}};
    EXPECT_EQ(FormatMoney(1234.5, 0), "R$1.234,50");
    EXPECT_EQ(FormatMoney(1234.5, 1), "R$ 1.234,50");
}

TEST(FormatMoney, TheProcessLocaleDoesNotMatter)
{
    ScopedFormatSettings brazil{FormatSettings{}};
    // Both the Qt default locale and the C locale are saved here and restored at the end, so later
    // tests see them unchanged.
    const QLocale savedQt;
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // An English default Qt locale uses a point decimal, which would show up if FormatMoney
    // followed it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A C locale with a comma or a point as decimal point, whichever is installed.
    for (const char *name : {"de_DE.UTF-8", "pt_BR.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
        // The first locale the system accepts is kept. If none is accepted, the C locale stays as
        // it was and the test still runs.
        if (std::setlocale(LC_ALL, name))
            break;
    }
    EXPECT_EQ(FormatMoney(1234.5, 0), "R$1.234,50");
    EXPECT_EQ(FormatMoney(-1234.567, 3), "-1.234,57");
    EXPECT_EQ(FormatMoney("R$ 1.234,50", 3), "1.234,50");
    EXPECT_EQ(FormatMoney(0.5, 9), "1%");
    // Restored in the reverse order of setting.
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(savedQt);
}

TEST(FormatMoney, OverriddenSeparators)
{
    {
        // Starts from the defaults and overrides only the thousands separator, so the comma
        // decimal stays.
        FormatSettings fs;
        fs.thousandSeparator = u' ';
        ScopedFormatSettings scoped(fs);
        EXPECT_EQ(FormatMoney(1234567.891, 0), "R$1 234 567,89");
        EXPECT_EQ(FormatMoney(-1234.5, 1), "-R$ 1 234,50");
        // Only points are stripped from a text, so the blank group separator is left in and the
        // parse fails.
        EXPECT_THROW(FormatMoney("1 234,5", 3), EConvertError) << "only points are removed";
    }
    {
        // A point as the decimal separator is removed like any point: the routine expects a comma.
        FormatSettings fs;
        // Worked case for 1234.5 at kind 3: the double is first written as "1234.5", its point is
        // removed as if it grouped thousands, and 12345 is formatted as "12,345.00".
        fs.decimalSeparator = u'.';
        fs.thousandSeparator = u',';
        ScopedFormatSettings scoped(fs);
        EXPECT_EQ(FormatMoney(1234, 0), "R$1,234.00");
        EXPECT_EQ(FormatMoney(1234.5, 3), "12,345.00");
    }
}

// ---- RemoveChar / RemoveChars ---------------------------------------------------------------

TEST(RemoveChar, RemovesAndWritesBack)
{
    // RemoveChar takes the text by reference, writes the result back into it and also returns it.
    QString text = QStringLiteral("1.234.567,89");
    EXPECT_EQ(RemoveChar(text, "."), "1234567,89");
    EXPECT_EQ(text, "1234567,89");

    // Each call below leaves the text unchanged, so the same variable can be reused for all of
    // them.
    QString unchanged = QStringLiteral("abab");
    EXPECT_EQ(RemoveChar(unchanged, "ab"), "abab"); // compared one character at a time
    EXPECT_EQ(RemoveChar(unchanged, ""), "abab");
    EXPECT_EQ(RemoveChar(unchanged, "A"), "abab"); // case matters

    QString accents = QStringLiteral("ação");
    EXPECT_EQ(RemoveChar(accents, "ç"), "aão");
}

TEST(RemoveChars, AppliesEachInOrder)
{
    // RemoveChars runs RemoveChar once for each entry in the order given, and the text is written
    // back as well.
    QString text = QStringLiteral("R$ #1.2I3N4F");
    EXPECT_EQ(RemoveChars(text, {".", "I", "N", "F", "#"}), "R$ 1234");
    EXPECT_EQ(text, "R$ 1234");
    // An empty text stays empty whatever is removed.
    QString empty;
    EXPECT_EQ(RemoveChars(empty, {"a"}), "");
}

// ---- ShellOpenFile --------------------------------------------------------------------------

TEST(ShellOpenFile, MissingFileEndsTheOperationWithTheMessage)
{
    // The recorder is built before the sink, so it is torn down after it, and both previous
    // handlers are put back.
    ScopedShellRecorder shell;
    ScopedRecordingSink sink;
    const QString file = QStringLiteral("/nonexistent/etiqueta.pdf");
    // A missing file aborts with the error box and error sound, and the shell handler is never
    // called.
    EXPECT_THROW(ShellOpenFile(file, ShellOpen), EAbort);
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(
        sink->messages[0].text,
        QStringLiteral(" Não foi possível encontrar o arquivo /nonexistent/etiqueta.pdf ou o programa para "
                       "executar a ação espeficada"));
    EXPECT_EQ(sink->beeps, QList<BeepKind>({BeepKind::ErrorSound}));
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST(ShellOpenFile, AFolderIsNoFile)
{
    // The temporary folder exists, yet a folder path is refused like a missing file, even with the
    // explore verb.
    QTemporaryDir dir;
    ScopedShellRecorder shell;
    ScopedRecordingSink sink;
    EXPECT_THROW(ShellOpenFile(dir.path(), ShellExplore), EAbort);
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST(ShellOpenFile, ExistingFileIsHandedOnWithItsVerb)
{
    QTemporaryDir dir;
    // The blank in the name shows that the path is handed on exactly as given, with no quoting.
    const QString file = dir.filePath(QStringLiteral("a b.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ScopedShellRecorder shell;
    ScopedRecordingSink sink;
    ShellOpenFile(file, ShellOpen);
    ShellOpenFile(file, ShellPrint);
    ShellOpenFile(file, ShellExplore);
    EXPECT_TRUE(sink->messages.isEmpty());
    ASSERT_EQ(shell.calls.size(), 3);
    // ShellOpen, ShellPrint and ShellExplore are handed on as the numbers 0, 1 and 2, in the order
    // of the calls.
    for (int verb = 0; verb < 3; ++verb) {
        EXPECT_EQ(shell.calls[verb].file, file);
        EXPECT_EQ(shell.calls[verb].verb, verb);
    }
}

TEST(ShellOpenFile, AddressesBeginningWithHttpInAnyCase)
{
    ScopedShellRecorder shell;
    ScopedRecordingSink sink;
    // Any text that starts with "http", in any case, is handed on without a file check, even
    // "hTtP" or "httpx-not-a-file".
    for (const char *address : {"http://example.com/a", "HTTPS://EXAMPLE.COM", "hTtP", "httpx-not-a-file"})
        ShellOpenFile(QString::fromUtf8(address), ShellOpen);
    EXPECT_TRUE(sink->messages.isEmpty());
    EXPECT_EQ(shell.calls.size(), 4);
    // Texts that do not start with "http" are checked as files, so these fail and the call count
    // stays at four.
    EXPECT_THROW(ShellOpenFile(QStringLiteral("htt://x"), ShellOpen), EAbort);
    EXPECT_THROW(ShellOpenFile(QStringLiteral("ftp://example.com"), ShellOpen), EAbort);
    EXPECT_EQ(shell.calls.size(), 4);
}
