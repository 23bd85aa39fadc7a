/*
 * Splits a whole CSV file's bytes into records of decoded fields, one record per readRecord()
 * call. The constructor does the file-wide work once: it moves m_pos past a UTF-8 byte-order mark,
 * picks the separator from the first line, and tests the whole file for valid UTF-8. readRecord()
 * advances m_pos, a cursor kept across calls, and passes each finished field to decode(), which
 * applies the encoding chosen at construction.
 */
#include "fileexchange/csvreader.h"

#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 in 0x80 … 0x9F only; the five codes it leaves undefined
// keep their Latin-1 meaning.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only the error flag matters here, because one invalid sequence anywhere in the file makes every
// field be read as Windows-1252.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Counts "," and ";" outside quotes in the first line and picks the more frequent.
char detectSeparator(const QByteArray &bytes, qsizetype from)
{
    int commas = 0;
    int semicolons = 0;
    bool inQuotes = false;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '"')
            inQuotes = !inQuotes;
        else if (inQuotes)
            continue;
        else if (c == '\n')
            break;
        else if (c == ',')
            ++commas;
        else if (c == ';')
            ++semicolons;
    }
    // Ties go to the comma, so a line with two of each, or with none, gives ','.
    return semicolons > commas ? ';' : ',';
}

} // namespace

CsvReader::CsvReader(const QByteArray &bytes) : m_bytes(bytes)
{
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    m_separator = detectSeparator(m_bytes, m_pos);
    m_windows1252 = !isValidUtf8(m_bytes);
}

QString CsvReader::decode(const QByteArray &field) const
{
    // Everything from the first NUL on is dropped, so the bytes a, b, NUL, c, d give "ab".
    const qsizetype nul = field.indexOf('\0');
    const QByteArray bytes = nul < 0 ? field : field.left(nul);
    if (!m_windows1252)
        return QString::fromUtf8(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

bool CsvReader::readRecord(QStringList &fields)
{
    fields.clear();
    if (m_pos >= m_bytes.size())
        return false;

    QByteArray buffer;
    bool inQuotes = false;
    bool quoteOpened = false;
    bool pendingQuote = false;
    const auto endField = [&]() {
        fields.append(decode(buffer));
        buffer.clear();
        inQuotes = quoteOpened = pendingQuote = false;
    };

    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    while (m_pos < size) {
        const char c = data[m_pos++];
        // Only the first quote of a field opens a section; later quotes outside it are kept as
        // plain characters, so "a"b"c" reads as ab"c".
        if (c == '"' && !quoteOpened) {
            quoteOpened = inQuotes = true;
            continue;
        }
        if (inQuotes) {
            if (c == '"') {
                // Inside a section a pair of quotes yields one quote, so "a""b" reads as a"b.
                if (pendingQuote)
                    buffer.append('"');
                pendingQuote = !pendingQuote;
                continue;
            }
            if (!pendingQuote) {
                buffer.append(c);
                continue;
            }
            // A single quote followed by anything else closed the quoted section.
            pendingQuote = inQuotes = false;
        }
        if (c == m_separator) {
            endField();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            endField();
            return true;
        } else {
            buffer.append(c);
        }
    }
    // The bytes ran out without a line feed, so the last partial record is still returned; the
    // next call finds m_pos at the end and returns false.
    endField();
    return true;
}
