#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <ctime>

// Runs the code in its scope as if the machine were in another time zone ("America/Los_Angeles").
// Qt reads the zone through the C library, which rereads TZ on tzset().
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray &zone) : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_previous;
};

// The zones date tests run under: far west of UTC, far east of it (UTC+14), and one with summer
// time.
inline const QList<QByteArray> &testTimeZones()
{
    static const QList<QByteArray> zones{"America/Los_Angeles", "Pacific/Kiritimati",
                                         "Europe/Berlin", "UTC"};
    return zones;
}
