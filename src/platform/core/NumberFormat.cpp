/*
 * Formats and parses numbers and dates the way the class library does, using process-wide
 * FormatSettings seeded from KV_DECIMAL_SEPARATOR and KV_THOUSAND_SEPARATOR. A floating value
 * becomes a Decimal (a digit string plus a point position) through std::to_chars and is rounded
 * half away from zero by roundDigits. generalFormat then lays it out, or, for a pattern,
 * splitSections, parseSection and renderSection do. Dates are day counts from the epoch in
 * DateParts: decode splits them and formatDatePart writes them, recursing into named sub-formats
 * to a depth of two. The try* parsers accept a strict syntax and report failure by return value;
 * the str* forms throw EConvertError.
 */
#include "platform/core/NumberFormat.h"

#include "platform/core/Exceptions.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

// Everything here is independent of the C and Qt locales: digits come from std::to_chars and
// std::from_chars, and the separators only from FormatSettings.

namespace kv {

namespace {

FormatSettings settingsFromEnvironment()
{
    FormatSettings fs;
    const QString decimal = qEnvironmentVariable("KV_DECIMAL_SEPARATOR");
    // A value of any length other than one character is ignored, and the default separator stays.
    if (decimal.size() == 1)
        fs.decimalSeparator = decimal.at(0);
    const QString thousand = qEnvironmentVariable("KV_THOUSAND_SEPARATOR");
    if (thousand.size() == 1)
        fs.thousandSeparator = thousand.at(0);
    return fs;
}

FormatSettings &processSettings()
{
    // Built from the environment once, on first use; setFormatSettings overwrites this same object
    // later.
    static FormatSettings settings = settingsFromEnvironment();
    return settings;
}

// A non-negative decimal number: 0.DIGITS x 10^point. No leading zeros; empty digits is zero.
struct Decimal {
    std::string digits;
    // Example: 12.5 is digits 125 with point 2, and 0.0034 is digits 34 with point -2.
    int point = 0;
    bool isZero() const { return digits.empty(); }
};

void stripTrailingZeros(Decimal &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // A string of all zeros means zero, and the point of a zero is always reset to 0.
    if (d.digits.empty())
        d.point = 0;
}

// Parses the output of std::to_chars in scientific form ("d.ddde+XX").
Decimal fromScientific(const char *first, const char *last)
{
    Decimal d;
    const char *p = first;
    // The '.' of the mantissa is skipped, and collection stops at the exponent marker.
    for (; p != last && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    }
    int exponent = 0;
    if (p != last)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);
    // to_chars puts one digit before the point, so d.ddd e X equals 0.dddd x 10^(X+1); e.g.
    // 1.25e+01 gives digits 125 and point 2.
    d.point = exponent + 1;
    // Leading zeros only for the value zero.
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    if (lead == d.digits.size()) {
        d.digits.clear();
        d.point = 0;
        return d;
    }
    stripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit after them.
void roundDigits(Decimal &d, int keep)
{
    if (d.isZero() || keep >= static_cast<int>(d.digits.size()))
        return;
    // A negative count keeps no place at all, so the value becomes zero; a count of 0 can still
    // round up to a single 1 one place higher.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    // Example: 9.995 is digits 9995 with point 1. Keeping 3 looks at the '5' and rounds up, and
    // the carry runs through every 9. That gives 1000 with point 2, which is stripped to digits 1,
    // the value 10.
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    stripTrailingZeros(d);
}

// The value's digits rounded half up to `significant` places from the exact binary value (30
// exact places are plenty: a tie hidden beyond them cannot occur for these counts).
Decimal exactDigits(double magnitude, int significant)
{
    char buf[96];
    // Precision 30 yields 31 significant digits of the binary value, so the later rounding works
    // from the exact value and not from the shortest text.
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 30);
    Decimal d = fromScientific(buf, r.ptr);
    roundDigits(d, significant);
    return d;
}

// The digits the pattern formatter rounds from: the shortest decimal that reads back as the
// value, that is the decimal the value was typed as. Rounding the binary value itself would
// print 2,675 as 2,67 (its double lies just below), where the class library prints 2,68.
Decimal patternDigits(double magnitude)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    return fromScientific(buf, r.ptr);
}

