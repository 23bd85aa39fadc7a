#include "cli/merivanecli.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merivane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MERIVANE_VERSION));
    // The jobs' messages are text identifiers, made readable by the English table.
    QTranslator translator;
    if (translator.load(QStringLiteral(":/en.qm")))
        QCoreApplication::installTranslator(&translator);
    return MerivaneCli().run(QCoreApplication::arguments());
}
