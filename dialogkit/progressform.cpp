/*
 * Lays out the progress dialog with fixed geometry and connects its Cancel button and its finished
 * signal. runJob() wires a JobReporter to the form, starts the job and runs the form modally. The
 * m_finished flag, set in onFinish, gates every report slot, so the first close wins and later
 * progress, errors or successes are dropped.
 */
#include "dialogkit/progressform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/stylesheet.h"
#include "reporting/jobreporter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

ProgressForm::ProgressForm(const QString &title, QWidget *parent)
    : QDialog(parent), m_lbStatus(new QLabel(this)), m_progressBar(new QProgressBar(this)),
      m_lbProgress(new QLabel(this)), m_btnCancel(new QPushButton(this)), m_mover(this)
{
    setObjectName(QStringLiteral("ProgressForm"));
    resize(350, 122);

    m_lbStatus->setObjectName(QStringLiteral("lbStatus"));
    m_lbStatus->setGeometry(20, 20, 311, 16);

    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(20, 40, 321, 23);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setOrientation(Qt::Horizontal);

    m_lbProgress->setObjectName(QStringLiteral("lbProgress"));
    m_lbProgress->setGeometry(25, 70, 281, 20);
    m_lbProgress->setAlignment(Qt::AlignCenter);

    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setGeometry(130, 90, 75, 23);
    m_btnCancel->setText(tr("Cancel"));
    connect(m_btnCancel, &QPushButton::pressed, this, &QDialog::reject);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());
    // finished is emitted for every way the dialog closes, so the flags are set even on Esc.
    connect(this, &QDialog::finished, this, &ProgressForm::onFinish);
    setWindowTitle(title);
}

void ProgressForm::updateProgress(const QString &status, int curProgress,
                                  const QString &progressText)
{
    if (m_finished)
        return;
    m_lbStatus->setText(status);
    m_progressBar->setValue(curProgress);
    // An empty progressText falls back to a percentage: a curProgress of 42 shows Progress:42%.
    m_lbProgress->setText(progressText.isEmpty() ? tr("Progress:%1%").arg(curProgress)
                                                 : progressText);
}

void ProgressForm::errorOccurred(const QString &err)
{
    if (m_finished)
        return;
    showError(err);
    // The error box runs first, so the form stays open behind it until the user dismisses the box.
    reject();
}

void ProgressForm::succeed(const QString &tipsStr)
{
    if (m_finished)
        return;
    if (!tipsStr.isEmpty())
        showInformation(tipsStr);
    accept();
}

void ProgressForm::onFinish(int result)
{
    // Reports still queued by the job (it runs on until its next check of the cancel flag) must
    // not show a box or reopen anything once the user has seen the dialog close.
    m_finished = true;
    // Kept for runJob, which checks it alongside the exec result.
    m_rejected = result == QDialog::Rejected;
}

bool runJob(QThread &job, JobReporter &reporter, ProgressForm &form)
{
    // Queued: the reporter signals from the job's thread, and the form's slots run in its own.
    QObject::connect(&reporter, &JobReporter::progressed, &form, &ProgressForm::updateProgress,
                     Qt::QueuedConnection);
    QObject::connect(&reporter, &JobReporter::failed, &form, &ProgressForm::errorOccurred,
                     Qt::QueuedConnection);
    QObject::connect(&reporter, &JobReporter::succeeded, &form, &ProgressForm::succeed,
                     Qt::QueuedConnection);
    // Any rejection (Cancel, Esc, a reported error) asks the job to stop; acceptance needs nothing
    // further.
    QObject::connect(&form, &QDialog::finished, &reporter, [&reporter](int result) {
        if (result == QDialog::Rejected)
            reporter.cancel();
    });
    // Started only after every connection exists, so no report goes unconnected.
    job.start();
    const int result = execDialog(form);
    // Blocks until the job thread returns, so the form and reporter outlive the job's last report.
    job.wait();
    return result == QDialog::Accepted && !form.isRejected();
}