QString specialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    // Reached only for non-finite values, so any value that is not NaN is one of the infinities.
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString latin(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// ---- The numeric pattern ------------------------------------------------------------------

struct Token {
    enum Kind { Digit, Point, Literal, Exponent };
    explicit Token(Kind k, QString t = QString()) : kind(k), text(std::move(t)) {}
    Kind kind;
    QString text;      // Literal: the text; Exponent: the "E"/"e" character
    bool zero = false; // Digit: "0" (required) rather than "#"
    QChar sign;        // Exponent: '+' or '-'
    int exponentDigits = 0;
};

struct Section {
    QList<Token> tokens;
    int intCount = 0;     // digit placeholders before the decimal point
    int fracCount = 0;    // digit placeholders after it
    int requiredInt = 0;  // from the leftmost "0" of the integer part to the point
    int requiredFrac = 0; // up to the rightmost "0" of the fraction
    bool grouping = false;
    bool scientific = false;
};

// Splits the pattern at the ";" that are outside quotes.
QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    sections.append(current);
    return sections;
}

Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    int firstIntZero = -1;
    int lastFracZero = -1;
    // Adjacent literal characters and quoted runs merge into one Literal token.
    auto literal = [&s](const QString &t) {
        if (!s.tokens.isEmpty() && s.tokens.last().kind == Token::Literal)
            s.tokens.last().text += t;
        else
            s.tokens.append(Token(Token::Literal, t));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            // An unclosed quote runs to the end of the section; the quote marks themselves never
            // appear in the output.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            literal(text.mid(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == u'0' || c == u'#') && !s.scientific) {
            Token t(Token::Digit);
            t.zero = c == u'0';
            if (afterPoint) {
                if (t.zero)
                    lastFracZero = s.fracCount;
                ++s.fracCount;
            } else {
                if (t.zero && firstIntZero < 0)
                    firstIntZero = s.intCount;
                ++s.intCount;
            }
            s.tokens.append(t);
        } else if (c == u'.' && !s.scientific) {
            // A second '.' is dropped, not kept as a literal.
            if (!afterPoint) {
                afterPoint = true;
                s.tokens.append(Token(Token::Point));
            }
        } else if (c == u',' && !s.scientific) {
            // A ',' anywhere turns grouping on for the whole integer part and prints nothing where
            // it stands.
            s.grouping = true;
        } else if ((c == u'E' || c == u'e') && !s.scientific && i + 2 < text.size() &&
                   (text.at(i + 1) == u'+' || text.at(i + 1) == u'-') && text.at(i + 2) == u'0') {
            Token t(Token::Exponent, QString(c));
            t.sign = text.at(i + 1);
            qsizetype j = i + 2;
            while (j < text.size() && text.at(j) == u'0')
                ++j;
            // All the zeros are consumed, but the width is capped at 4; e.g. E+000000 pads
            // exponents to four digits.
            t.exponentDigits = static_cast<int>(std::min<qsizetype>(j - (i + 2), 4));
            s.tokens.append(t);
            s.scientific = true;
            i = j - 1;
        } else {
            literal(QString(c));
        }
    }
    // Example: #,#00.0# has intCount 4 with its first '0' at index 2, so requiredInt is 2;
    // lastFracZero is 0, so requiredFrac is 1.
    s.requiredInt = firstIntZero < 0 ? 0 : s.intCount - firstIntZero;
    s.requiredFrac = lastFracZero + 1;
    return s;
}

