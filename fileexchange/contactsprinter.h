#pragma once

#include "store/contact.h"

#include <QList>
#include <QObject>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// Draws contacts as cards, two columns of four to a page: photo at the top left, the name in a
// larger font, then the job, the birthday, up to four phones (mobile, main, home and work
// first), the first e-mail and the first address, each with a bold italic label. Texts are
// drawn as text, so a PDF holds them searchable.
class ContactsPrinter : public QObject
{
    Q_OBJECT

public:
    // `parent` also parents the print preview dialog.
    explicit ContactsPrinter(QWidget *parent = nullptr);

    // Shows the cards in a print preview from which the user prints (through execDialog, so
    // tests answer it). Without an installed printer the preview prints to a PDF file.
    void printContacts(const QList<Contact> &contacts);
    // Writes the cards as a PDF file at `path` and returns how many were drawn. The file is put
    // in place only when complete: a file that was there before stays as it was when writing
    // fails. Throws on failure.
    int exportPdf(const QList<Contact> &contacts, const QString &path);

    // The number of cards drawn by the last painting.
    int count() const { return m_count; }

public slots:
    void onPaintRequested(QPrinter *printer);

private:
    void paint(QPagedPaintDevice &device);
    void drawCard(QPainter &painter, const Contact &contact, int width, int height);

    QWidget *m_parentWidget;
    QList<Contact> m_contacts;
    int m_count = 0;
};
