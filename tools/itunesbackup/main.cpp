// merivane-samplebackup FOLDER [COUNT]: writes an iTunes backup of COUNT generated contacts
// (default 25) into FOLDER, as iOS 10 and later lay it out, for the demo.

#include "tools/itunesbackup/itunesbackupwriter.h"

#include <QCoreApplication>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: merivane-samplebackup FOLDER [COUNT]\n";
        return 2;
    }
    bool ok = true;
    const int count = args.size() == 3 ? args.at(2).toInt(&ok) : 25;
    if (!ok || count < 0) {
        err << "COUNT must be a number of contacts\n";
        return 2;
    }
    try {
        BackupOptions options;
        options.deviceName = QStringLiteral("Demo iPhone");
        // Without pictures: the generated ones are bytes, not images.
        writeITunesBackup(args.at(1), generatedPersons(count, 0), options);
    } catch (const std::exception &e) {
        err << "merivane-samplebackup: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