QString renderSection(const Section &s, double magnitude, bool minus, const FormatSettings &fs)
{
    std::string intDigits;  // the integer part, most significant first
    std::string fracDigits; // exactly the fraction digits shown
    int exponent = 0;
    bool keepAllFraction = false;

    const Decimal exact = magnitude == 0 ? Decimal{} : patternDigits(magnitude);
    // Example: 1234.5 with 0.00E+00 rounds to digits 123 with point 4. The exponent is 4 - 1 = 3,
    // and the output is 1.23E+03 when '.' is the separator.
    if (s.scientific) {
        if (exact.isZero()) {
            intDigits.assign(s.intCount, '0');
            fracDigits.assign(s.fracCount, '0');
        } else {
            Decimal d = exact;
            roundDigits(d, s.intCount + s.fracCount);
            exponent = d.point - s.intCount;
            // Zero padding fills the placeholders when rounding has left fewer digits than places.
            const std::string all = d.digits + std::string(s.intCount + s.fracCount, '0');
            intDigits = all.substr(0, s.intCount);
            fracDigits = all.substr(s.intCount, s.fracCount);
        }
    } else {
        Decimal d = exact;
        // Keeps the integer digits plus fracCount decimals. For example, 2.675 (digits 2675, point
        // 1) with two places keeps 3 digits, and its '5' rounds up to 268.
        roundDigits(d, d.point + s.fracCount);
        for (int i = 0; i < d.point; ++i)
            intDigits.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
        for (int j = 0; j < s.fracCount; ++j) {
            const int at = d.point + j;
            // A negative position, for a value below 0.1, gives the leading zeros of the fraction.
            fracDigits.push_back(at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[at] : '0');
        }
        // A value below 1 has no integer digits, so the leading 0 of 0.00 comes only from this
        // padding; #.## prints 0.5 as .5.
        if (static_cast<int>(intDigits.size()) < s.requiredInt)
            intDigits.insert(0, s.requiredInt - intDigits.size(), '0');
        // A value that is not zero but rounds to zero keeps all its fraction places ("0,00"
        // for 0,004 with "0.##"), as the class library's formatter does.
        keepAllFraction = d.isZero() && magnitude != 0;
    }
    if (!keepAllFraction) {
        // Optional # places lose their trailing zeros, but never below requiredFrac places.
        while (static_cast<int>(fracDigits.size()) > s.requiredFrac && fracDigits.back() == '0')
            fracDigits.pop_back();
    }

    QString out;
    if (minus)
        out += u'-';
    const int intLength = static_cast<int>(intDigits.size());
    // Position 0 is the units digit. A separator follows each nonzero multiple of three, so
    // 1234567 with grouping becomes 1,234,567 when ',' is the thousand separator.
    auto emitInt = [&](int from, int to) { // positions counted from the right, from > to
        for (int q = from; q >= to; --q) {
            out += QLatin1Char(intDigits[intLength - 1 - q]);
            if (s.grouping && q > 0 && q % 3 == 0)
                out += fs.thousandSeparator;
        }
    };
    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Digit:
            if (!afterPoint) {
                const int position = s.intCount - 1 - intIndex;
                // The first integer placeholder prints every digit down to its own position, so no
                // digit beyond the placeholders is lost. For example, 12345 with #0 prints 1234
                // here and then 5. Later placeholders print only their own digit, and only when
                // the number is that long.
                if (intIndex == 0)
                    emitInt(intLength - 1, position);
                else if (position < intLength)
                    emitInt(position, position);
                ++intIndex;
            } else {
                if (fracIndex < static_cast<int>(fracDigits.size()))
                    out += QLatin1Char(fracDigits[fracIndex]);
                ++fracIndex;
            }
            break;
        case Token::Point:
            afterPoint = true;
            if (s.intCount == 0) // no integer placeholders: the integer digits stand here
                emitInt(intLength - 1, 0);
            // The separator appears only if a fraction digit survived, so 5 with 0.## prints just
            // 5.
            if (!fracDigits.empty())
                out += fs.decimalSeparator;
            break;
        case Token::Exponent: {
            out += t.text;
            // A negative exponent always shows its minus sign; a plus sign appears only for E+
            // patterns.
            if (exponent < 0)
                out += u'-';
            else if (t.sign == u'+')
                out += u'+';
            QString digits = QString::number(std::abs(exponent));
            // rightJustified only pads, so an exponent wider than the pattern's digits is printed
            // whole.
            out += digits.rightJustified(t.exponentDigits, u'0');
            break;
        }
        }
    }
    return out;
}

