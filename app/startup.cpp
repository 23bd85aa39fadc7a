/*
 * Returns at once when phones can be reached; otherwise, only a yes to the question opens the
 * usbmuxd project page.
 */
#include "app/startup.h"

#include "dialogkit/messagebox.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

void checkPhoneSupport(const QStringList &usbmuxdFolders)
{
    if (isPhoneSupportAvailable(usbmuxdFolders))
        return;
    if (askYesNo(QObject::tr("IDS_NONE_INSTALL_ITUNES")))
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUsbmuxdProjectUrl)));
}
