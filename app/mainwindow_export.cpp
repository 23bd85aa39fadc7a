// The window's export and print commands: the selected contacts, or those of the chosen store or
// group, written to a vCard, CSV, text, HTML, Word or PDF file, or printed as cards.

#include "app/mainwindow.h"

#include "app/models/mytreeview.h"
#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "fileexchange/contactsprinter.h"
#include "fileexchange/exporttofilethread.h"
#include "reporting/jobreporter.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

namespace {

// The file types of the save dialog, in the order offered, with the suffix each appends to a
// name that has none and the export format it runs (0: PDF, which is no job).
struct ExportType
{
    const char *filter;
    const char *suffix;
    int format;
};

const ExportType kExportTypes[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "VCard Files(*.vcf)"), ".vcf", ExportToFileThread::VCard},
    {QT_TRANSLATE_NOOP("MainWindow", "CSV Files(*.csv)"), ".csv", ExportToFileThread::Csv},
    {QT_TRANSLATE_NOOP("MainWindow", "Text Files(*.txt)"), ".txt", ExportToFileThread::Text},
    {QT_TRANSLATE_NOOP("MainWindow", "HTML files(*.html)"), ".html", ExportToFileThread::Html},
    // Word opens the HTML page.
    {QT_TRANSLATE_NOOP("MainWindow", "Word files(*.doc)"), ".doc", ExportToFileThread::Html},
    {QT_TRANSLATE_NOOP("MainWindow", "PDF files(*.pdf)"), ".pdf", 0},
};

} // namespace

void MainWindow::miContactExport()
{
    if (hasSelectedContacts())
        exportContacts(selectedContacts());
}

void MainWindow::miContactPrint()
{
    if (hasSelectedContacts())
        printContacts(selectedContacts());
}

void MainWindow::miTreeExport()
{
    QList<Contact> contacts;
    if (readStoreContacts(currentSelection(), contacts))
        exportContacts(contacts);
}

void MainWindow::miTreePrint()
{
    QList<Contact> contacts;
    if (readStoreContacts(currentSelection(), contacts))
        printContacts(contacts);
}

void MainWindow::miFileExport()
{
    if (hasSelectedContacts())
        miContactExport();
    else
        miTreeExport();
}

void MainWindow::miFilePrint()
{
    if (hasSelectedContacts())
        miContactPrint();
    else
        miTreePrint();
}

void MainWindow::printContacts(const QList<Contact> &contacts)
{
    ContactsPrinter printer(this);
    printer.printContacts(contacts);
}

void MainWindow::exportContacts(const QList<Contact> &contacts)
{
    QStringList filters;
    for (const ExportType &type : kExportTypes)
        filters << tr(type.filter);
    const QString proposed =
        QDir::home().filePath(QStringLiteral("contacts(%1)").arg(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    QFileDialog dialog(this, QString(), proposed, filters.join(QStringLiteral(";;")));
    dialog.setObjectName(QStringLiteral("ExportFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().first();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (path.isEmpty() || chosen < 0)
        return;
    const ExportType &type = kExportTypes[chosen];
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(type.suffix);

    if (type.format == 0) {
        try {
            ContactsPrinter printer(this);
            const int written = printer.exportPdf(contacts, path);
            showInformation(tr("IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE").arg(written));
        } catch (const std::exception &e) {
            showError(QString::fromUtf8(e.what()));
        }
        return;
    }
    ProgressForm form(tr("IDS_STARTING_EXPORT_CONTACTS_TO_FILE"));
    JobReporter reporter;
    ExportToFileThread job(contacts, type.format, path, &reporter, this);
    runJob(job, reporter, form);
}