// ---- Dates --------------------------------------------------------------------------------

constexpr int64_t MSecsPerDay = 86400000;

struct DateParts {
    // The defaults are the epoch itself, a Saturday, and they are returned unchanged for input
    // decode rejects.
    int year = 1899, month = 12, day = 30, dayOfWeek = 7; // dayOfWeek: 1 = Sunday
    int hour = 0, minute = 0, second = 0, msec = 0;
};

DateParts decode(double days)
{
    DateParts p;
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) // beyond year 9999: leave the epoch
        return p;
    // Rounding to milliseconds before splitting carries a time just short of midnight into the
    // next day and avoids printing 24:00.
    const int64_t total = std::llround(std::fabs(days) * MSecsPerDay);
    int64_t wholeDays = total / MSecsPerDay;
    int64_t ms = total % MSecsPerDay;
    // Negative counts go back from the epoch while the fraction still gives the time of day, so
    // -1.25 is the day before at 06:00.
    if (days < 0)
        wholeDays = -wholeDays;
    const QDate date = QDate(1899, 12, 30).addDays(wholeDays);
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    // Sunday gives 7 % 7 + 1 = 1, and Monday gives 1 % 7 + 1 = 2.
    p.dayOfWeek = date.dayOfWeek() % 7 + 1; // Qt: Monday 1 .. Sunday 7
    p.hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    p.minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    p.second = static_cast<int>(ms / 1000);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

bool startsWithCI(const QString &format, qsizetype at, QLatin1String word)
{
    // mid clips at the end of the format, so a word that runs past the end simply fails to match.
    return format.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

void formatDatePart(QString &out, const QString &format, const DateParts &p, const FormatSettings &fs,
                    int depth);

// Whether an "am/pm" marker follows in the format (the hours are then 12-hour).
bool hasAmPm(const QString &format)
{
    // Quoted text is skipped, so a literal am/pm inside quotes does not switch the hours to
    // 12-hour form.
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (startsWithCI(format, i, QLatin1String("am/pm")) ||
                   startsWithCI(format, i, QLatin1String("a/p")) ||
                   startsWithCI(format, i, QLatin1String("ampm"))) {
            return true;
        }
    }
    return false;
}

