#pragma once

#include "fileexchange/absimport.h"
#include "fileexchange/csvlayout.h"

#include <QList>
#include <QStringList>

#include <optional>

// Reads a CSV file whose first record names the columns: the program's own layout, Outlook's, or
// Google Contacts' (see CsvLayout), separated by "," or ";" (see CsvReader). Every record after
// the header becomes one contact; records without any text are skipped.
class CSVImport : public AbsImport
{
public:
    // Larger files are refused: an address book of 100 000 contacts takes about 30 MB.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Throws std::runtime_error when the file cannot be read (the file's error text) or is
    // larger than kMaxFileSize ("IDS_CSV_FILE_TOO_LARGE_%1"). Content never fails.
    void open(const QString &path) override;
    int count() const override { return static_cast<int>(m_rows.size()); }
    bool hasNext() const override { return m_cursor < m_rows.size(); }
    Contact next() override;
    void close() override {}

    const QStringList &header() const { return m_header; }

private:
    QStringList m_header;
    QList<QStringList> m_rows;
    qsizetype m_cursor = 0;
    std::optional<CsvLayout> m_layout;
};
