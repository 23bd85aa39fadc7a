#pragma once

#include <QList>
#include <QString>

// The phones usbmuxd sees now, and what a computer may do with each.

struct ConnectedPhone
{
    QString udid;
    QString name;         // "DeviceName"; empty when the phone did not say
    bool paired = false;  // this computer holds a pair record for the phone
    bool trusted = false; // a lockdownd session opens with that record (the phone trusts us)
};

// Every phone attached by USB, in usbmuxd's order. Phones with an identifier that is not
// acceptable are left out. Asks each phone for its name and opens a session on each paired
// phone; a phone that is not paired is not asked to pair. Throws std::runtime_error when usbmuxd
// cannot be reached.
QList<ConnectedPhone> connectedPhones();

// The UDID names the phone's cache file, so only letters, digits and "-" are accepted: anything
// else could leave the cache folder or name a file that is not a cache.
bool isAcceptableUdid(const QString &udid);
