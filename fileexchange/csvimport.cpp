/*
 * Reads the whole CSV file into memory at open, keeps the trimmed header and every record that has
 * some text, and then gives out one contact per record through next, converted by a CsvLayout
 * built from that header.
 */
#include "fileexchange/csvimport.h"

#include "fileexchange/csvreader.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

bool isBlank(const QStringList &fields)
{
    return std::all_of(fields.cbegin(), fields.cend(),
                       [](const QString &field) { return field.trimmed().isEmpty(); });
}

} // namespace

void CSVImport::open(const QString &path)
{
    // Every open starts from empty state, so when it throws, count() is zero and hasNext() is
    // false.
    m_header.clear();
    m_rows.clear();
    m_cursor = 0;
    m_layout.reset();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    const auto refuseAsTooLarge = [] {
        fail(QCoreApplication::translate("CSVImport", "IDS_CSV_FILE_TOO_LARGE_%1")
                 .arg(kMaxFileSize / (1024 * 1024)));
    };
    if (file.size() > kMaxFileSize)
        refuseAsTooLarge();
    // Read one byte beyond the limit: a file that is no regular file reports no size.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        refuseAsTooLarge();
    // An empty read together with an error is a failed read. An empty file with no error goes on
    // and yields no rows.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        fail(file.errorString());

    CsvReader reader(bytes);
    reader.readRecord(m_header);
    for (QString &name : m_header)
        name = name.trimmed();
    QStringList fields;
    while (reader.readRecord(fields)) {
        if (!isBlank(fields))
            m_rows.append(fields);
    }
    m_layout.emplace(m_header);
}

Contact CSVImport::next()
{
    // Call this only while hasNext() is true after a successful open, because nothing here checks
    // the cursor.
    return m_layout->toContact(m_rows.at(m_cursor++));
}
