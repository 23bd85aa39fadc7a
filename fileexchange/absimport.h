#pragma once

#include "store/contact.h"

#include <QString>

// A file importer: reads a whole file, then hands out one Contact per record, in file order.
// Owned by the import job for the length of one import.
class AbsImport
{
public:
    virtual ~AbsImport();

    // Reads the file at `path` and puts the cursor on its first record; throws on failure.
    virtual void open(const QString& path) = 0;
    // Number of records read, including those that will convert to contacts without a name.
    virtual int count() const = 0;
    virtual bool hasNext() const = 0;
    // Converts the record under the cursor and advances; only while hasNext() is true.
    virtual Contact next() = 0;
    virtual void close() = 0;
};
