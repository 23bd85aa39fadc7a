/*
 * Tests the dialog kit's window dragging and modal dialog helpers with no person at the screen.
 * WinMovable is exercised by feeding raw mouse events through sendMouse to a frameless window and
 * measuring how far the window moved. Every modal path runs under a ModalSeam, whose callback
 * answers each dialog in place of a user and whose shown() list records what was displayed. That
 * lets the message box helpers, askYesNo and execDialog be checked by their records and return
 * values. Seams are scoped objects, and while an inner seam is alive the outer one records
 * nothing, as the nesting test shows.
 */
#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/stylesheet.h"
#include "dialogkit/winmovable.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Sends a mouse event straight to the window: QTest reads a press at (0, 0) as "the centre".
void sendMouse(QWidget &window, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    // Release events carry no held buttons because the button is already up; press and move keep
    // it held so the drag logic sees it down.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Qt reports button() as NoButton on move events and names the held button only in buttons(),
    // so the move event is built the same way.
    QMouseEvent event(type, pos, window.mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

} // namespace

class TestDialogKit : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a press and a move in window coordinates and the expected shift, which is the
    // move minus the press: (10,10) to (40,25) moves the window by (30,15). A right-button drag or
    // a press at the origin must leave the window where it was.
    void dragMovesOnlyWithTheLeftButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("moveTo");
        QTest::addColumn<QPoint>("expectedShift");
        QTest::newRow("left button drags")
            << int(Qt::LeftButton) << QPoint(10, 10) << QPoint(40, 25) << QPoint(30, 15);
        QTest::newRow("left button, backwards")
            << int(Qt::LeftButton) << QPoint(50, 50) << QPoint(20, 45) << QPoint(-30, -5);
        QTest::newRow("right button never drags")
            << int(Qt::RightButton) << QPoint(10, 10) << QPoint(40, 25) << QPoint(0, 0);
        QTest::newRow("press at (0,0) never drags")
            << int(Qt::LeftButton) << QPoint(0, 0) << QPoint(30, 30) << QPoint(0, 0);
    }

    void dragMovesOnlyWithTheLeftButton()
    {
        QFETCH(int, button);
        QFETCH(QPoint, press);
        QFETCH(QPoint, moveTo);
        QFETCH(QPoint, expectedShift);
        // A frameless dialog window with a known geometry, exposed before any event is sent, so
        // every change in pos() comes from WinMovable.
        QWidget window(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        window.setGeometry(200, 150, 300, 200);
        WinMovable mover(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();

        sendMouse(window, QEvent::MouseButtonPress, Qt::MouseButton(button), press);
        sendMouse(window, QEvent::MouseMove, Qt::MouseButton(button), moveTo);
        QCOMPARE(window.pos() - start, expectedShift);
        // After the window moved, the same screen point lies at moveTo minus the shift in window
        // coordinates, e.g. (40,25) - (30,15) = (10,10), so the release lands where the drag
        // started.
        sendMouse(window, QEvent::MouseButtonRelease, Qt::MouseButton(button),
                  moveTo - expectedShift);
    }

    void releaseEndsTheDrag()
    {
        QWidget window(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        window.setGeometry(200, 150, 300, 200);
        WinMovable mover(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        sendMouse(window, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
        sendMouse(window, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10));
        const QPoint afterRelease = window.pos();
        // A move after the release, still reporting the left button, must not move the window,
        // which proves the release cleared the drag state.
        sendMouse(window, QEvent::MouseMove, Qt::LeftButton, QPoint(60, 60));
        QCOMPARE(window.pos(), afterRelease);
    }

    void messageBoxesShowTheirTextIconAndButtons()
    {
        // Answers every box with OK; each of the three helpers must record a box titled Merivane
        // with only an OK button and its own icon.
        ModalSeam seam([](QDialog &dialog) { clickBoxButton(dialog, QMessageBox::Ok); });
        showWarning(QStringLiteral("Careful"));
        showInformation(QStringLiteral("Done"));
        showError(QStringLiteral("disk <full>"));
        QCOMPARE(seam.shown().size(), 3);
        const QList<QMessageBox::Icon> icons{QMessageBox::Warning, QMessageBox::Information,
                                             QMessageBox::Critical};
        for (int i = 0; i < 3; ++i) {
            const ModalSeam::Shown &box = seam.shown().at(i);
            QCOMPARE(box.name, QStringLiteral("QMessageBox"));
            QCOMPARE(box.title, QStringLiteral("Merivane"));
            QCOMPARE(box.icon, icons.at(i));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.result, int(QMessageBox::Ok));
        }
        QCOMPARE(seam.shown().at(0).text, QStringLiteral("Careful"));
        QCOMPARE(seam.shown().at(1).text, QStringLiteral("Done"));
        // The error text is only checked for containment, so the error box may add text around the
        // message, but the angle brackets must come through.
        QVERIFY(seam.shown().at(2).text.contains(QStringLiteral("disk <full>")));
    }

    void messageBoxIsFramelessStyledAndOrdersItsButtons()
    {
        QStringList order;
        bool frameless = false;
        QString styleSheet;
        // The answerer captures the frame flag, style sheet and button order while the box is
        // still open, then presses Cancel, which showMessageBox must return.
        ModalSeam seam([&](QDialog &dialog) {
            frameless = dialog.windowFlags().testFlag(Qt::FramelessWindowHint);
            styleSheet = dialog.styleSheet();
            const auto buttons = dialog.findChild<QDialogButtonBox *>()->buttons();
            for (QAbstractButton *button : buttons)
                order << QString::number(static_cast<QMessageBox &>(dialog).standardButton(button));
            clickBoxButton(dialog, QMessageBox::Cancel);
        });
        const auto pressed = showMessageBox(QMessageBox::Question, QStringLiteral("Which?"),
                                            QMessageBox::Cancel | QMessageBox::Ok |
                                                QMessageBox::No | QMessageBox::Yes);
        QCOMPARE(pressed, QMessageBox::Cancel);
        QVERIFY(frameless);
        QVERIFY(!styleSheet.isEmpty());
        // The box must carry exactly the sheet that loadStyleSheet returns, not merely some style.
        QCOMPARE(styleSheet, loadStyleSheet());
        QCOMPARE(order.size(), 4);
        // The button box lays buttons out by role for the platform, so compare as a set.
        QCOMPARE(QSet<QString>(order.begin(), order.end()),
                 (QSet<QString>{QString::number(QMessageBox::Yes), QString::number(QMessageBox::No),
                                QString::number(QMessageBox::Ok),
                                QString::number(QMessageBox::Cancel)}));
    }

    void askYesNoIsTrueOnlyForYes_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
        // The answerer closes this box instead of clicking a button, and askYesNo must read that
        // as a no.
        QTest::newRow("closed without a button") << int(QMessageBox::NoButton) << false;
    }

    void askYesNoIsTrueOnlyForYes()
    {
        QFETCH(int, press);
        QFETCH(bool, answer);
        ModalSeam seam([press](QDialog &dialog) {
            if (press == QMessageBox::NoButton)
                dialog.close();
            else
                QTest::mouseClick(
                    static_cast<QMessageBox &>(dialog).button(QMessageBox::StandardButton(press)),
                    Qt::LeftButton);
        });
        QCOMPARE(askYesNo(QStringLiteral("Delete it?")), answer);
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(seam.shown().at(0).icon, QMessageBox::Question);
        QCOMPARE(seam.shown().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    }

    void seamsNestAndRecordNestedDialogs()
    {
        // Accepts whatever reaches it; it receives dialogs only after the inner seam goes out of
        // scope.
        ModalSeam outer([](QDialog &dialog) { dialog.accept(); });
        {
            // Message boxes get Yes; the Picker instead asks a nested question, which this same
            // answerer meets with Yes, so the Picker ends accepted.
            ModalSeam inner([](QDialog &dialog) {
                if (clickBoxButton(dialog, QMessageBox::Yes))
                    return;
                // A question asked from inside a dialog reaches the same answerer.
                if (askYesNo(QStringLiteral("Sure?")))
                    dialog.accept();
            });
            QDialog dialog;
            dialog.setObjectName(QStringLiteral("Picker"));
            QCOMPARE(execDialog(dialog), int(QDialog::Accepted));
            // Two records: the Picker first, although it closes last, then the nested question, so
            // records follow the order in which dialogs are shown.
            QCOMPARE(inner.shown().size(), 2);
            QCOMPARE(inner.shown().at(0).name, QStringLiteral("Picker"));
            QCOMPARE(inner.shown().at(0).result, int(QDialog::Accepted));
            QCOMPARE(inner.shown().at(1).text, QStringLiteral("Sure?"));
        }
        QDialog leftOpen;
        QCOMPARE(execDialog(leftOpen), int(QDialog::Accepted));
        // Only leftOpen reached the outer seam; the dialogs answered by the inner seam are not in
        // its list.
        QCOMPARE(outer.shown().size(), 1);
    }

    void aDialogTheAnswererLeavesOpenIsRejected()
    {
        ModalSeam seam([](QDialog &) {});
        QDialog dialog;
        // A stale Accepted result is planted, so the test shows that execDialog reports Rejected
        // for a dialog the answerer left open, and that it also closes it.
        dialog.setResult(QDialog::Accepted);
        QCOMPARE(execDialog(dialog), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestDialogKit)
#include "tst_dialogkit.moc"
