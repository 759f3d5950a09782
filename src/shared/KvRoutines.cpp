/*
 * Implements the shared routines declared in the header. Every message routine turns its values
 * into one text with JoinValues and hands it to messageSink(). MsgAbort then throws EAbort, and
 * AddEanCheckDigit and ShellOpenFile call it to end an operation on bad input. FormatMoney cleans
 * a text, reads it with readMoneyText and formats it with the pattern MoneyPattern picks.
 * ShellOpenFile checks its target and passes it to a handler kept in one function-local static
 * that setShellHandler swaps, while LocateKey positions a table or dataset on a key and reports
 * whether the record matches.
 */
#include "shared/KvRoutines.h"

#include "platform/db/Bde.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/NumberFormat.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <algorithm>

namespace kv {

// ---- Message routines -----------------------------------------------------------------------

QString JoinValues(const QList<Variant> &values)
{
    QString text;
    // Each value that is shown adds a blank before its text, so a non-empty result always starts
    // with a blank: {String "A", Integer 5, Boolean True} gives " A 5".
    for (const Variant &v : values) {
        switch (v.type()) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Byte:
            text += u' ' + QString::number(v.asInt64Raw());
            break;
        case VarType::Double:
            text += u' ' + floatToStr(v.asDoubleRaw());
            break;
        case VarType::Currency:
            text += u' ' + currToStr(v.asInt64Raw());
            break;
        case VarType::Date:
            text += u' ' + dateToStr(v.asDoubleRaw());
            break;
        case VarType::String:
            text += u' ' + v.asStringRaw();
            break;
        default:
            break; // Boolean, wide strings, single, Empty, Null and the rest
        }
    }
    return text;
}

bool MsgInfo(const QList<Variant> &values)
{
    messageSink().show(MessageKind::Information, JoinValues(values));
    // False whatever the user does, so the result never carries a choice.
    return false;
}

bool MsgError(const QList<Variant> &values)
{
    messageSink().beep(BeepKind::SystemBeep);
    messageSink().show(MessageKind::Error, JoinValues(values));
    return false;
}

bool MsgConfirm(const QList<Variant> &values)
{
    return messageSink().show(MessageKind::Confirmation, JoinValues(values));
}

void MsgAbort(const QList<Variant> &values)
{
    messageSink().beep(BeepKind::ErrorSound);
    messageSink().show(MessageKind::Error, JoinValues(values));
    throw EAbort();
}

void MsgAbortText(const QString &text)
{
    MsgAbort({Variant::string(text)});
}

// ---- Conversions ----------------------------------------------------------------------------

bool TruthOf(const Variant &value)
{
    if (value.type() == VarType::Boolean)
        return value.asBoolRaw();
    // UInt64 is compared apart from the other whole numbers, so for it only 1 counts as true.
    if (value.type() == VarType::UInt64)
        return value.asUInt64Raw() == 1;
    if (value.isOrdinal())
        return value.asInt64Raw() == 1 || value.asInt64Raw() == -1;
    if (value.isText()) {
        // Texts are compared whole after upper-casing, so "true" and "Verdadeiro" count but " 1"
        // or "yes" do not.
        const QString upper = value.asStringRaw().toUpper();
        return upper == QLatin1String("1") || upper == QLatin1String("-1") ||
               upper == QLatin1String("TRUE") || upper == QLatin1String("VERDADEIRO");
    }
    return false;
}

// ---- Text helpers ---------------------------------------------------------------------------

QString PadLeft(const Variant &value, const QString &pad, int width)
{
    const QString text = value.toText();
    // A zero or negative width gives an empty text even for a non-empty value.
    if (width <= 0)
        return QString();
    // Widths come from the host's block and the dialog, where any number fits; no label or
    // printer line holds more characters than this, and a wider pad would only exhaust memory.
    width = std::min(width, MaxPadWidth);
    if (text.size() > width)
        return text.left(width);
    // The pad is repeated once per missing character and the left part is kept: "42" with "0" and
    // width 5 gives "00042", "123456" with width 4 gives "1234"; a pad of two characters adds
    // twice as many.
    return pad.repeated(width - text.size()) + text;
}

