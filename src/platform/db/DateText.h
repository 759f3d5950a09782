#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace kv {

// Milliseconds in a day: the fraction of a day count times this is the time of day.
inline constexpr double MSecsPerDay = 86400000.0;

// Dates in a record are days since 1899-12-30, the time of day in the fraction, as variants hold
// them; these convert a naive local date and time.
double DateTimeToDays(const QDateTime &dateTime);
QDateTime DaysToDateTime(double days);
// Reads the date texts that databases return and the locale's short forms ("2024-01-31",
// "2024-01-31 10:11:12", "2024-01-31T10:11:12.345", "31/01/2024", "31/01/2024 10:11");
// False when the text is none of them.
bool TextToDays(const QString &text, double &days);
// The day count of a date and a time of day, as DateTimeToDays gives for them.
double DaysOf(const QDate &date, const QTime &time);

} // namespace kv
