#pragma once

// Instants written as dates and times of day in UTC, so that a test means the same instant in
// every time zone.

#include <QDateTime>

inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                     int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}
