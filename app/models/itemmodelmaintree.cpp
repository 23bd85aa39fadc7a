/*
 * Backs the main tree: two fixed roots at rows 0 and 1 for devices and local databases, store
 * nodes under them, and group nodes under each store. Each node owns its children through
 * unique_ptr and points back to its parent, and every QModelIndex carries its node as its internal
 * pointer, which nodeOf turns back into a node. Rows are never stored: indexOfNode and
 * indexForNode look them up in the parent's child list on each call. All insertions and removals
 * are wrapped in begin/end calls so that attached views stay in step, and each DBItemNode shares
 * its store through a shared_ptr.
 */
#include "app/models/itemmodelmaintree.h"

#include "store/localdb.h"

#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace {

constexpr int IconWidth = 18;

QString iconPath(const ItemModelMainTree::ItemNode &node)
{
    switch (node.kind) {
    case ItemModelMainTree::KindDeviceRoot:
        return QStringLiteral(":res/icon_devices.png");
    case ItemModelMainTree::KindLocalDbRoot:
        return QStringLiteral(":res/icon_databases.png");
    case ItemModelMainTree::KindDevice:
        // Only iPhone devices get an icon; other device subtypes show none.
        return node.subtype == ItemModelMainTree::SubtypeIPhone
                   ? QStringLiteral(":res/icon_iPhone.png")
                   : QString();
    case ItemModelMainTree::KindLocalDb:
        return QStringLiteral(":res/icon_database.png");
    case ItemModelMainTree::KindGroup:
        return QStringLiteral(":res/group.png");
    default:
        return QString();
    }
}

// The scaled icons are kept in the pixmap cache: views ask for decorations on every repaint.
QPixmap scaledIcon(const QString &path)
{
    if (path.isEmpty())
        return QPixmap();
    // Keyed by resource path, so each icon is scaled once and then shared by every node of its
    // kind.
    const QString key = QStringLiteral("merivane-tree-icon:") + path;
    QPixmap icon;
    if (!QPixmapCache::find(key, &icon)) {
        icon = QPixmap(path).scaledToWidth(IconWidth, Qt::FastTransformation);
        QPixmapCache::insert(key, icon);
    }
    return icon;
}

} // namespace

ItemModelMainTree::ItemNode::ItemNode(int nodeKind, int nodeSubtype, const QString &nodeCaption)
    : kind(nodeKind), subtype(nodeSubtype), caption(nodeCaption)
{}

ItemModelMainTree::ItemNode::~ItemNode() = default;

ItemModelMainTree::ItemNode *ItemModelMainTree::ItemNode::child(int row) const
{
    // Out-of-range rows give nullptr instead of reading past the list.
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(row)].get();
}

int ItemModelMainTree::ItemNode::rowOf(const ItemNode *node) const
{
    // A linear search by address; the result is -1 when the node is not a child of this one, for
    // example after it has been removed.
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [node](const auto &c) { return c.get() == node; });
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

ItemModelMainTree::DBItemNode::DBItemNode(int nodeKind, int nodeSubtype, const QString &nodeCaption,
                                          std::shared_ptr<LocalDb> dbStore, const QString &nodeId)
    : ItemNode(nodeKind, nodeSubtype, nodeCaption), store(std::move(dbStore)), id(nodeId),
      readOnly(store && !store->isWritable())
{}

ItemModelMainTree::GroupItemNode::GroupItemNode(const ContactGroup &contactGroup)
    : ItemNode(KindGroup, SubtypeNone, contactGroup.name), group(contactGroup)
{}

ItemModelMainTree::ItemModelMainTree(QObject *parent)
    : QAbstractItemModel(parent), m_deviceRoot(KindDeviceRoot, SubtypeNone, tr("IDS_ROOT_DEVICE")),
      m_localDbRoot(KindLocalDbRoot, SubtypeNone, tr("IDS_ROOT_LOCALDB"))
{}

ItemModelMainTree::~ItemModelMainTree() = default;

int ItemModelMainTree::columnCount(const QModelIndex &) const
{
    return 1;
}

int ItemModelMainTree::rowCount(const QModelIndex &parent) const
{
    const ItemNode *node = nodeOf(parent);
    // The invisible root, which has no node, has the two fixed roots as its rows.
    return node ? node->childCount() : 2;
}

QModelIndex ItemModelMainTree::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const ItemNode *parentNode = nodeOf(parent);
    const ItemNode *node =
        parentNode ? parentNode->child(row) : (row == 0 ? &m_deviceRoot : &m_localDbRoot);
    return createIndex(row, column, const_cast<ItemNode *>(node));
}

QModelIndex ItemModelMainTree::parent(const QModelIndex &index) const
{
    const ItemNode *node = nodeOf(index);
    if (!node || !node->parentNode())
        return QModelIndex();
    // Computed from the parent's current position: a remembered row would turn stale as soon as
    // an earlier sibling is removed.
    return indexForNode(node->parentNode());
}

QVariant ItemModelMainTree::data(const QModelIndex &index, int role) const
{
    const ItemNode *node = nodeOf(index);
    if (!node)
        return QVariant();
    // The cast depends on the kind alone, so any node of kind KindDevice or KindLocalDb must
    // really be a DBItemNode.
    const bool readOnly = (node->kind == KindDevice || node->kind == KindLocalDb) &&
                          static_cast<const DBItemNode *>(node)->readOnly;
    switch (role) {
    case Qt::DisplayRole:
        // A read-only store shows its caption inside a translated marker text, both in the display
        // text and in the tooltip.
        return readOnly ? tr("IDS_READ_ONLY_STORE_%1").arg(node->caption) : node->caption;
    case Qt::ToolTipRole:
        return readOnly ? tr("IDS_READ_ONLY_STORE_TIP_%1").arg(node->caption) : node->caption;
    case Qt::DecorationRole:
        return scaledIcon(iconPath(*node));
    default:
        return QVariant();
    }
}

