/*
 * Keeps the innermost ModalSeam in a file-level pointer; each seam remembers the one it displaced
 * and restores it on destruction, so seams must end in reverse order of creation. execDialog()
 * hands dialogs to that seam, which records them, lets its answerer act and rejects what is left
 * open.
 */
#include "dialogkit/modalseam.h"

#include <QAbstractButton>
#include <QDialog>

namespace {
ModalSeam *installedSeam = nullptr;
}

ModalSeam::ModalSeam(Answerer answerer) : m_answerer(std::move(answerer)), m_previous(installedSeam)
{
    installedSeam = this;
}

ModalSeam::~ModalSeam()
{
    installedSeam = m_previous;
}

void ModalSeam::setAnswerer(Answerer answerer)
{
    m_answerer = std::move(answerer);
}

int ModalSeam::answer(QDialog &dialog)
{
    Shown shown;
    shown.name = dialog.objectName().isEmpty()
                     ? QString::fromLatin1(dialog.metaObject()->className())
                     : dialog.objectName();
    shown.title = dialog.windowTitle();
    if (const auto *box = qobject_cast<const QMessageBox *>(&dialog)) {
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = box->standardButtons();
    }
    // Kept by index because dialogs opened from inside the answerer append to m_shown while it
    // runs.
    const qsizetype index = m_shown.size();
    m_shown.append(shown);

    // Cleared so a result left from an earlier run of the same dialog is not taken as this one's.
    dialog.setResult(0);
    dialog.show();
    // A copy, so that an answerer replacing itself through setAnswerer() keeps running.
    const Answerer answerer = m_answerer;
    answerer(dialog);
    if (dialog.isVisible())
        dialog.reject();
    m_shown[index].result = dialog.result();
    return dialog.result();
}

int execDialog(QDialog &dialog)
{
    if (installedSeam)
        return installedSeam->answer(dialog);
    return dialog.exec();
}

bool clickBoxButton(QDialog &dialog, QMessageBox::StandardButton button)
{
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    QAbstractButton *pressed = box ? box->button(button) : nullptr;
    if (!pressed)
        return false;
    pressed->click();
    return true;
}
