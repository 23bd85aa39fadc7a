/*
 * Loads the embedded English table and installs it once; later calls return the first result.
 */
#include "tests/support/english.h"

#include <QCoreApplication>
#include <QTranslator>

bool installEnglish()
{
    static QTranslator translator;
    static const bool installed = translator.load(QStringLiteral(":/en.qm")) &&
                                  QCoreApplication::installTranslator(&translator);
    return installed;
}
