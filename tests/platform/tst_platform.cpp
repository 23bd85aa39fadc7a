#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath("xdg")));
    }

    void applicationDataDirIsBelowTheXdgDataHome()
    {
        QCOMPARE(roamingAppDataDir(), home_.filePath("xdg"));
        const QString dir = applicationDataDir();
        QVERIFY(QFileInfo(dir).isDir());
        const QString relative = QDir(home_.filePath("xdg")).relativeFilePath(dir);
        QVERIFY2(QRegularExpression("^Velmorandix/[0-9A-F]{32}$").match(relative).hasMatch(),
                 qPrintable(relative));
        QCOMPARE(applicationDataDir(), dir);
    }

    void phoneSupportFollowsTheUsbmuxdSocket()
    {
        const QString path = home_.filePath("usbmuxd.sock");
        qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(path));
        QVERIFY(!isPhoneSupportAvailable());

        QLocalServer server;
        QVERIFY(server.listen(path));
        QVERIFY(isPhoneSupportAvailable());
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
