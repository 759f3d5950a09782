/*
 * Converts between the day counts that records hold (whole days from a fixed day zero, with the
 * time of day in the fraction) and Qt dates and times, and reads date texts into such counts.
 * TextToDays first tries the ISO reader isoToDays, then a time on its own, then the locale's short
 * date, whose separators and order come from formatSettings. Every path ends in DaysOf, so a
 * parsed text and a converted QDateTime give the same count.
 */
#include "platform/db/DateText.h"

#include "platform/core/NumberFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

const QDate DayZero(1899, 12, 30);

} // namespace

// Without a QDateTime, whose local time asks the time zone files each time.
double DaysOf(const QDate &date, const QTime &time)
{
    // daysTo counts calendar days, so no time-zone or daylight-saving shift enters the whole part.
    const double whole = static_cast<double>(DayZero.daysTo(date));
    // The fraction is the share of a day: 18:00 is 64,800,000 ms, which gives 0.75.
    const double fraction = time.msecsSinceStartOfDay() / MSecsPerDay;
    // Before day zero the time of day still counts forward: -1.5 is 1899-12-29 12:00.
    return whole < 0 ? whole - fraction : whole + fraction;
}

double DateTimeToDays(const QDateTime &dateTime)
{
    return DaysOf(dateTime.date(), dateTime.time());
}

QDateTime DaysToDateTime(double days)
{
    // A count that is not finite, or beyond 3,000,000 days either way, gives an invalid QDateTime.
    // The casts below then only see values well inside their integer types.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // trunc goes toward zero and the fraction is taken by its magnitude, undoing DaysOf's sign
    // rule: -1.5 gives whole -1 and 43,200,000 ms, one day before day zero at 12:00.
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * MSecsPerDay);
    // Rounding can reach a full day: 0.9999999999 of a day rounds to 86,400,000 ms, which
    // fromMSecsSinceStartOfDay rejects. The clamp keeps it at the last millisecond of the day.
    ms = std::min<qint64>(ms, static_cast<qint64>(MSecsPerDay) - 1);
    return QDateTime(DayZero.addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

namespace {

// The ISO form that databases hand back ("2024-01-31", "2024-01-31 10:11:12.345", a "T" in
// between, a zone suffix ignored), read without a regular expression: a table of dates is read
// row by row through here.
bool isoToDays(QStringView s, double &days)
{
    // Surrounding whitespace is allowed. Every later check reads from index i, which only moves
    // forward.
    s = s.trimmed();
    qsizetype i = 0;
    // Reads up to maxDigits digits and fails with fewer than minDigits. Extra digits are left for
    // the next step, so a five-digit year fails at the following '-' check.
    auto number = [&](int minDigits, int maxDigits, int &out) {
        int digits = 0;
        out = 0;
        while (i < s.size() && digits < maxDigits && s[i].isDigit()) {
            out = out * 10 + s[i].digitValue();
            ++i;
            ++digits;
        }
        return digits >= minDigits;
    };
    // Consumes the character only when it is there, so optional parts can be tested in a row.
    auto take = [&](QChar c) {
        const bool there = i < s.size() && s[i] == c;
        i += there ? 1 : 0;
        return there;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0, ignored = 0;
    // The year needs exactly four digits; the month and the day take one or two each.
    if (!number(4, 4, y) || !take(u'-') || !number(1, 2, mo) || !take(u'-') || !number(1, 2, d))
        return false;
    // A space or a 'T' starts the time: the hour takes one or two digits, the minutes exactly two,
    // and the seconds are optional.
    if (take(u' ') || take(u'T')) {
        if (!number(1, 2, h) || !take(u':') || !number(2, 2, mi))
            return false;
        if (take(u':') && !number(2, 2, sec))
            return false;
        if (take(u'.')) {
            const qsizetype start = i;
            int fraction = 0;
            if (!number(1, 3, fraction))
                return false;
            // The fraction is scaled by how many digits were read: ".5" is 500 ms, ".25" is 250,
            // ".123" is 123. Digits after the third are skipped, not rounded.
            ms = fraction * (i - start == 1 ? 100 : i - start == 2 ? 10 : 1);
            while (i < s.size() && s[i].isDigit())
                ++i;
        }
    }
    // After a 'Z' nothing more is read. A '+' or '-' offset needs two hour digits, then takes an
    // optional colon and up to two minute digits. All of it is discarded, so the time stays as
    // written.
    if (!take(u'Z') && (take(u'+') || take(u'-'))) {
        if (!number(2, 2, ignored))
            return false;
        take(u':');
        number(0, 2, ignored);
    }
    // Any character left over rejects the text, and TextToDays moves on to its other patterns.
    if (i != s.size())
        return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // The digit counts still let through a month 13 or a minute 75; QDate and QTime reject those.
    if (!date.isValid() || !time.isValid())
        return false;
    days = DaysOf(date, time);
    return true;
}

} // namespace

bool TextToDays(const QString &text, double &days)
{
    if (isoToDays(text, days))
        return true;
    const FormatSettings &fs = formatSettings();
    // The separators are escaped so that a '.' or '/' matches only itself in the patterns.
    const QString tsep = QRegularExpression::escape(QString(fs.timeSeparator));
    const QString dsep = QRegularExpression::escape(QString(fs.dateSeparator));
    // A time alone.
    const QRegularExpression timeOnly(
        QStringLiteral(R"(^\s*(\d{1,2})%1(\d{2})(?:%1(\d{2}))?\s*$)").arg(tsep));
    // A missing seconds group captures an empty string, which toInt reads as 0.
    QRegularExpressionMatch m = timeOnly.match(text);
    if (m.hasMatch()) {
        const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!t.isValid())
            return false;
        // A time alone is a count below 1 on day zero: 06:00 gives 0.25.
        days = t.msecsSinceStartOfDay() / MSecsPerDay;
        return true;
    }
    // The locale's short date (day, month and year in the order of its format), perhaps a time.
    const QRegularExpression local(
        QStringLiteral(R"(^\s*(\d{1,4})%1(\d{1,2})%1(\d{1,4})(?:\s+(\d{1,2})%2(\d{2})(?:%2(\d{2}))?)?\s*$)")
            .arg(dsep, tsep));
    m = local.match(text);
    if (!m.hasMatch())
        return false;
    // The positions of 'd', 'm' and 'y' in the short date format give the order of the three
    // number groups. A format "dd/mm/yyyy" has them at 0, 3 and 6, so the groups read day, month,
    // year; "mm/dd/yyyy" swaps the first two.
    const QString order = fs.shortDateFormat.toLower();
    QList<std::pair<qsizetype, int>> parts = {
        {order.indexOf(u'd'), 0}, {order.indexOf(u'm'), 1}, {order.indexOf(u'y'), 2}};
    std::sort(parts.begin(), parts.end());
    int dmy[3] = {};
    for (int i = 0; i < 3; ++i)
        dmy[parts[i].second] = m.captured(i + 1).toInt();
    int year = dmy[2];
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, dmy[1], dmy[0]);
    // Without a time, groups 4 to 6 capture empty strings that toInt reads as 0, so a date alone
    // is midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    days = DaysOf(date, time);
    return true;
}

} // namespace kv