void formatDatePart(QString &out, const QString &format, const DateParts &p, const FormatSettings &fs,
                    int depth)
{
    // Limits recursion through the named sub-formats (ddddd, dddddd, t, tt, c), so formats that
    // refer to each other cannot loop.
    if (depth > 2)
        return;
    const bool twelveHour = hasAmPm(format);
    bool lastWasHour = false;
    qsizetype i = 0;
    // Counts a case-insensitive run of c starting at i without moving i; each branch sets n from
    // it.
    auto runOf = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format.at(i + n).toLower() == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            // stop + 1 steps past the closing quote; for an unclosed quote it passes the end and
            // ends the loop.
            i = stop + 1;
            lastWasHour = false;
            continue;
        }
        if (lc == u'a') {
            const bool pm = p.hour >= 12;
            if (startsWithCI(format, i, QLatin1String("am/pm"))) {
                // The marker text is taken from the format itself, keeping its letter case: the
                // first two letters before noon, and the two after the slash from noon on.
                const QString word = format.mid(i + (pm ? 3 : 0), 2);
                out += word;
                i += 5;
                continue;
            }
            if (startsWithCI(format, i, QLatin1String("a/p"))) {
                out += format.at(i + (pm ? 2 : 0));
                i += 3;
                continue;
            }
            if (startsWithCI(format, i, QLatin1String("ampm"))) {
                out += pm ? fs.timePMString : fs.timeAMString;
                i += 4;
                continue;
            }
        }
        // Characters that are not tokens advance one at a time.
        qsizetype n = 1;
        bool hour = false;
        if (lc == u'y') {
            n = runOf(u'y');
            // One or two y give the last two digits; three or more give the full year padded to
            // four.
            out += n <= 2 ? twoDigits(p.year % 100) : QString::number(p.year).rightJustified(4, u'0');
        } else if (lc == u'm') {
            n = runOf(u'm');
            // Right after an hour, m or mm means minutes; mmm and longer runs still mean month
            // names.
            if (lastWasHour && n <= 2) {
                out += n == 1 ? QString::number(p.minute) : twoDigits(p.minute);
            } else if (n == 1) {
                out += QString::number(p.month);
            } else if (n == 2) {
                out += twoDigits(p.month);
            } else if (n == 3) {
                // value() gives an empty string when a names list is too short, instead of
                // failing.
                out += fs.shortMonthNames.value(p.month - 1);
            } else {
                // A run longer than four consumes only four m, so mmmmm prints the long name
                // followed by the month number.
                n = 4;
                out += fs.longMonthNames.value(p.month - 1);
            }
        } else if (lc == u'd') {
            // Runs of d are capped at six; any extra d are read on the next pass.
            n = std::min<qsizetype>(runOf(u'd'), 6);
            switch (n) {
            case 1:
                out += QString::number(p.day);
                break;
            case 2:
                out += twoDigits(p.day);
                break;
            case 3:
                out += fs.shortDayNames.value(p.dayOfWeek - 1);
                break;
            case 4:
                out += fs.longDayNames.value(p.dayOfWeek - 1);
                break;
            case 5:
                formatDatePart(out, fs.shortDateFormat, p, fs, depth + 1);
                break;
            default:
                formatDatePart(out, fs.longDateFormat, p, fs, depth + 1);
                break;
            }
        } else if (lc == u'h') {
            n = std::min<qsizetype>(runOf(u'h'), 2);
            int h = p.hour;
            // In 12-hour form both 0 and 12 print as 12.
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : twoDigits(h);
            hour = true;
        } else if (lc == u'n') {
            n = std::min<qsizetype>(runOf(u'n'), 2);
            out += n == 1 ? QString::number(p.minute) : twoDigits(p.minute);
        } else if (lc == u's') {
            n = std::min<qsizetype>(runOf(u's'), 2);
            out += n == 1 ? QString::number(p.second) : twoDigits(p.second);
        } else if (lc == u'z') {
            n = std::min<qsizetype>(runOf(u'z'), 3);
            // One or two z print the milliseconds unpadded; three pad them to three digits.
            out += n < 3 ? QString::number(p.msec) : QString::number(p.msec).rightJustified(3, u'0');
        } else if (lc == u't') {
            n = std::min<qsizetype>(runOf(u't'), 2);
            formatDatePart(out, n == 1 ? fs.shortTimeFormat : fs.longTimeFormat, p, fs, depth + 1);
        } else if (lc == u'c') {
            formatDatePart(out, fs.shortDateFormat, p, fs, depth + 1);
            // The time is added only when hours, minutes or seconds are nonzero; milliseconds
            // alone do not count.
            if (p.hour != 0 || p.minute != 0 || p.second != 0) {
                out += u' ';
                formatDatePart(out, fs.longTimeFormat, p, fs, depth + 1);
            }
        } else if (c == u'/') {
            // '/' and ':' are replaced by the separators from the settings, so formats follow
            // those settings.
            out += fs.dateSeparator;
        } else if (c == u':') {
            out += fs.timeSeparator;
        } else {
            out += c;
        }
        // "m" after an hour, with at most time separators between, means minutes.
        if (hour)
            lastWasHour = true;
        else if (c != u':')
            lastWasHour = false;
        // n is the length of the token just consumed.
        i += n;
    }
}

} // namespace

// ---- Settings -----------------------------------------------------------------------------

const FormatSettings &formatSettings()
{
    return processSettings();
}

void setFormatSettings(const FormatSettings &settings)
{
    // Replaces the settings for the whole process; the reference returned by formatSettings stays
    // valid and sees the change.
    processSettings() = settings;
}

