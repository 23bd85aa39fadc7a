/*
 * Starts the application: it names it, sets the window icon and installs an English translation
 * from resources when one loads. It then shows the main window maximized and calls
 * checkPhoneSupport before entering the event loop.
 */
#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merivane"));
    QApplication::setDesktopFileName(QStringLiteral("merivane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/main_icon")));
    QTranslator translator;
    if (translator.load(QStringLiteral(":/en.qm")))
        QApplication::installTranslator(&translator);

    MainWindow window;
    window.showMaximized();
    checkPhoneSupport();
    return QApplication::exec();
}
