#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

// The locale's separators and date formats. Money and measures use Brazilian Portuguese
// separators whatever the machine's locale is, so that every machine prints the same prices;
// KV_DECIMAL_SEPARATOR and KV_THOUSAND_SEPARATOR (one character each) override them.
struct FormatSettings {
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    // Used by formatDateTime ("t", "dddddd", the names and the AM/PM markers), Brazilian
    // Portuguese like the separators. Day names begin with Sunday, as the class library's do.
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QStringList shortMonthNames =
        QStringLiteral("jan fev mar abr mai jun jul ago set out nov dez").split(u' ');
    QStringList longMonthNames =
        QStringLiteral(
            "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro")
            .split(u' ');
    QStringList shortDayNames = QStringLiteral("dom seg ter qua qui sex sáb").split(u' ');
    QStringList longDayNames =
        QStringLiteral("domingo segunda-feira terça-feira quarta-feira quinta-feira sexta-feira sábado")
            .split(u' ');
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
};

// The process-wide settings: the defaults above, with KV_DECIMAL_SEPARATOR and
// KV_THOUSAND_SEPARATOR (each exactly one character; other values are ignored) read once.
const FormatSettings &formatSettings();
void setFormatSettings(const FormatSettings &settings);

// General number format: the value rounded half away from zero to 17 significant digits, then
// to `precision` (1..17); for doubles whose shortest round-trip text has at most `precision`
// digits that is exactly that text. No trailing zeros; scientific notation ("1E20", "1,5E-7") when the
// exponent is at least `precision` or below -5 (0,00001 is still fixed, 1E-6 is not). NaN and infinities give
// "NAN", "INF" and "-INF"; zero (also -0) gives "0".
QString floatToStrGeneral(double value, int precision, QChar decimalSeparator);

// The default text of a floating value: general format, 15 digits, the locale's separator.
QString floatToStr(double value, const FormatSettings &fs = formatSettings());

// Text of a currency value (a 64-bit integer scaled by 10 000): every digit of the value, no
// trailing zeros, no exponent, the locale's decimal separator ("922337203685477,5807").
QString currToStr(int64_t scaled, const FormatSettings &fs = formatSettings());

// The numeric pattern formatter (the class library's FormatFloat): "#" optional digit, "0"
// required digit (every placeholder from the leftmost integer "0" on, and up to the rightmost
// fraction "0", is required), "," anywhere turns thousands grouping on, the first "." is the
// decimal point (later ones are dropped), "E+"/"E-"/"e+"/"e-" followed by 1-4 "0" exponent
// digits switch to scientific notation, '...' and "..." are literal text, ";" separates the
// positive, negative and zero sections; every other character is literal. Literals between
// integer placeholders stay at their place; extra integer digits go to the first placeholder.
// Rounding is half away from zero on the decimal the value was typed as (its shortest
// round-trip digits): 2,675 and 1,005 with two places give 2,68 and 1,01. A negative value in
// its own section is written without a sign (the section carries its own); an empty negative
// or zero section means the positive one (with "-" for negatives); an empty pattern or section,
// a non-finite value and, in fixed notation, values of 1E17 and more give floatToStr. A value
// that is not zero but rounds to zero keeps all its fraction places ("0.##" on 0,004 is "0,00").
QString formatFloat(const QString &pattern, double value, const FormatSettings &fs = formatSettings());

// Reads a number written with the locale's decimal separator (no thousands separators),
// with optional sign, exponent ("1,5E-3") and surrounding blanks; at least one digit before
// the exponent and one in it; overflow is an error, underflow reads as 0; no INF or NAN.
// Throws EConvertError ("'abc' is not a valid floating point value").
double strToFloat(const QString &text, const FormatSettings &fs = formatSettings());
bool tryStrToFloat(const QString &text, double &value, const FormatSettings &fs = formatSettings());

// Reads a whole decimal number (leading blanks, optional sign, "$" or "0x" for hexadecimal up
// to $FFFFFFFF) that fits 32 bits; trailing characters, blanks included, are an error.
// Throws EConvertError ("'abc' is not a valid integer value").
int32_t strToInt(const QString &text);
bool tryStrToInt(const QString &text, int32_t &value);

// Dates as days since 1899-12-30 (the fraction is the time of day).
QString dateToStr(double days, const FormatSettings &fs = formatSettings());
QString dateTimeToStr(double days, const FormatSettings &fs = formatSettings());
// Formats with the class library's date syntax (c d dd ddd dddd ddddd dddddd m mm mmm mmmm
// y yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm "/" ":" and quoted literals; "m" right
// after an hour, with only ":" between, is minutes). "c" and dateTimeToStr leave out the time
// when it is 00:00:00. Negative values count days back from 1899-12-30 with the time of day
// taken from the fraction's magnitude.
QString formatDateTime(const QString &format, double days, const FormatSettings &fs = formatSettings());

} // namespace kv
