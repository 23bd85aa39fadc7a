#include "cli/merivanecli.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // Exports draw text (PDF cards) and scale photos, which takes Qt's painting: it runs on the
    // offscreen platform, so no display is needed. Every other command needs no more than Qt Core.
    std::unique_ptr<QCoreApplication> app;
    // A timer or cron job has no runtime folder, which Qt's platform warns about on standard
    // error: a private temporary one serves the run.
    QTemporaryDir runtimeDir;
    if (argc > 1 && std::strcmp(argv[1], "export") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("merivane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MERIVANE_VERSION));
    // The jobs' messages are text identifiers, made readable by the English table.
    QTranslator translator;
    if (translator.load(QStringLiteral(":/en.qm")))
        QCoreApplication::installTranslator(&translator);
    return MerivaneCli().run(QCoreApplication::arguments());
}