QString AddEanCheckDigit(const QString &code, int length)
{
    for (QChar c : code) {
        // Every character is checked before any padding, so one letter anywhere aborts.
        if (c < u'0' || c > u'9')
            MsgAbortText(QStringLiteral("A referencia alpha numerica não pode conter letras"));
    }
    // Padding or cutting to length - 1 comes before the sum; a length of 1 or less leaves no
    // digits, and the result is then "0".
    const QString digits = PadLeft(Variant::string(code), QStringLiteral("0"), length - 1);
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Weights run from the right and odd positions count three times: for "123" and length 5
        // the digits are "0123", the sum 3×3 + 2 + 1×3 + 0 = 14, and the result "01236".
        const int position = static_cast<int>(digits.size() - i); // 1 = the last digit
        const int digit = digits.at(i).unicode() - u'0';
        sum += position % 2 == 1 ? 3 * digit : digit;
    }
    const int r = sum % 10;
    // The r == 0 case keeps the check a single digit instead of 10.
    return digits + QString::number(r == 0 ? 0 : 10 - r);
}

QString MoneyPattern(int kind)
{
    // The index into this table is the money kind.
    static const char *const patterns[] = {
        "R$#,##0.00;-R$#,##0.00",     // 0
        "R$ #,##0.00;-R$ #,##0.00",   // 1
        "#,##;-#,##",                 // 2
        "#,##0.00;-#,##0.00",         // 3
        "#,###0.000;-#,###0.000",     // 4
        "#,##0.00%;-#,##0.00%",       // 5
        "##.00;-##.00",               // 6
        "",                           // 7: no pattern
        "#,#0.0;-#,#0.0",             // 8
        "#%;-#%",                     // 9
        "R$#,###0.000;-R$#,###0.000", // 10
        "0,##;-0.##",                 // 11
    };
    if (kind < 0 || kind > 11)
        return QString();
    return QString::fromLatin1(patterns[kind]);
}

namespace {

// A money text read in the locale's format: a plain number, or one written with the Brazilian
// currency symbol in front ("R$ 1234,50", "-R$1234,50"), as the label dialog's price fields hold.
double readMoneyText(const QString &text)
{
    double value = 0;
    if (tryStrToFloat(text, value))
        return value;
    QString rest = text.trimmed();
    QString sign;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        sign = rest.left(1);
        rest = rest.mid(1);
    }
    // Only a leading sign followed by "R$" is recognised; the sign is put back before the rest, so
    // "-R$ 12,5" is read as "-12,5".
    if (rest.startsWith(QLatin1String("R$")) && tryStrToFloat(sign + rest.mid(2).trimmed(), value))
        return value;
    // Reached only when both readings fail; the untouched text is read once more so that the
    // conversion error is thrown.
    return strToFloat(text); // throws the floating-conversion error
}

} // namespace

QString FormatMoney(const Variant &value, int kind)
{
    QString t = value.toText();
    // An empty text returns empty before kind 7 or any cleaning is considered.
    if (t.isEmpty())
        return QString();
    if (kind == 7)
        return t;
    // Only full stops, "#" and upper-case I, N and F are removed, so "1.5" becomes "15" and a
    // lower-case "inf" stays as it is.
    RemoveChars(t, {QStringLiteral("."), QStringLiteral("I"), QStringLiteral("N"), QStringLiteral("F"),
                    QStringLiteral("#")});
    // A text emptied by the cleaning, or left as a bare minus, reads as zero: "#" or "-." give
    // "0".
    if (t.isEmpty() || t == QLatin1String("-"))
        t = QStringLiteral("0");
    QString result = formatFloat(MoneyPattern(kind), readMoneyText(t));
    if (kind == 11 && result == QLatin1String("000"))
        result = QStringLiteral("0");
    return result;
}

