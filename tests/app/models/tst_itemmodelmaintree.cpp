/*
 * Tests ItemModelMainTree, a one-column tree with two fixed roots, devices and local databases.
 * Store nodes added under the roots each hold a shared_ptr<LocalDb>, and after reloadGroups each
 * store node has one child per contact group. Every test gets a fresh model watched by
 * QAbstractItemModelTester, and makeStore creates real database files in one temporary directory.
 * The tests cover captions, icons, insert, remove and layout signals, group reloads and their
 * failure, removal by device id and by row, and the release of stores when nodes or the model go.
 * They also check how persistent and view indexes follow nodes after removals.
 */
#include "app/models/itemmodelmaintree.h"

#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tests/support/english.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

using Node = ItemModelMainTree::ItemNode;
using DbNode = ItemModelMainTree::DBItemNode;

class TestItemModelMainTree : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<ItemModelMainTree> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    // Never reset between tests, so every store file in dir_ gets a new name.
    int storeCount_ = 0;

    // A real database file made from the template, holding the given groups.
    std::shared_ptr<LocalDb> makeStore(const QStringList &groups = {})
    {
        // The counter is incremented before use, so file names start at store1.db.
        const QString path = dir_.filePath(QStringLiteral("store%1.db").arg(++storeCount_));
        auto db = std::make_shared<LocalDb>(path, std::make_shared<LocalDbCombineRule>());
        db->createFromTemplate();
        // The groups are added in one transaction, which endTransaction(true) commits.
        db->beginTransaction();
        for (const QString &group : groups)
            db->groupIdForName(group);
        db->endTransaction(true);
        return db;
    }

    // Reads the node tree directly rather than through the model, so it shows node state even
    // where no signal was sent.
    static QStringList captionsBelow(const Node *node)
    {
        QStringList captions;
        for (int row = 0; row < node->childCount(); ++row)
            captions.append(node->child(row)->caption);
        return captions;
    }

    QModelIndex rootIndex(int row) const { return model_->index(row, 0); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The root captions are compared as English text, so the translation must be installed
        // first.
        QVERIFY(installEnglish());
    }

    void init()
    {
        model_ = std::make_unique<ItemModelMainTree>();
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester_.reset();
        model_.reset();
    }

    void theTwoRootsExistBeforeAnyStore()
    {
        QCOMPARE(model_->rowCount(), 2);
        QCOMPARE(model_->columnCount(), 1);
        const struct
        {
            int row;
            int kind;
            QString caption;
        } roots[] = {{0, ItemModelMainTree::KindDeviceRoot, QStringLiteral("Devices")},
                     {1, ItemModelMainTree::KindLocalDbRoot, QStringLiteral("Local Databases")}};
        for (const auto &root : roots) {
            const QModelIndex index = rootIndex(root.row);
            Node *node = ItemModelMainTree::nodeOf(index);
            QVERIFY(node);
            QCOMPARE(node->kind, root.kind);
            QCOMPARE(node->subtype, 0);
            QCOMPARE(model_->rowCount(index), 0);
            QCOMPARE(index.data(Qt::DisplayRole).toString(), root.caption);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), root.caption);
            QVERIFY(!index.data(Qt::EditRole).isValid());
            QVERIFY(!model_->parent(index).isValid());
            // Root nodes are reached through index(row, 0); indexOfNode gives an invalid index for
            // them.
            QVERIFY(!model_->indexOfNode(node).isValid());
        }
        QCOMPARE(ItemModelMainTree::nodeOf(rootIndex(0)), model_->deviceRoot());
        QCOMPARE(ItemModelMainTree::nodeOf(rootIndex(1)), model_->localDbRoot());
        QVERIFY(!model_->index(2, 0).isValid());
        QVERIFY(!model_->index(0, 1).isValid());
        // The tree has no header text.
        QVERIFY(!model_->headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    }

    void storeNodesCarryTheirValues()
    {
        const auto phone = makeStore();
        const auto database = makeStore();
        // Each add should send rowsInserted with the matching root index as parent.
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);

        DbNode *device =
            model_->addDeviceNode(phone, QStringLiteral("Anna's iPhone"),
                                  QStringLiteral("0123abcd-ef"), ItemModelMainTree::SubtypeIPhone);
        DbNode *local = model_->addLocalDbNode(database, QStringLiteral("family.db"));

        QCOMPARE(device->kind, ItemModelMainTree::KindDevice);
        QCOMPARE(device->subtype, ItemModelMainTree::SubtypeIPhone);
        QCOMPARE(device->caption, QStringLiteral("Anna's iPhone"));
        QCOMPARE(device->id, QStringLiteral("0123abcd-ef"));
        QCOMPARE(device->store, phone);
        QCOMPARE(device->parentNode(), model_->deviceRoot());
        QCOMPARE(local->kind, ItemModelMainTree::KindLocalDb);
        QCOMPARE(local->subtype, 0);
        QCOMPARE(local->caption, QStringLiteral("family.db"));
        // Local database nodes keep an empty id and subtype 0.
        QVERIFY(local->id.isEmpty());
        QCOMPARE(local->store, database);
        QCOMPARE(local->parentNode(), model_->localDbRoot());

        // Views learn of a new store node at once.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(0).toModelIndex(), rootIndex(0));
        QCOMPARE(inserted.at(1).at(0).toModelIndex(), rootIndex(1));

        const QModelIndex deviceIndex = model_->index(0, 0, rootIndex(0));
        QCOMPARE(ItemModelMainTree::nodeOf(deviceIndex), device);
        QCOMPARE(deviceIndex.data().toString(), QStringLiteral("Anna's iPhone"));
        QCOMPARE(model_->parent(deviceIndex), rootIndex(0));
        QCOMPARE(model_->indexOfNode(device), deviceIndex);
        QCOMPARE(model_->index(0, 0, rootIndex(1)).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("family.db"));
    }

    void decorationFollowsTheKind()
    {
        DbNode *iphone =
            model_->addDeviceNode(makeStore(), QStringLiteral("iPhone"), QStringLiteral("a"),
                                  ItemModelMainTree::SubtypeIPhone);
        DbNode *other =
            model_->addDeviceNode(makeStore(), QStringLiteral("Other"), QStringLiteral("b"), 0);
        DbNode *local =
            model_->addLocalDbNode(makeStore({QStringLiteral("Family")}), QStringLiteral("x.db"));
        // Loads one group child, so a group node's icon can be checked too.
        model_->reloadGroups(local);

        const QModelIndex shown[] = {rootIndex(0), rootIndex(1), model_->indexOfNode(iphone),
                                     model_->indexOfNode(local),
                                     model_->indexOfNode(local->child(0))};
        // Both roots, the device with that subtype, the local database and its group each show an
        // icon 18 pixels wide.
        for (const QModelIndex &index : shown) {
            const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
            QVERIFY2(!icon.isNull(), qPrintable(index.data().toString()));
            QCOMPARE(icon.width(), 18);
        }
        // A device with subtype 0 gets no icon.
        QVERIFY(model_->indexOfNode(other).data(Qt::DecorationRole).value<QPixmap>().isNull());
    }

    void reloadGroupsListsTheStoreGroupsByName()
    {
        const auto db = makeStore(
            {QStringLiteral("Work"), QStringLiteral("Family"), QStringLiteral("Book club")});
        DbNode *node = model_->addLocalDbNode(db, QStringLiteral("groups.db"));
        // A reload sends one layoutChanged instead of row inserts.
        QSignalSpy layout(model_.get(), &QAbstractItemModel::layoutChanged);

        model_->reloadGroups(node);
        // The groups were created as Work, Family, Book club and are listed in name order.
        QCOMPARE(captionsBelow(node),
                 (QStringList{QStringLiteral("Book club"), QStringLiteral("Family"),
                              QStringLiteral("Work")}));
        QCOMPARE(layout.count(), 1);
        // Family sits at row 1 of the sorted list; its node holds the group's id and name.
        const auto *family = static_cast<ItemModelMainTree::GroupItemNode *>(node->child(1));
        QCOMPARE(family->kind, ItemModelMainTree::KindGroup);
        QCOMPARE(family->subtype, 0);
        QCOMPARE(family->group, ContactGroup(db->groupIdForName(QStringLiteral("Family")),
                                             QStringLiteral("Family")));
        const QModelIndex familyIndex = model_->indexOfNode(node->child(1));
        QCOMPARE(familyIndex.data().toString(), QStringLiteral("Family"));
        QCOMPARE(model_->parent(familyIndex), model_->indexOfNode(node));

        // A second reload replaces the nodes instead of adding to them.
        db->deleteGroup(family->group._id);
        model_->reloadGroups(node);
        QCOMPARE(captionsBelow(node),
                 (QStringList{QStringLiteral("Book club"), QStringLiteral("Work")}));
        QCOMPARE(layout.count(), 2);
    }

    void reloadGroupsOfAStoreWithoutGroupsStillRefreshes()
    {
        // A store with no groups still sends exactly one layoutChanged.
        DbNode *node =
            model_->addDeviceNode(makeStore(), QStringLiteral("Empty"), QStringLiteral("e"), 1);
        QSignalSpy layout(model_.get(), &QAbstractItemModel::layoutChanged);
        model_->reloadGroups(node);
        QCOMPARE(node->childCount(), 0);
        QCOMPARE(layout.count(), 1);
    }

    void reloadGroupsIgnoresNodesWithoutAStore()
    {
        DbNode *storeless =
            model_->addDeviceNode(nullptr, QStringLiteral("Gone"), QStringLiteral("g"), 1);
        DbNode *local =
            model_->addLocalDbNode(makeStore({QStringLiteral("Family")}), QStringLiteral("x.db"));
        model_->reloadGroups(local);
        QSignalSpy layout(model_.get(), &QAbstractItemModel::layoutChanged);

        // A device node without a store, a group node, a root and nullptr are all ignored: no
        // signal, and no children change.
        model_->reloadGroups(storeless);
        model_->reloadGroups(local->child(0));
        model_->reloadGroups(model_->localDbRoot());
        model_->reloadGroups(nullptr);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(storeless->childCount(), 0);
        QCOMPARE(captionsBelow(local), QStringList{QStringLiteral("Family")});
        QCOMPARE(model_->localDbRoot()->childCount(), 1);
    }

    void reloadGroupsKeepsTheNodesWhenTheStoreFails()
    {
        const auto db = makeStore({QStringLiteral("Family")});
        DbNode *node = model_->addLocalDbNode(db, QStringLiteral("lost.db"));
        model_->reloadGroups(node);
        // The store file is replaced with 4096 bytes of 'x' so the reload cannot read it.
        QVERIFY(db->closeAndRemove());
        QFile broken(db->path());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();

        // The reload throws and the Family node loaded earlier remains, so the old children
        // survive a failed read.
        QVERIFY_THROWS_EXCEPTION(std::exception, model_->reloadGroups(node));
        QCOMPARE(captionsBelow(node), QStringList{QStringLiteral("Family")});
    }

    void removeDeviceNode_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<bool>>("hasStore");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("remaining");

        // An unknown id removes nothing; when an id is shared only the first match goes; a node
        // without a store is passed over even though its id matches.
        QTest::newRow("unknown id") << QStringList{"a", "b"} << QList<bool>{true, true}
                                    << QString("c") << QStringList{"device a", "device b"};
        QTest::newRow("middle") << QStringList{"a", "b", "c"} << QList<bool>{true, true, true}
                                << QString("b") << QStringList{"device a", "device c"};
        QTest::newRow("shared id, first only")
            << QStringList{"a", "b", "a"} << QList<bool>{true, true, true} << QString("a")
            << QStringList{"device b", "device a"};
        QTest::newRow("node without store skipped")
            << QStringList{"a", "a"} << QList<bool>{false, true} << QString("a")
            << QStringList{"device a"};
    }

    void removeDeviceNode()
    {
        QFETCH(QStringList, ids);
        QFETCH(QList<bool>, hasStore);
        QFETCH(QString, removed);
        QFETCH(QStringList, remaining);

        for (int i = 0; i < ids.size(); ++i)
            model_->addDeviceNode(hasStore.at(i) ? makeStore() : nullptr,
                                  QStringLiteral("device ") + ids.at(i), ids.at(i), 1);
        model_->removeDeviceNode(removed);
        QCOMPARE(captionsBelow(model_->deviceRoot()), remaining);
        // In the one-node case, the node left must be the one without a store.
        if (remaining.size() == 1)
            QVERIFY(!static_cast<DbNode *>(model_->deviceRoot()->child(0))->store);
    }

    void removingANodeReleasesItsStore()
    {
        std::weak_ptr<LocalDb> removed;
        std::weak_ptr<LocalDb> kept;
        {
            // These shared_ptrs go out of scope at the closing brace, leaving the model as the
            // only owner.
            auto first = makeStore({QStringLiteral("Family")});
            auto second = makeStore();
            removed = first;
            kept = second;
            DbNode *node = model_->addLocalDbNode(first, QStringLiteral("a.db"));
            model_->reloadGroups(node);
            model_->addLocalDbNode(second, QStringLiteral("b.db"));
        }
        QSignalSpy removing(model_.get(), &QAbstractItemModel::rowsAboutToBeRemoved);

        // The removed node had group children, yet its store expires, so nothing left in the tree
        // still holds it.
        model_->removeChildAt(model_->localDbRoot(), 0);
        QVERIFY(removed.expired());
        QVERIFY(!kept.expired());
        QCOMPARE(removing.count(), 1);
        // rowsAboutToBeRemoved carries (parent, first, last) = (local database root, 0, 0).
        QCOMPARE(removing.at(0).at(0).toModelIndex(), rootIndex(1));
        QCOMPARE(removing.at(0).at(1).toInt(), 0);
        QCOMPARE(removing.at(0).at(2).toInt(), 0);

        // Destroying the model releases what its nodes still hold.
        cleanup();
        QVERIFY(kept.expired());
    }

    void removeChildAtIgnoresRowsOutOfRange()
    {
        model_->addLocalDbNode(makeStore(), QStringLiteral("only.db"));
        QSignalSpy removing(model_.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        // Rows -1 and 1 are outside the single row, and the device root has no children, so none
        // of these calls sends a signal.
        model_->removeChildAt(model_->localDbRoot(), -1);
        model_->removeChildAt(model_->localDbRoot(), 1);
        model_->removeChildAt(model_->deviceRoot(), 0);
        model_->removeChildren(model_->deviceRoot());
        QCOMPARE(removing.count(), 0);
        QCOMPARE(model_->localDbRoot()->childCount(), 1);
    }

    void removeChildrenEmptiesANode()
    {
        DbNode *node = model_->addLocalDbNode(
            makeStore({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
            QStringLiteral("abc.db"));
        model_->reloadGroups(node);
        QSignalSpy removing(model_.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        model_->removeChildren(node);
        QCOMPARE(node->childCount(), 0);
        // All three groups go in one signal covering rows 0 to 2.
        QCOMPARE(removing.count(), 1);
        QCOMPARE(removing.at(0).at(0).toModelIndex(), model_->indexOfNode(node));
        QCOMPARE(removing.at(0).at(2).toInt(), 2);
    }

    void countDevicesBySubtype()
    {
        QCOMPARE(model_->countDevices(ItemModelMainTree::SubtypeIPhone), 0);
        model_->addDeviceNode(makeStore(), QStringLiteral("1"), QStringLiteral("1"), 1);
        model_->addDeviceNode(makeStore(), QStringLiteral("2"), QStringLiteral("2"), 0);
        model_->addDeviceNode(makeStore(), QStringLiteral("3"), QStringLiteral("3"), 1);
        model_->addLocalDbNode(makeStore(), QStringLiteral("x.db"));
        // Devices added with subtype 1 are counted under the subtype constant, so the two are the
        // same value; 0 counts the one other device, and the local database node is never counted.
        QCOMPARE(model_->countDevices(ItemModelMainTree::SubtypeIPhone), 2);
        QCOMPARE(model_->countDevices(0), 1);
        model_->removeDeviceNode(QStringLiteral("1"));
        QCOMPARE(model_->countDevices(ItemModelMainTree::SubtypeIPhone), 1);
    }

    // A view keeps indexes of the nodes it shows; after an earlier sibling goes away, the
    // groups of a later store must still name their store at its new row.
    void indexesFollowTheNodesAfterARemoval()
    {
        QTreeView view;
        view.setModel(model_.get());
        DbNode *first = model_->addDeviceNode(makeStore({QStringLiteral("G1")}),
                                              QStringLiteral("first"), QStringLiteral("1"), 1);
        DbNode *second =
            model_->addDeviceNode(makeStore({QStringLiteral("G2"), QStringLiteral("G3")}),
                                  QStringLiteral("second"), QStringLiteral("2"), 1);
        model_->reloadGroups(first);
        model_->reloadGroups(second);
        view.expandAll();
        // Row 1 of the sorted groups G2, G3 is G3.
        const QPersistentModelIndex group(model_->indexOfNode(second->child(1)));
        view.setCurrentIndex(group);

        // Removing the first device moves the second device to row 0; the persistent index and the
        // view's current index must follow it.
        model_->removeDeviceNode(QStringLiteral("1"));
        QCOMPARE(model_->indexOfNode(second).row(), 0);
        QCOMPARE(model_->parent(group), model_->indexOfNode(second));
        QCOMPARE(model_->parent(model_->parent(group)), rootIndex(0));
        QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("G3"));

        // Removing the groups under the view's current item leaves the view consistent.
        model_->removeChildren(second);
        // Removing the groups invalidates the persistent index; refreshLayout afterwards leaves
        // the store node with no rows.
        QVERIFY(!group.isValid());
        model_->refreshLayout();
        QCOMPARE(model_->rowCount(model_->indexOfNode(second)), 0);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestItemModelMainTree test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_itemmodelmaintree.moc"
