#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;

// Every modal dialog and message box the program runs goes through execDialog(). In the product
// it runs the dialog's own event loop (QDialog::exec) and nothing else.
//
// Tests install a ModalSeam instead (on the stack; the destructor removes it, and seams nest).
// While one is installed, execDialog() shows the dialog without an event loop of its own and
// hands it to the seam's answerer, which acts on it like a user: it clicks buttons
// (QTest::mouseClick, or clickBoxButton() below for message boxes), types into fields, calls
// accept() or reject(); or it runs the dialog for real with dialog.exec() (a ProgressForm closes
// itself when its job reports). An answerer may be called again while it runs, for a dialog
// opened from inside the first one. A dialog the answerer leaves open is rejected, as by Esc.
// Every dialog handled is recorded in shown(), in the order the dialogs were opened, so tests
// can assert on the texts the user would have read.
class ModalSeam
{
public:
    struct Shown
    {
        QString name;  // the dialog's object name, or its class name when it has none
        QString title; // window title
        QString text;  // a message box's text; empty for other dialogs
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons; // a message box's buttons
        int result = 0;                       // QDialog::result() when it closed
    };
    using Answerer = std::function<void(QDialog &dialog)>;

    explicit ModalSeam(Answerer answerer);
    ~ModalSeam();
    ModalSeam(const ModalSeam &) = delete;
    ModalSeam &operator=(const ModalSeam &) = delete;

    void setAnswerer(Answerer answerer);
    const QList<Shown> &shown() const { return m_shown; }

private:
    friend int execDialog(QDialog &dialog);
    int answer(QDialog &dialog);

    Answerer m_answerer;
    QList<Shown> m_shown;
    ModalSeam *m_previous;
};

// Runs `dialog` modally and returns its result (for a message box, the pressed standard button
// as QMessageBox::exec() returns it). Use it instead of QDialog::exec(), also for QFileDialog
// objects instead of the static QFileDialog getters.
int execDialog(QDialog &dialog);

// For answerers: clicks the standard button `button` of a message box. Returns false when
// `dialog` is not a message box or has no such button.
bool clickBoxButton(QDialog &dialog, QMessageBox::StandardButton button);