QString RemoveChar(QString &text, const QString &ch)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        // Each character is compared as a one-character text, so a `ch` of two or more characters
        // never matches and `text` is left unchanged.
        if (QString(c) != ch)
            kept += c;
    }
    text = kept;
    return text;
}

QString RemoveChars(QString &text, const QStringList &chars)
{
    for (const QString &ch : chars)
        RemoveChar(text, ch);
    return text;
}

// ---- Shell action ---------------------------------------------------------------------------

namespace {

ShellHandler &currentShellHandler()
{
    // Created with the default on first use; setShellHandler and ShellOpenFile share this one
    // instance.
    static ShellHandler handler = defaultShellHandler;
    return handler;
}

bool isExistingFile(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() && !info.isDir();
}

} // namespace

void defaultShellHandler(const QString &file, int verb)
{
    // A directory is not taken as local here and goes to the address form through
    // QUrl::fromUserInput.
    const bool local = isExistingFile(file);
    const QUrl url =
        local ? QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()) : QUrl::fromUserInput(file);
    switch (verb) {
    case ShellPrint:
        if (local) {
            // An argument vector, no shell; the program's directory is the working directory.
            QProcess::startDetached(QStringLiteral("lp"), {QFileInfo(file).absoluteFilePath()},
                                    QCoreApplication::applicationDirPath());
            return;
        }
        break; // an address: open it, the browser prints
    case ShellExplore:
        if (local) {
            // Explore opens the folder that holds the file, not the file itself.
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
            return;
        }
        break;
    default:
        break;
    }
    QDesktopServices::openUrl(url); // the shell's result is not examined
}

ShellHandler setShellHandler(ShellHandler handler)
{
    ShellHandler previous = currentShellHandler();
    // An empty handler puts the default back, so the stored handler is never empty; the previous
    // one is returned so that a caller can restore it.
    currentShellHandler() = handler ? std::move(handler) : ShellHandler(defaultShellHandler);
    return previous;
}

void ShellOpenFile(const QString &file, int verb)
{
    // A target passes when it is an existing file or begins with "HTTP" in any case, so https
    // addresses pass too; anything else aborts before the handler is called.
    if (!isExistingFile(file) && file.left(4).toUpper() != QLatin1String("HTTP"))
        MsgAbort({Variant::string(QStringLiteral("Não foi possível encontrar o arquivo ") + file +
                                  QStringLiteral(" ou o programa para executar a ação espeficada"))});
    currentShellHandler()(file, verb);
}

// ---- Key locator ----------------------------------------------------------------------------

bool LocateKey(TTable *table, const QString &keyFields, const QList<Variant> &values)
{
    // The names are compared as exact text, so "A;B" and "A; B" count as different and the index
    // is set again.
    if (table->IndexFieldNames() != keyFields)
        table->setIndexFieldNames(keyFields);
    if (!table->Active())
        table->Open();
    // What decides is the record the table then stands on, not the search's own answer.
    table->FindKey(values);
    const QStringList names = keyFields.split(u';');
    // With one value only the first named field is compared, both texts upper-cased, so "abc"
    // finds "ABC".
    if (values.size() == 1)
        return table->FieldByName(names.first().trimmed())->AsString().toUpper() ==
               values.first().toText().toUpper();
    // Each value is matched with the field at its position, names trimmed; a value without a field
    // name returns False, and names past the last value go unchecked, so keys "A;B;C" with two
    // values test only A and B.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i >= names.size() || table->FieldByName(names[i].trimmed())->AsString() != values[i].toText())
            return false;
    }
    return true;
}

bool LocateKey(TDataSet *dataSet, const QString &keyFields, const QList<Variant> &values)
{
    // A TTable passed as a dataset still takes the table form above.
    if (auto *table = qobject_cast<TTable *>(dataSet))
        return LocateKey(table, keyFields, values);
    if (!dataSet->Active())
        dataSet->Open();
    // Here the dataset's own Locate answers, case-insensitive for every field, unlike the table
    // form.
    return dataSet->Locate(keyFields, values, TDataSet::loCaseInsensitive);
}

} // namespace kv
