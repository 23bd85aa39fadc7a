#pragma once

#include "store/contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a CSV column carries: cells of the columns with the same kind and label build one entity.
struct CsvColumn
{
    int type = 0;        // entity kind; 0: nothing the program reads
    int label = 0;       // label code given to the entity
    QString labelColumn; // the entity column receiving `label` ("data2", "data5"), or empty
    QString valueColumn; // the entity column receiving the cell text
};

// The column names the program understands by exact text: its own layout (the one its CSV export
// writes: "First Name", "Tel:Mobile", "Addr:Home:City", …) and the single columns of Outlook's
// layout ("Mobile Phone", "Business Street", "E-mail Address", …) and of Google's older one
// ("Given Name", "Family Name"). Built once, read-only afterwards.
const QHash<QString, CsvColumn> &csvColumns();

// How the columns of one file's header map to a contact. Besides the named columns of
// csvColumns() it reads the numbered groups of Google's layouts ("Phone 1 - Type" with
// "Phone 1 - Value", "Address 2 - City", "Website 1 - Value", …), where a type or label cell
// names the label, and a value cell may hold several values separated by " ::: ".
class CsvLayout
{
public:
    explicit CsvLayout(const QStringList &header);

    // The contact of one record. Cells are taken as they are, except dates, which are stored as
    // ISO text when they are written in a form the layouts use (1980-05-17, 5/17/1980).
    // A row shorter than the header leaves the missing cells empty; extra cells are ignored.
    Contact toContact(const QStringList &row) const;

private:
    enum class Part {
        Type,
        Value,
        Street,
        City,
        Region,
        PostalCode,
        Country,
        Formatted,
        Service,
        OrgName,
        OrgTitle,
        OrgDepartment
    };
    struct NamedCell
    {
        int index;
        CsvColumn column;
        QString key; // "<type>-<label>"
    };
    struct GroupCell
    {
        int index;
        int type;
        int number; // the group's number: "Phone 2 - Value" is in group 2
        Part part;
    };
    struct GroupKey
    {
        int type;
        int number;
        bool operator<(const GroupKey &o) const
        {
            return type != o.type ? type < o.type : number < o.number;
        }
    };

    void addGroupEntities(const QMap<GroupKey, QMap<Part, QString>> &groups,
                          Contact &contact) const;

    QList<NamedCell> m_named;
    QList<GroupCell> m_grouped;
    int m_displayName = -1; // Google's "Name", used when the name parts are all empty
    int m_groups = -1;      // Google's "Group Membership" or "Labels"
};

// The label code of a label text in the kind's table, ignoring letter case and the "* " Google
// puts before a primary value's type; -1 when the table has no such text.
int csvLabelCode(int type, const QString &text);

// An event's date cell as stored: ISO text at midnight UTC for 1980-05-17 and 5/17/1980 (also
// with a two-digit year, read as 19xx or 20xx like Outlook does), empty for Outlook's "0/0/00"
// (no date), and any other text unchanged.
QString csvDateText(const QString &cell);
