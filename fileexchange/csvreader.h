#pragma once

#include <QByteArray>
#include <QStringList>

// The record reader of CSV files: splits the bytes of a whole file into records of fields.
//
// - A leading UTF-8 byte-order mark is skipped.
// - The field separator is "," unless the header line (the first record) holds more ";" than
//   "," outside quotes, as spreadsheets write in locales whose decimal mark is a comma.
// - The first double quote in a field opens a quoted section, in which separators, carriage
//   returns and line feeds are kept and a doubled quote stands for one quote; the section ends at
//   a single quote. Outside quotes a carriage return is dropped and a line feed ends the record.
// - A last record that is not ended by a line break is a record like the others.
// - Fields are UTF-8; a file that is not valid UTF-8 as a whole is read as Windows-1252, the
//   encoding of older Outlook exports. A NUL byte ends a field's text.
// Malformed input never fails: every byte sequence gives some records.
class CsvReader
{
public:
    explicit CsvReader(const QByteArray &bytes);

    // Reads the next record into `fields`; false (and `fields` empty) when no record is left.
    bool readRecord(QStringList &fields);

    char separator() const { return m_separator; }
    bool isWindows1252() const { return m_windows1252; }

private:
    QString decode(const QByteArray &field) const;

    QByteArray m_bytes;
    qsizetype m_pos = 0;
    char m_separator = ',';
    bool m_windows1252 = false;
};
