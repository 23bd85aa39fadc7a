#pragma once

#include "store/contact.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPixmap>

#include <deque>

// The flat contact list of the chosen store: one row per contact in the order given, four
// columns (Name, Phone, E-Mail, Address) and a thumbnail of the contact's photo in column 0.
// A contact without a name shows its company, else its first phone number or e-mail address,
// in italics, in the Name column; it keeps its place in the order given (the stores list such
// contacts first). The model holds copies of the contacts; changing a store does not change the
// list.
//
// Thumbnails are decoded when a view first asks for a row's decoration and are kept with the
// row, so listing a large store decodes only the photos that are shown.
class ItemModelContacts : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ItemModelContacts(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Column 0 carries the row's contact as internal pointer (a `const Contact *`, valid until
    // the next setContacts or clearContacts); columns 1 to 3 carry none.
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setContacts(const QList<Contact> &contacts);
    void clearContacts();
    void appendContact(const Contact &contact);
    // Replaces the contact of a row in place (an edit); nothing when the row is out of range.
    void replaceContact(int row, const Contact &contact);
    // The index (row, 0) carrying that row's contact; invalid when the row is out of range.
    QModelIndex rowIndex(int row) const;
    // The contact of an index's row (any column), or nullptr when the index is not a row of this
    // model. Valid until the next setContacts or clearContacts.
    const Contact *contactAt(const QModelIndex &index) const;

private:
    struct Row
    {
        Contact contact;
        QPixmap thumbnail;
        bool thumbnailDecoded; // false until the first decoration request
    };

    QPixmap thumbnailOf(int row) const;

    // A deque keeps each row at the same address while rows are appended, so the contact
    // pointers in indexes that views keep stay valid.
    mutable std::deque<Row> m_rows;
};
