#pragma once

#include "dialogkit/winmovable.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class JobReporter;

// The modal progress dialog a background job is shown behind while the window waits for it. The
// job reports through a JobReporter (see reporting/jobreporter.h for the protocol); runJob()
// below connects the reporter to the form.
//
//  1. Reports are delivered in order through queued connections and shown while the form runs.
//  2. The first terminal report closes the form: an error shows the error box and rejects it, a
//     success shows its tips (when any) and accepts it. Cancel, Esc or an error reject it.
//  3. Reports that arrive after the form has closed are discarded; when the form closes rejected,
//     the reporter is told to cancel, and the window waits for the job to end.
class ProgressForm : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressForm(const QString &title = QString(), QWidget *parent = nullptr);

    // True once the dialog finished rejected (Cancel, Esc or a reported error).
    bool isRejected() const { return m_rejected; }

public slots:
    void updateProgress(const QString &status, int curProgress, const QString &progressText);
    void errorOccurred(const QString &err);
    void succeed(const QString &tipsStr);
    void onFinish(int result);

private:
    QLabel *m_lbStatus;
    QProgressBar *m_progressBar;
    QLabel *m_lbProgress;
    QPushButton *m_btnCancel;
    WinMovable m_mover;
    bool m_rejected = false;
    bool m_finished = false;
};

// Connects `reporter` to `form`, starts `job`, runs `form` modally (through execDialog, so tests
// can answer it), waits for the job without time limit once the form has closed, and returns
// true when the form was accepted and not cancelled. Create the form and the reporter before the
// job, so that the job is destroyed first.
bool runJob(QThread &job, JobReporter &reporter, ProgressForm &form);
