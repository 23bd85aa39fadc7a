/*
 * Finds the current user's iTunes backup folders and names each after the phone it came from.
 * listITunesBackups takes every subfolder of the root and asks readBackupDeviceName for the
 * "Device Name" in that folder's Info.plist; backupCaption then builds the shown label from the
 * folder name and that device name.
 */
#include "itunes/itunesbackup.h"

#include "devicelink/plistnode.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString iTunesBackupRoot()
{
    return QDir(roamingAppDataDir()).filePath(QStringLiteral("Apple Computer/MobileSync/Backup"));
}

QString readBackupDeviceName(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("Info.plist")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const PlistNode root = PlistNode::fromBytes(file.readAll());
    if (!root.isDict())
        return QString();
    return root.value(QStringLiteral("Device Name")).toString();
}

QList<ITunesBackup> listITunesBackups(const QString &root)
{
    QList<ITunesBackup> backups;
    const QDir dir(root);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString folder = dir.filePath(name);
        backups.append({folder, readBackupDeviceName(folder)});
    }
    return backups;
}

QString backupCaption(const ITunesBackup &backup)
{
    // Matches from the start up to and including the first "-": for "00008030-001A" the match ends
    // at 9, so a device named "My phone" gives "My phone001A". A name without "-" matches whole
    // and gives the device name alone. A name starting with "-" does not match and is shown as it
    // is.
    static const QRegularExpression identifier(QStringLiteral("^[^-]+\\-?"));
    const QString folderName = QFileInfo(backup.dir).fileName();
    const QRegularExpressionMatch match = identifier.match(folderName);
    if (backup.deviceName.isEmpty() || !match.hasMatch())
        return folderName;
    // Spliced by hand: replace() would read a "\1" in a device name as a captured group.
    return backup.deviceName + folderName.mid(match.capturedEnd());
}
