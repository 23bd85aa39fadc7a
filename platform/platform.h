#pragma once

#include <QString>
#include <QStringList>

// Where Merivane keeps its files and whether phones can be reached on this system.

// The per-user data folder every other location is built below: the XDG data home
// ($XDG_DATA_HOME, else ~/.local/share).
QString roamingAppDataDir();

// The folder holding every file Merivane keeps ("data", "ios_cache", "ios_virtual").
// Computed once per run and created when missing, private to the user (see makePrivatePath);
// made private too when an earlier version left it open to other users.
QString applicationDataDir();

// Creates `path` and every missing folder above it readable, writable and searchable by the
// owner only: the folders show the names of the user's databases and the identifiers of the
// user's phones. Folders that exist already are left as they are. True when `path` is a folder
// afterwards.
bool makePrivatePath(const QString &path);

// True when the usbmuxd socket accepts a connection now: the address in
// USBMUXD_SOCKET_ADDRESS when set ("UNIX:/path", or "host:port" with the host of an IPv6 address
// in brackets), else the system socket /var/run/usbmuxd. A malformed address is not reachable.
// Waits at most a second.
bool isUsbmuxdReachable();

// The folders searched for the usbmuxd daemon: those of PATH, then /usr/sbin and /sbin, which a
// desktop user's PATH often lacks. Empty PATH entries are skipped, duplicates dropped.
QStringList usbmuxdSearchFolders();

// True when an executable file "usbmuxd" is in one of `folders`. No folders: false.
bool isUsbmuxdInstalled(const QStringList &folders = usbmuxdSearchFolders());

// True when phones can be talked to now or as soon as one is plugged in: the usbmuxd socket is
// reachable, or the daemon is installed in one of `folders` (udev starts it only when a phone is
// plugged in, so its socket is usually absent until then).
bool isPhoneSupportAvailable(const QStringList &folders = usbmuxdSearchFolders());

// The page users are sent to when usbmuxd is missing.
inline constexpr const char *kUsbmuxdProjectUrl = "https://github.com/libimobiledevice/usbmuxd";
