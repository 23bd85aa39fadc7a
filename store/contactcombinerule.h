#pragma once

#include "store/contact.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

// Duplicate merging rules, one per kind of database: which columns make an entity non-empty,
// which identify the same item, which tell an edit changed it, and which a merge copies (and
// whether the kind is held once per contact). Every type code without an entry (the name, any
// unknown code) answers an empty list and sets `single` to false.
class AbsContactCombineRule
{
public:
    virtual ~AbsContactCombineRule();
    // An entity is empty when every listed column has an empty text form; with an empty list every
    // entity of the kind counts as empty.
    virtual QStringList significantColumns(int type) const = 0;
    // An incoming entity is the same item as an existing one when equal on every listed column.
    virtual QStringList matchColumns(int type) const = 0;
    // An edited entity has changed when it differs from its stored version on a listed column.
    virtual QStringList compareColumns(int type) const = 0;
    // The columns a merge copies, in order. Sets `single` to true for kinds a contact holds once
    // (their first stored entity is always the one updated), false otherwise. Empty: not merged.
    virtual QStringList mergeColumns(int type, bool &single) const = 0;
};

// What a rule answers for one kind (see AbsContactCombineRule).
struct CombineRuleRow
{
    QStringList significant;
    QStringList match;
    QStringList compare;
    QStringList merge;
    bool single = false;
};

// A rule given as a table: one row per type code it merges. A code without a row answers empty
// lists and sets `single` to false.
class TableCombineRule : public AbsContactCombineRule
{
public:
    QStringList significantColumns(int type) const override;
    QStringList matchColumns(int type) const override;
    QStringList compareColumns(int type) const override;
    QStringList mergeColumns(int type, bool &single) const override;

protected:
    explicit TableCombineRule(QHash<int, CombineRuleRow> rows);

private:
    const CombineRuleRow &rowOf(int type) const;

    QHash<int, CombineRuleRow> m_rows;
};

// The rule of the user's local databases.
class LocalDbCombineRule : public TableCombineRule
{
public:
    LocalDbCombineRule();
};

// The rule of the per-device cache databases: no group memberships, one note per contact, IM
// accounts matched by user and service code, events and relations matched with their label code.
class IOSContactCombineRule : public TableCombineRule
{
public:
    IOSContactCombineRule();
};

// Equality of an existing and an incoming value of one column, as merges and edits use it: both
// absent is equal; absent never equals present (not even empty text); otherwise the incoming value
// is converted to the existing value's type (numbers compare numerically, text exactly and
// case-sensitively, stored text against an incoming number by the number's decimal text, bytes by
// their bytes).
bool combineValuesEqual(const QVariant &existing, const QVariant &incoming);
// True when the two entities are equal (as above) on every listed column.
bool combineEqualOn(const Entity &existing, const Entity &incoming, const QStringList &columns);
// True when the value's text form is non-empty (bytes: non-empty bytes).
bool combineHasText(const QVariant &value);
// True when every listed column of the entity has an empty text form (significantColumns).
bool combineIsEmpty(const Entity &entity, const QStringList &columns);

// Finds in a list of entities of one kind the first that an incoming entity equals on the given
// columns (as combineEqualOn decides), without comparing it with every entity: a merge of a
// contact with many thousand items stays linear. Entities whose values on the columns are all
// text or absent, as every entity read from a database, are looked up by those values; any other
// entity (a value of another type, which converts as combineValuesEqual says) is compared one by
// one.
class CombineMatchIndex
{
public:
    // Indexes every entity of `list`.
    CombineMatchIndex(QStringList columns, const QList<Entity> &list);
    // Takes in the entity just placed at `position`, after every position indexed so far.
    void add(const Entity &entity, qsizetype position);
    // The position in `list` (the list indexed, grown only through add) of the first entity that
    // `incoming` equals on the columns, or -1.
    qsizetype find(const QList<Entity> &list, const Entity &incoming) const;

private:
    QStringList m_columns;
    QHash<QString, qsizetype> m_firstByKey; // first position of each text-only key
    QList<qsizetype> m_others;              // positions of entities holding other values
};
