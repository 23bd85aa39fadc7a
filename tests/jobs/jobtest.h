#pragma once

// Running background jobs the way the window does, with every dialog answered by a ModalSeam:
// progress forms run for real (they close themselves when their job reports), message boxes are
// recorded and closed.

#include "app/dialogs/modalseam.h"
#include "app/dialogs/progressform.h"

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <QTranslator>

namespace jobtest {

// Installs the program's English table, so tests read the texts users read.
inline void installEnglish()
{
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/en.qm")))
        QApplication::installTranslator(&translator);
}

// Runs progress forms; every other dialog is left to the seam, which closes it.
inline void runProgressForms(QDialog &dialog)
{
    if (qobject_cast<ProgressForm *>(&dialog))
        dialog.exec();
}

struct Outcome
{
    bool succeeded = false;
    QStringList boxes; // texts of the message boxes shown, in order
};

inline QStringList boxTexts(const ModalSeam &seam)
{
    QStringList texts;
    for (const ModalSeam::Shown &shown : seam.shown()) {
        if (!shown.text.isEmpty())
            texts << shown.text;
    }
    return texts;
}

// Drives `job` behind `form` as the window does.
inline Outcome drive(QThread &job, ProgressForm &form)
{
    ModalSeam seam(&runProgressForms);
    Outcome outcome;
    outcome.succeeded = runJob(job, form);
    outcome.boxes = boxTexts(seam);
    return outcome;
}

} // namespace jobtest
