#pragma once

#include "app/dialogs/winmovable.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// The modal progress dialog every background job reports to.
//
// Job protocol. A job is a QThread subclass constructed in the window's thread with its inputs
// and a pointer to the ProgressForm that shows it (the job does not own the form). In run():
//  1. Report progress through queued calls, as often as useful:
//       QMetaObject::invokeMethod(form, "updateProgress", Q_ARG(QString, status),
//                                 Q_ARG(int, percent), Q_ARG(QString, progressText));
//     percent is 0..100; progressText is empty (the dialog shows "Progress:<percent>%") or a
//     count such as "Contacts:3/10".
//  2. End with exactly one terminal report, invoked the same way: errorOccurred(message) when
//     the job fails (then return at once), or succeed(tips) when it succeeds; tips is the
//     success message to show, or empty for none.
//  3. Never touch the form's widgets and never wait for the form. The only thing a job reads
//     from the form is isRejected(): a job that loops over contacts checks it before each
//     contact and, when it is set, leaves its loop and goes on with its closing steps.
//
// The window drives a job with runJob() below: the form is shown modally while the job runs,
// the window then waits for the job, and the job succeeded only when the form was accepted and
// not cancelled. Reports that arrive after the form has closed are discarded.
class ProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressForm(const QString &title = QString(), QWidget *parent = nullptr);

    // True once the dialog finished rejected (Cancel, Esc or a reported error). Safe to read
    // from the job's thread.
    bool isRejected() const { return rejected_.load(); }

public slots:
    void updateProgress(const QString &status, int curProgress, const QString &progressText);
    void errorOccurred(const QString &err);
    void succeed(const QString &tipsStr);
    void onFinish(int result);

private:
    QLabel *lbStatus_;
    QProgressBar *progressBar_;
    QLabel *lbProgress_;
    QPushButton *btnCancel_;
    WinMovable mover_;
    std::atomic<bool> rejected_{false};
    bool finished_ = false;
};

// Starts `job`, runs `form` modally (through execDialog, so tests can answer it), waits for the
// job without time limit once the form has closed, and returns true when the form was accepted
// and not cancelled. Create the form before the job, so that the job is destroyed first.
bool runJob(QThread &job, ProgressForm &form);