// ---- Floating values as text --------------------------------------------------------------

namespace {

// The general format; `firstRounding` is the count of places rounded to before `precision`.
QString generalFormat(double value, int precision, QChar decimalSeparator, int firstRounding)
{
    if (!std::isfinite(value))
        return specialText(value);
    if (value == 0)
        return QStringLiteral("0");
    // A precision of 0 or below prints one digit, and anything above 17 prints 17.
    precision = std::clamp(precision, 1, 17);
    // Rounds twice: first to firstRounding places of the exact binary value, then to precision.
    // Example: 0.1 + 0.2 gives 30000000000000004 at 17 places and then 3 at 15, so it prints 0.3.
    Decimal d = exactDigits(std::fabs(value), firstRounding);
    roundDigits(d, precision);
    const QString digits = latin(d.digits);
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Fixed notation is used when the point fits: at most precision integer digits and at most
    // four leading fraction zeros. So 0.00001234 (point -4) stays fixed, while 0.000001234 becomes
    // 1.234E-6.
    if (d.point <= precision && d.point >= -4) {
        if (d.point <= 0) {
            out += u'0';
            out += decimalSeparator;
            out += QString(-d.point, u'0');
            out += digits;
        } else if (digits.size() <= d.point) {
            out += digits;
            out += QString(d.point - digits.size(), u'0');
        } else {
            out += digits.left(d.point);
            out += decimalSeparator;
            out += digits.mid(d.point);
        }
    } else {
        out += digits.at(0);
        if (digits.size() > 1) {
            out += decimalSeparator;
            out += digits.mid(1);
        }
        out += u'E';
        // The exponent has no padding and no plus sign, e.g. 1.5E20.
        out += QString::number(d.point - 1);
    }
    return out;
}

} // namespace

QString floatToStrGeneral(double value, int precision, QChar decimalSeparator)
{
    // 17 places first, as the class library has them, then `precision`.
    return generalFormat(value, precision, decimalSeparator, 17);
}

QString floatToStr(double value, const FormatSettings &fs)
{
    // At most 15 significant digits, the first rounding done at 17 places.
    return floatToStrGeneral(value, 15, fs.decimalSeparator);
}

QString currToStr(int64_t scaled, const FormatSettings &fs)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic is well defined even for the most negative int64, whose
    // magnitude has no signed form.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    QString out = negative ? QStringLiteral("-") : QString();
    // The value counts ten-thousandths. For example, 123450 gives 12 and the fraction 3450,
    // trimmed to 345, so it prints 12.345 with '.' as separator.
    out += QString::number(magnitude / 10000);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    if (!fraction.isEmpty()) {
        out += fs.decimalSeparator;
        out += fraction;
    }
    return out;
}

QString formatFloat(const QString &pattern, double value, const FormatSettings &fs)
{
    if (!std::isfinite(value))
        return floatToStr(value, fs);
    if (pattern.isEmpty()) // the general format, rounded once to 15 places
        return generalFormat(value, 15, fs.decimalSeparator, 15);
    const QStringList sections = splitSections(pattern);
    // Section choice: the first section is for positive values, the second (if present and not
    // empty) for negative ones, and the third for zero. In every other case the first section is
    // used, with a minus sign added for negative values.
    QString chosen = sections.at(0);
    bool minus = false;
    // Tested before the sign, so negative zero also takes the zero section or the first one, never
    // the negative section.
    if (value == 0) {
        if (sections.size() >= 3 && !sections.at(2).isEmpty())
            chosen = sections.at(2);
    } else if (value < 0) {
        if (sections.size() >= 2 && !sections.at(1).isEmpty())
            chosen = sections.at(1); // written as the section says, without a sign of its own
        else
            minus = true;
    }
    // An empty chosen section, such as the first one of a pattern that starts with ';', falls back
    // to the general format.
    if (chosen.isEmpty())
        return floatToStr(value, fs);
    const Section section = parseSection(chosen);
    const double magnitude = std::fabs(value);
    // Fixed notation shows at most 17 integer digits; beyond that the general format stands in.
    if (!section.scientific && magnitude >= 1e17)
        return floatToStr(value, fs);
    return renderSection(section, magnitude, minus, fs);
}

