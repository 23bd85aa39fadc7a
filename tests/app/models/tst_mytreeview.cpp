/*
 * Checks that MyTreeView reports selection changes through its onSelectionChanged signal, passing
 * the selected and deselected ranges as the first two arguments. It also checks that the view
 * emits createContextMenu when its viewport receives a context-menu event. Each test builds its
 * own QStandardItemModel and view and watches the signal with a QSignalSpy. main creates the
 * QApplication that the widgets need before running the test object.
 */
#include "app/models/mytreeview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

class TestMyTreeView : public QObject
{
    Q_OBJECT

private slots:
    void selectionChangesAreSignalled()
    {
        QStandardItemModel model(3, 2);
        MyTreeView view;
        view.setModel(&model);
        // Single selection of whole rows makes each setCurrentIndex replace the previous row. Both
        // columns of the new row are selected, and the old row is deselected.
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // The spy must exist before the first setCurrentIndex, or that emission would not be
        // counted.
        QSignalSpy changed(&view, &MyTreeView::onSelectionChanged);

        view.setCurrentIndex(model.index(0, 0));
        view.setCurrentIndex(model.index(2, 0));
        // Two moves give two emissions. The first selects row 0 with nothing deselected; the
        // second selects row 2 and deselects row 0.
        QCOMPARE(changed.count(), 2);
        const auto selected = changed.at(1).at(0).value<QItemSelection>();
        const auto deselected = changed.at(1).at(1).value<QItemSelection>();
        QVERIFY(selected.contains(model.index(2, 0)));
        QVERIFY(selected.contains(model.index(2, 1)));
        QVERIFY(deselected.contains(model.index(0, 0)));
        // The view's own handling still runs.
        QCOMPARE(view.selectionModel()->selectedRows(), QModelIndexList{model.index(2, 0)});

        // Clearing emits once more, with an empty selected range as the first argument.
        view.clearSelection();
        QCOMPARE(changed.count(), 3);
        QVERIFY(changed.at(2).at(0).value<QItemSelection>().isEmpty());
    }

    void contextMenuRequestsAreSignalled()
    {
        QStandardItemModel model(1, 1);
        MyTreeView view;
        view.setModel(&model);
        QSignalSpy requested(&view, &MyTreeView::createContextMenu);

        // The local position is in viewport coordinates, and the global one is the same point
        // mapped to the screen. The event is sent straight to the viewport, so no real mouse input
        // is involved.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                view.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(requested.count(), 1);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMyTreeView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mytreeview.moc"
