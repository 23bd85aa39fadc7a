#pragma once

#include "store/contact.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

class LocalDb;

// The navigation tree: a "Devices" root with one node per phone (or virtual device), a "Local
// Databases" root with one node per database file, and one node per contact group below each
// store. A store node holds its LocalDb by shared ownership, so the store stays open exactly as
// long as its node (or a job sharing it) lives.
//
// Every structural change goes through the operations below, which send the matching row
// notifications; views and windows never change nodes themselves.
class ItemModelMainTree : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum NodeKind {
        KindDeviceRoot = 1,
        KindLocalDbRoot = 2,
        KindDevice = 3,
        KindLocalDb = 5,
        KindGroup = 6,
    };

    // The device family of a device node; 0 for every other node.
    enum DeviceSubtype {
        SubtypeNone = 0,
        SubtypeIPhone = 1,
    };

    // The base of every node. A node owns its children; deleting it deletes its subtree.
    class ItemNode
    {
    public:
        ItemNode(int kind, int subtype, const QString &caption);
        virtual ~ItemNode();
        ItemNode(const ItemNode &) = delete;
        ItemNode &operator=(const ItemNode &) = delete;

        const int kind;
        const int subtype;
        const QString caption;

        ItemNode *parentNode() const { return m_parent; }
        int childCount() const { return static_cast<int>(m_children.size()); }
        // The child at `row`, or nullptr when the row is out of range.
        ItemNode *child(int row) const;
        // The position of `node` among the children, or -1.
        int rowOf(const ItemNode *node) const;

    private:
        friend class ItemModelMainTree;

        ItemNode *m_parent = nullptr;
        std::vector<std::unique_ptr<ItemNode>> m_children;
    };

    // A device node (id: a phone's UDID, or a virtual device's file name) or a local database
    // node (empty id).
    class DBItemNode : public ItemNode
    {
    public:
        DBItemNode(int kind, int subtype, const QString &caption, std::shared_ptr<LocalDb> dbStore,
                   const QString &nodeId);

        const std::shared_ptr<LocalDb> store;
        const QString id;
        // The store cannot be written (LocalDb::isWritable() when the node was made): it is
        // shown so, and no command writes into it.
        const bool readOnly;
    };

    // A contact group of the store above it.
    class GroupItemNode : public ItemNode
    {
    public:
        explicit GroupItemNode(const ContactGroup &contactGroup);

        const ContactGroup group;
    };

    explicit ItemModelMainTree(QObject *parent = nullptr);
    ~ItemModelMainTree() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The node behind an index of this model, or nullptr for an invalid index.
    static ItemNode *nodeOf(const QModelIndex &index);

    ItemNode *deviceRoot() { return &m_deviceRoot; }
    ItemNode *localDbRoot() { return &m_localDbRoot; }

    // Appends a device node below the device root and returns it.
    DBItemNode *addDeviceNode(std::shared_ptr<LocalDb> store, const QString &caption,
                              const QString &id, int subtype);
    // Appends a local database node (caption: the file name including ".db") and returns it.
    DBItemNode *addLocalDbNode(std::shared_ptr<LocalDb> store, const QString &fileName);
    // Deletes the child at `row` of `node` with its subtree; nothing when the row is out of range.
    void removeChildAt(ItemNode *node, int row);
    // Deletes every child of `node`.
    void removeChildren(ItemNode *node);
    // Removes the first device node with a store whose id is `id`; nothing when none matches.
    void removeDeviceNode(const QString &id);
    // Rebuilds the group nodes of a store node from its store's groups (ordered by name), then
    // emits layoutChanged. Does nothing for a node without a store. Store failures propagate
    // and leave the node as it was.
    void reloadGroups(ItemNode *dbNode);
    // The number of device nodes of the given subtype.
    int countDevices(int subtype) const;
    // The index of the node at its current position (row -1 when its parent no longer holds it);
    // invalid for the two roots and nullptr.
    QModelIndex indexOfNode(ItemNode *node) const;
    // Tells the views to read the whole tree again.
    void refreshLayout();

private:
    DBItemNode *appendStoreNode(ItemNode *root, std::unique_ptr<DBItemNode> node);
    // The index of any node, roots included, at its current position.
    QModelIndex indexForNode(ItemNode *node) const;

    ItemNode m_deviceRoot;
    ItemNode m_localDbRoot;
};
