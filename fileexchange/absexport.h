#pragma once

#include "store/contact.h"

#include <QByteArray>
#include <QList>

// A file exporter: the export job writes header(), then contactBytes() of every contact in list
// order, then footer(), and nothing else. An exporter belongs to one export.
class AbsExport
{
public:
    virtual ~AbsExport();

    // What opens the file, given the whole list (empty for formats without a header).
    virtual QByteArray header(const QList<Contact> &contacts) = 0;
    virtual QByteArray contactBytes(const Contact &contact) = 0;
    // What closes the file (empty for formats without a footer).
    virtual QByteArray footer() = 0;
};
