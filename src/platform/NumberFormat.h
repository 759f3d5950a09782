#pragma once

#include <QChar>
#include <QString>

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
};

const FormatSettings &formatSettings();
void setFormatSettings(const FormatSettings &settings);

// General number format: the shortest digits that read back to the same double when there are
// at most `precision` of them, else the value rounded to `precision` significant digits; no
// trailing zeros; scientific notation ("1E20", "1,5E-7") when the exponent is at least
// `precision` or below -4.
QString floatToStrGeneral(double value, int precision, QChar decimalSeparator);

// The default text of a floating value: general format, 15 digits, the locale's separator.
QString floatToStr(double value, const FormatSettings &fs = formatSettings());

// Text of a currency value (a 64-bit integer scaled by 10 000): general format, locale separator.
QString currToStr(int64_t scaled, const FormatSettings &fs = formatSettings());

// The numeric pattern formatter: "#" optional digit, "0" required digit, "," grouping,
// "." decimal point, "E+"/"E-" exponent, quoted literal text, ";" separating the positive,
// negative and zero sections; other characters are literal.
QString formatFloat(const QString &pattern, double value, const FormatSettings &fs = formatSettings());

// Reads a number written with the locale's decimal separator (no thousands separators),
// with optional sign, exponent and surrounding blanks. Throws EConvertError
// ("'abc' is not a valid floating point value").
double strToFloat(const QString &text, const FormatSettings &fs = formatSettings());
bool tryStrToFloat(const QString &text, double &value, const FormatSettings &fs = formatSettings());

// Reads a whole decimal number (optional sign, surrounding blanks, "$" for hexadecimal) that
// fits 32 bits. Throws EConvertError ("'abc' is not a valid integer value").
int32_t strToInt(const QString &text);
bool tryStrToInt(const QString &text, int32_t &value);

// Dates as days since 1899-12-30 (the fraction is the time of day).
QString dateToStr(double days, const FormatSettings &fs = formatSettings());
QString dateTimeToStr(double days, const FormatSettings &fs = formatSettings());
// Formats with the class library's date syntax (d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz am/pm "/" ":" and quoted literals).
QString formatDateTime(const QString &format, double days, const FormatSettings &fs = formatSettings());

} // namespace kv