QVariant ItemModelMainTree::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

ItemModelMainTree::ItemNode *ItemModelMainTree::nodeOf(const QModelIndex &index)
{
    // An invalid index stands for the invisible root and gives nullptr, which rowCount and index
    // treat as the top level.
    return index.isValid() ? static_cast<ItemNode *>(index.internalPointer()) : nullptr;
}

ItemModelMainTree::DBItemNode *ItemModelMainTree::addDeviceNode(std::shared_ptr<LocalDb> store,
                                                                const QString &caption,
                                                                const QString &id, int subtype)
{
    return appendStoreNode(&m_deviceRoot, std::make_unique<DBItemNode>(KindDevice, subtype, caption,
                                                                       std::move(store), id));
}

ItemModelMainTree::DBItemNode *ItemModelMainTree::addLocalDbNode(std::shared_ptr<LocalDb> store,
                                                                 const QString &fileName)
{
    return appendStoreNode(&m_localDbRoot,
                           std::make_unique<DBItemNode>(KindLocalDb, SubtypeNone, fileName,
                                                        std::move(store), QString()));
}

ItemModelMainTree::DBItemNode *ItemModelMainTree::appendStoreNode(ItemNode *root,
                                                                  std::unique_ptr<DBItemNode> node)
{
    // The new node goes at the end, so the insertion row is the current child count.
    const int row = root->childCount();
    beginInsertRows(indexForNode(root), row, row);
    // The parent link is set before the node joins the list, so lookups of the new row's parent
    // already work when views react to endInsertRows.
    node->m_parent = root;
    DBItemNode *added = node.get();
    root->m_children.push_back(std::move(node));
    endInsertRows();
    return added;
}

void ItemModelMainTree::removeChildAt(ItemNode *node, int row)
{
    if (!node || row < 0 || row >= node->childCount())
        return;
    beginRemoveRows(indexForNode(node), row, row);
    // Erasing destroys the node and its whole subtree, so no pointer or index to any of them may
    // be used afterwards.
    node->m_children.erase(node->m_children.begin() + row);
    endRemoveRows();
}

void ItemModelMainTree::removeChildren(ItemNode *node)
{
    if (!node || node->childCount() == 0)
        return;
    // Removes the whole range 0 to count - 1 at once; a node with no children returns early, since
    // a removal needs last >= first.
    beginRemoveRows(indexForNode(node), 0, node->childCount() - 1);
    node->m_children.clear();
    endRemoveRows();
}

void ItemModelMainTree::removeDeviceNode(const QString &id)
{
    for (int row = 0; row < m_deviceRoot.childCount(); ++row) {
        const auto *device = static_cast<const DBItemNode *>(m_deviceRoot.child(row));
        // Matches by id among nodes that have a store; only the first match is removed.
        if (device->store && device->id == id) {
            removeChildAt(&m_deviceRoot, row);
            return;
        }
    }
}

void ItemModelMainTree::reloadGroups(ItemNode *dbNode)
{
    if (!dbNode || (dbNode->kind != KindDevice && dbNode->kind != KindLocalDb))
        return;
    const std::shared_ptr<LocalDb> store = static_cast<DBItemNode *>(dbNode)->store;
    if (!store)
        return;
    // The groups are listed first, and then the old group nodes are replaced wholesale, so the
    // rows mirror the latest listing.
    const QList<ContactGroup> groups = store->listGroups();
    removeChildren(dbNode);
    if (!groups.isEmpty()) {
        // All groups are inserted in a single step at rows 0 to n - 1; with 3 groups, that is rows
        // 0 to 2.
        beginInsertRows(indexForNode(dbNode), 0, static_cast<int>(groups.size()) - 1);
        for (const ContactGroup &group : groups) {
            auto node = std::make_unique<GroupItemNode>(group);
            node->m_parent = dbNode;
            dbNode->m_children.push_back(std::move(node));
        }
        endInsertRows();
    }
    refreshLayout();
}

int ItemModelMainTree::countDevices(int subtype) const
{
    return static_cast<int>(
        std::count_if(m_deviceRoot.m_children.begin(), m_deviceRoot.m_children.end(),
                      [subtype](const auto &node) { return node->subtype == subtype; }));
}

QModelIndex ItemModelMainTree::indexOfNode(ItemNode *node) const
{
    if (!node || !node->parentNode())
        return QModelIndex();
    // The row is found from the node's current position on each call; the fixed roots have no
    // parent node and would get an invalid index here, which is why indexForNode handles them
    // first.
    return createIndex(node->parentNode()->rowOf(node), 0, node);
}

void ItemModelMainTree::refreshLayout()
{
    emit layoutAboutToBeChanged();
    // Signals an empty layout change: no persistent index is moved, and views only query again
    // what they show.
    emit layoutChanged();
}

QModelIndex ItemModelMainTree::indexForNode(ItemNode *node) const
{
    // The fixed roots are members rather than children of any node, so their rows 0 and 1 are
    // given here.
    if (node == &m_deviceRoot)
        return createIndex(0, 0, node);
    if (node == &m_localDbRoot)
        return createIndex(1, 0, node);
    return indexOfNode(node);
}
