#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One iTunes backup folder of a phone and the name of the phone it came from.
struct ITunesBackup
{
    QString dir;
    // Empty when the backup's "Info.plist" could not be read or names no device.
    QString deviceName;
};
Q_DECLARE_METATYPE(ITunesBackup)

// The folder iTunes keeps the current user's backups in:
// roamingAppDataDir()/"Apple Computer/MobileSync/Backup".
QString iTunesBackupRoot();

// The "Device Name" of the "Info.plist" (XML or binary) in `folder`; empty when the file is
// missing, unreadable, not a property list, or has no such text.
QString readBackupDeviceName(const QString &folder);

// The backup folders below `root` (directories only, in the order the file system gives them),
// each with its device name. A missing root gives none.
QList<ITunesBackup> listITunesBackups(const QString &root);

// How a backup is listed: its folder name, with the part up to and including the first "-"
// (the device identifier) replaced by the device name when there is one.
QString backupCaption(const ITunesBackup &backup);
