/*
 * Implements the modal progress dialog and runJob. The job's queued calls update the status label,
 * bar and progress text. They end the dialog through errorOccurred (an error box, then reject) or
 * succeed (an optional information box, then accept). Cancel rejects directly. Whichever way it
 * closes, finished() reaches onFinish, which sets finished_ so later reports are ignored and
 * publishes rejected_ for the job's thread to read.
 */
#include "app/dialogs/progressform.h"

#include "app/dialogs/messagebox.h"
#include "app/dialogs/modalseam.h"
#include "app/dialogs/stylesheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

ProgressForm::ProgressForm(const QString &title, QWidget *parent)
    : QDialog(parent), lbStatus_(new QLabel(this)), progressBar_(new QProgressBar(this)),
      lbProgress_(new QLabel(this)), btnCancel_(new QPushButton(this)), mover_(this)
{
    setObjectName(QStringLiteral("ProgressForm"));
    resize(350, 122);

    lbStatus_->setObjectName(QStringLiteral("lbStatus"));
    lbStatus_->setGeometry(20, 20, 311, 16);

    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(20, 40, 321, 23);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setOrientation(Qt::Horizontal);

    lbProgress_->setObjectName(QStringLiteral("lbProgress"));
    lbProgress_->setGeometry(25, 70, 281, 20);
    lbProgress_->setAlignment(Qt::AlignCenter);

    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setGeometry(130, 90, 75, 23);
    btnCancel_->setText(tr("Cancel"));
    connect(btnCancel_, &QPushButton::pressed, this, &QDialog::reject);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());
    // finished is emitted for accept, reject and Esc alike, so onFinish sees every way the dialog
    // can close.
    connect(this, &QDialog::finished, this, &ProgressForm::onFinish);
    setWindowTitle(title);
}

void ProgressForm::updateProgress(const QString &status, int curProgress,
                                  const QString &progressText)
{
    if (finished_)
        return;
    lbStatus_->setText(status);
    progressBar_->setValue(curProgress);
    // Example: 40 with empty text shows "Progress:40%" (through tr); a given text such as
    // "Contacts:3/10" is shown as it is.
    lbProgress_->setText(progressText.isEmpty() ? tr("Progress:%1%").arg(curProgress)
                                                : progressText);
}

void ProgressForm::errorOccurred(const QString &err)
{
    if (finished_)
        return;
    showError(err);
    // reject() emits finished, so onFinish sets rejected_ and the job sees isRejected() at its
    // next check.
    reject();
}

void ProgressForm::succeed(const QString &tipsStr)
{
    if (finished_)
        return;
    if (!tipsStr.isEmpty())
        showInformation(tipsStr);
    accept();
}

void ProgressForm::onFinish(int result)
{
    // Reports still queued by the job (it runs on until its next check of isRejected()) must
    // not show a box or reopen anything once the user has seen the dialog close.
    finished_ = true;
    rejected_.store(result == QDialog::Rejected);
}

bool runJob(QThread &job, ProgressForm &form)
{
    // The job is started before the modal loop so its queued reports are delivered by that loop.
    job.start();
    const int result = execDialog(form);
    // Waiting after the form closes means the job may still run its closing steps while the window
    // blocks here.
    job.wait();
    return result == QDialog::Accepted && !form.isRejected();
}
