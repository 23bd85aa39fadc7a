#pragma once

#include <QItemSelection>
#include <QTreeView>

// The tree view of the navigation tree and the contact list. It passes selection changes and
// context-menu requests on as signals, so the window reacts to them without subclassing views.
class MyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit MyTreeView(QWidget *parent = nullptr);

signals:
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void createContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
};
