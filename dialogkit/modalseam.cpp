#include "dialogkit/modalseam.h"

#include <QAbstractButton>
#include <QDialog>

namespace {
ModalSeam *installedSeam = nullptr;
}

ModalSeam::ModalSeam(Answerer answerer) : answerer_(std::move(answerer)), previous_(installedSeam)
{
    installedSeam = this;
}

ModalSeam::~ModalSeam()
{
    installedSeam = previous_;
}

void ModalSeam::setAnswerer(Answerer answerer)
{
    answerer_ = std::move(answerer);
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
    const qsizetype index = shown_.size();
    shown_.append(shown);

    dialog.setResult(0);
    dialog.show();
    // A copy, so that an answerer replacing itself through setAnswerer() keeps running.
    const Answerer answerer = answerer_;
    answerer(dialog);
    if (dialog.isVisible())
        dialog.reject();
    shown_[index].result = dialog.result();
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
