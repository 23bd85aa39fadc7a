#pragma once

#include "platform/platform.h"

#include <QStringList>

// Start-up check: when phones cannot be reached (the usbmuxd socket is unreachable and the daemon
// is not installed in `usbmuxdFolders`), offers to open the usbmuxd project page in the browser.
// The program goes on either way.
void checkPhoneSupport(const QStringList &usbmuxdFolders = usbmuxdSearchFolders());
