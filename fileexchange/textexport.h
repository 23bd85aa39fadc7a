#pragma once

#include "fileexchange/absexport.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Contacts as a table: one column per kind of value, named in the program's own CSV vocabulary
// ("First Name", "Tel:Mobile", "Addr:Home:City", ...), one row per contact. header() decides the
// columns from the whole list; the subclasses only format a header line and a row line.
class AbsTextExport : public AbsExport
{
public:
    QByteArray header(const QList<Contact> &contacts) override;
    QByteArray contactBytes(const Contact &contact) override;
    QByteArray footer() override;

    // The columns header() chose, in order.
    QStringList columns() const { return m_columns; }

protected:
    virtual QByteArray formatHeader(const QStringList &columns) = 0;
    // `cells` holds one text per column, in column order.
    virtual QByteArray formatRow(const QStringList &cells) = 0;

private:
    QStringList m_columns;
    QMap<QString, int> m_columnIndex;
};

// Comma-separated values in UTF-8 without a byte-order mark, lines ended by a line feed. A cell
// holding a comma, a line feed or a double quote is quoted, its double quotes doubled.
class CSVExport : public AbsTextExport
{
protected:
    QByteArray formatHeader(const QStringList &columns) override;
    QByteArray formatRow(const QStringList &cells) override;
};

// A plain-text table of left-aligned columns of fixed widths (wider texts are written whole and
// shift the rest of their line); line breaks inside a cell become spaces. UTF-8.
class TxtExport : public AbsTextExport
{
protected:
    QByteArray formatHeader(const QStringList &columns) override;
    QByteArray formatRow(const QStringList &cells) override;

private:
    QList<int> m_widths;
};