// ---- Reading numbers ----------------------------------------------------------------------

bool tryStrToFloat(const QString &text, double &value, const FormatSettings &fs)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every character up to and including space, control characters too, is trimmed from both
    // ends.
    while (begin < end && text.at(begin) <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1) <= u' ')
        --end;
    // Rewrite as plain ASCII with a '.' point, checking the syntax on the way:
    // [sign] digits [sep digits] [(E|e) [sign] digits], at least one mantissa digit.
    std::string ascii;
    qsizetype i = begin;
    if (i < end && (text.at(i) == u'+' || text.at(i) == u'-'))
        ascii.push_back(static_cast<char>(text.at(i++).unicode()));
    int mantissaDigits = 0;
    bool point = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(static_cast<char>(c.unicode()));
            // Digits on either side of the separator count, so with ',' as separator both ,5 and
            // 5, are accepted.
            ++mantissaDigits;
        } else if (c == fs.decimalSeparator && !point) {
            ascii.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < end && (text.at(i) == u'E' || text.at(i) == u'e')) {
        ascii.push_back('e');
        ++i;
        if (i < end && (text.at(i) == u'+' || text.at(i) == u'-'))
            ascii.push_back(static_cast<char>(text.at(i++).unicode()));
        int exponentDigits = 0;
        for (; i < end && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
            ascii.push_back(static_cast<char>(text.at(i).unicode()));
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    const char *first = ascii.data();
    // from_chars rejects a leading '+', so it is skipped here; a '-' stays.
    if (*first == '+')
        ++first;
    double result = 0;
    const auto r = std::from_chars(first, ascii.data() + ascii.size(), result);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow is an error; underflow reads as zero.
        const size_t e = ascii.find('e');
        // e + 1 is always in range, because an exponent has at least one digit after its optional
        // sign.
        if (e != std::string::npos && ascii[e + 1] == '-') {
            value = 0.0;
            return true;
        }
        return false;
    }
    // r.ptr must reach the end, so the whole rewritten text has been consumed.
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size() || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

double strToFloat(const QString &text, const FormatSettings &fs)
{
    double value = 0;
    if (!tryStrToFloat(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool tryStrToInt(const QString &text, int32_t &value)
{
    qsizetype i = 0;
    const qsizetype end = text.size();
    // Only spaces and tabs are skipped, and only at the front; trailing blanks make the text
    // invalid.
    while (i < end && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < end && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    bool hex = false;
    if (i < end && text.at(i) == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < end && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, and a sign or prefix with no digits after it, are rejected.
    if (i == end)
        return false;
    uint64_t magnitude = 0;
    for (; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit accumulator never overflows before this range
        // test.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    int64_t result;
    if (hex) {
        // Hexadecimal covers the 32 bits ("$FFFFFFFF" is -1).
        result = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative)
            result = -result;
        if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
            return false;
    } else {
        // Decimal text has a signed range of its own: -2147483648 is accepted, but 2147483648 is
        // not.
        result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
            return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

int32_t strToInt(const QString &text)
{
    int32_t value = 0;
    if (!tryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// ---- Dates --------------------------------------------------------------------------------

QString dateToStr(double days, const FormatSettings &fs)
{
    return formatDateTime(fs.shortDateFormat, days, fs);
}

QString dateTimeToStr(double days, const FormatSettings &fs)
{
    // c gives the short date, plus the long time unless the time is midnight.
    return formatDateTime(QStringLiteral("c"), days, fs);
}

QString formatDateTime(const QString &format, double days, const FormatSettings &fs)
{
    const DateParts parts = decode(days);
    QString out;
    // An empty format is treated as c.
    formatDatePart(out, format.isEmpty() ? QStringLiteral("c") : format, parts, fs, 0);
    return out;
}

} // namespace kv
