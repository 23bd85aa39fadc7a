#pragma once

#include <QString>

// Where Merivane keeps its files and whether phones can be reached on this system.

// The per-user data folder every other location is built below: the XDG data home
// ($XDG_DATA_HOME, else ~/.local/share).
QString roamingAppDataDir();

// The folder holding every file Merivane keeps ("data", "ios_cache", "ios_virtual").
// Computed once per run and created when missing.
QString applicationDataDir();

// True when the usbmuxd socket can be reached (the address in USBMUXD_SOCKET_ADDRESS, as
// "UNIX:/path" or "host:port", when set; else the system socket), so phones can be talked to.
bool isPhoneSupportAvailable();

// The page users are sent to when usbmuxd is missing.
inline constexpr const char *kUsbmuxdProjectUrl = "https://github.com/libimobiledevice/usbmuxd";
