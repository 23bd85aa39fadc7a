/*
 * Implements the byte-at-a-time state machine declared in the header. feed() resolves line ends
 * and folding one byte late and hands each remaining byte to push(), which moves through the
 * states Name, ParamStart, ParamName, ValueStart, ParamValue and Value. Header text builds up in
 * one growable malloc buffer as NUL-separated pieces. m_params holds offsets rather than pointers,
 * because append() may move the buffer. endHeader() turns the offsets into Param pointers once
 * that header stops growing, then empties the buffer so it can collect the decoded value.
 * endValue() flushes the value through the value handler, and reset() returns to Name for the next
 * property.
 */
#include "fileexchange/vcardtokenizer.h"

#include <cstdlib>
#include <new>

namespace {

// A buffer that grew past this size, such as one holding a decoded photo, is freed at the end of
// its property. Smaller buffers are reused, so short lines do not allocate again.
constexpr std::size_t kKeptCapacity = 1024;

// ASCII white space only. Bytes above 0x7F never count, so UTF-8 sequences pass through untouched.
bool isWhite(unsigned char b)
{
    return b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both strings must be NUL-terminated. They are equal only when they end together, so "B" does not
// match "BASE64".
bool equalsIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        if (upper(*a) != upper(*b))
            return false;
    }
    return *a == *b;
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Gives -1 for "=" as well. decodeBase64Group recognises padding by the raw byte, not by this
// value.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

VCardTokenizer::VCardTokenizer()
{
    reset();
}

// The buffer comes from realloc, so it is released with free.
VCardTokenizer::~VCardTokenizer()
{
    std::free(m_buffer);
}

// At a line start, a LF, or a CR that is not inside a fold, is skipped, so CR LF, LF and blank
// lines all end the line. The first white space byte then marks a fold and is itself dropped. The
// next other byte decides what joins the lines: nothing for a quoted-printable soft break, or a
// space. When there was no fold, a '\n' is pushed first to end the previous line. A CR inside a
// line is passed on, and the header states or Value drop it.
bool VCardTokenizer::feed(const char *bytes, std::size_t length, bool final)
{
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (m_atLineStart) {
            // The line end is resolved one byte late: only the next line's first byte shows
            // whether it continues the current line.
            if (b == '\n' || (b == '\r' && !m_folding))
                continue;
            if (!m_folding && isWhite(b)) {
                m_folding = true;
                continue;
            }
            m_atLineStart = false;
            if (m_folding) {
                // Only a "=" that was the last value byte, with none of its hex digits read yet,
                // turns the fold into a soft break. In any other case a pending "=" is cleared
                // before the lines are joined.
                if (m_encoding == QuotedPrintable && m_qpPending && m_groupCount == 0)
                    m_qpPending = false; // a soft line break: nothing stands for it
                else {
                    if (m_encoding == QuotedPrintable)
                        m_qpPending = false;
                    if (m_foldingKeepsSpace)
                        push(' ');
                }
            } else {
                // Push() sees a line end only through this '\n' and the one that feed pushes at
                // the end of input; raw '\n' bytes never reach it.
                push('\n');
            }
        } else if (b == '\n') {
            m_atLineStart = true;
            m_folding = false;
            continue;
        }
        // The remaining bytes of this call are left unread.
        if (!push(b))
            return false;
    }
    // The forced '\n' closes a header or value that the file left open. A second one is pushed
    // only when the first was taken as a quoted-printable soft break, which is the only way the
    // state can still be Value.
    if (final) {
        m_atLineStart = true;
        m_folding = false;
        push('\n');
        // A value that ended in a soft line break is still open: end it.
        if (m_state == Value)
            push('\n');
    }
    return true;
}

// Capacity grows 0, 128, 256, 384, 576, 864, and so on. When realloc fails the old buffer is freed
// and the length set to zero, so nothing half-filled is left behind.
bool VCardTokenizer::append(char b)
{
    if (m_length == m_capacity) {
        // Grows by half again (at least 128 bytes): a photo of some hundred kilobytes must not
        // cost thousands of reallocations.
        const std::size_t capacity = m_capacity + (m_capacity / 2 > 128 ? m_capacity / 2 : 128);
        char *grown = static_cast<char *>(std::realloc(m_buffer, capacity));
        if (!grown) {
            std::free(m_buffer);
            m_buffer = nullptr;
            m_capacity = 0;
            m_length = 0;
            return false;
        }
        m_buffer = grown;
        m_capacity = capacity;
    }
    m_buffer[m_length++] = b;
    return true;
}

// White space outside quotes is dropped throughout the header, and the pieces are separated by
// NULs. For "TEL;TYPE=cell:" the buffer holds "TEL\0TYPE\0cell\0" and m_params holds {4, 9};
// endHeader adds the final NUL.
bool VCardTokenizer::push(unsigned char b)
{
    switch (m_state) {
    case Name:
        // A line with no ":" is discarded without any callback.
        if (b == '\n')
            reset();
        else if (b == ':')
            return endHeader();
        else if (b == ';') {
            if (!append('\0'))
                return false;
            m_state = ParamStart;
        } else if (!isWhite(b))
            return append(static_cast<char>(b));
        return true;
    case ParamStart:
        // Reached only after ";", so ":" here means an empty parameter name ("TEL;:…"), which
        // fails the feed.
        if (b == ':') {
            reset();
            return false;
        }
        if (isWhite(b))
            return true;
        try {
            // Offset 0 can stand for "no value" because a real value is always preceded by at
            // least the name's terminating NUL.
            m_params.emplace_back(m_length, 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        m_state = ParamName;
        return append(static_cast<char>(b));
    case ParamName:
        if (b == ';') {
            m_state = ParamStart;
            return append('\0');
        }
        if (b == '=') {
            m_state = ValueStart;
            return append('\0');
        }
        if (b == ':')
            return endHeader();
        if (isWhite(b))
            return true;
        return append(static_cast<char>(b));
    case ValueStart:
        if (b == ':' || b == ';') {
            reset();
            return false;
        }
        if (isWhite(b))
            return true;
        m_params.back().second = m_length;
        m_state = ParamValue;
        if (b == '"') {
            m_quoted = true;
            return true;
        }
        return append(static_cast<char>(b));
    case ParamValue:
        // Inside quotes every byte is kept except the closing quote. A CR or a pushed line end
        // also closes the quote, and that byte is dropped.
        if (m_quoted) {
            if (b == '"' || b == '\n' || b == '\r')
                m_quoted = false;
            else
                return append(static_cast<char>(b));
            return true;
        }
        if (b == '"') {
            m_quoted = true;
            return true;
        }
        if (b == ':')
            return endHeader();
        if (b == ';') {
            // This lets "\;" keep a semicolon inside a parameter value and "\\" keep a backslash.
            if (m_escape) {
                m_escape = false;
                return append(';');
            }
            m_state = ParamStart;
            return append('\0');
        }
        if (isWhite(b))
            return true;
        if (b == '\\') {
            if (m_escape) {
                m_escape = false;
                return append('\\');
            }
            m_escape = true;
            return true;
        }
        return append(static_cast<char>(b));
    case Value:
        if (b == '\n') {
            if (m_encoding == QuotedPrintable && m_qpPending && m_groupCount == 0) {
                m_qpPending = false; // "=" at the end of the line: a soft line break
                return true;
            }
            endValue();
            return true;
        }
        if (b == '\r')
            return true;
        // White space right after ":" is skipped until the first other byte, so "FN: Ann" gives
        // "Ann"; later spaces are kept.
        if (m_skipLeadingSpace && isWhite(b))
            return true;
        m_skipLeadingSpace = false;
        // With no value handler the bytes are neither decoded nor buffered, yet the line end still
        // reaches endValue, which resets the state.
        if (!m_valueHandler)
            return true;
        switch (m_encoding) {
        case QuotedPrintable:
            if (!m_qpPending) {
                if (b != '=')
                    return append(static_cast<char>(b));
                m_qpPending = true;
                m_groupCount = 0;
                return true;
            }
            // The digits after "=" are held in m_group, and a byte is emitted only after the
            // second digit: "=41" appends 0x41.
            if (m_groupCount == 0) {
                m_group[0] = b;
                m_groupCount = 1;
                return true;
            }
            m_qpPending = false;
            m_groupCount = 0;
            {
                const int high = hexValue(m_group[0]);
                const int low = hexValue(b);
                // Read as a "%X" scan reads it: the first digit alone when the second is none.
                const int value = high < 0 ? 0 : low < 0 ? high : high * 16 + low;
                return append(static_cast<char>(value & 0xFF));
            }
        // Four characters make one group. White space inside the value, such as a space left by
        // folding, is skipped.
        case Base64:
            if (isWhite(b))
                return true;
            m_group[m_groupCount++] = b;
            if (m_groupCount < 4)
                return true;
            if (!decodeBase64Group()) {
                reset();
                return false;
            }
            return true;
        case None:
        case EightBit:
            return append(static_cast<char>(b));
        }
        return true;
    }
    return true;
}

// Each group of four 6-bit values gives up to three bytes: "TWFu" is 19, 22, 5, 46, which gives
// 77, 97, 110. The & 0xFF drops the bits that belong to the previous byte. A "=" in the third or
// fourth place ends the group early, and the first two characters must be valid.
bool VCardTokenizer::decodeBase64Group()
{
    const int a = base64Value(m_group[0]);
    const int b = base64Value(m_group[1]);
    const int c = base64Value(m_group[2]);
    const int d = base64Value(m_group[3]);
    // Cleared first, so the next group starts empty even when this one fails.
    m_groupCount = 0;
    if (a < 0 || b < 0)
        return false;
    if (!append(static_cast<char>((a * 4 + b / 16) & 0xFF)))
        return false;
    if (m_group[2] == '=')
        return true;
    if (c < 0)
        return false;
    if (!append(static_cast<char>((b * 16 + c / 4) & 0xFF)))
        return false;
    if (m_group[3] == '=')
        return true;
    if (d < 0)
        return false;
    return append(static_cast<char>((c * 64 + d) & 0xFF));
}

// Without a property handler the header is dropped and no encoding is read, so the value passes
// through undecoded.
bool VCardTokenizer::endHeader()
{
    if (!m_propertyHandler) {
        m_length = 0;
        m_state = Value;
        return true;
    }
    if (!append('\0'))
        return false;
    try {
        m_pairs.clear();
        for (const auto &[nameOffset, valueOffset] : m_params) {
            const char *name = m_buffer + nameOffset;
            const char *value = valueOffset ? m_buffer + valueOffset : nullptr;
            m_pairs.push_back({name, value});
            // An encoding is recognised either as "ENCODING=…" or as a bare vCard 2.1 parameter
            // ("TEL;QUOTED-PRINTABLE"). When several appear, the last recognised one wins.
            const char *encoding = equalsIgnoringCase(name, "ENCODING") ? value : name;
            if (!encoding)
                continue;
            if (equalsIgnoringCase(encoding, "QUOTED-PRINTABLE"))
                m_encoding = QuotedPrintable;
            else if (equalsIgnoringCase(encoding, "BASE64") || equalsIgnoringCase(encoding, "B"))
                m_encoding = Base64;
            else if (equalsIgnoringCase(encoding, "8BIT"))
                m_encoding = EightBit;
        }
        m_pairs.push_back({nullptr, nullptr});
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Both the name and the Param pointers point into m_buffer, which is emptied right after the
    // call, so a handler must copy what it keeps.
    m_propertyHandler(m_userData, m_buffer, m_pairs.data());
    m_length = 0;
    m_state = Value;
    return true;
}

// A partial last base64 group of two or three characters is padded with "=" before decoding, so
// "TQ" still yields the byte 77.
void VCardTokenizer::endValue()
{
    if (m_valueHandler) {
        if (m_encoding == Base64 && m_groupCount > 1) {
            while (m_groupCount < 4)
                m_group[m_groupCount++] = '=';
            decodeBase64Group();
        }
        // A last group of one character cannot be completed: it is dropped.
        if (m_length > 0)
            m_valueHandler(m_userData, m_buffer, m_length);
        // The (null, 0) call comes even for an empty value, so a handler can finish its property
        // on that call alone.
        m_valueHandler(m_userData, nullptr, 0);
    }
    reset();
}

// Keeps the buffer unless it grew past kKeptCapacity. The line flags (m_atLineStart, m_folding),
// the handlers and the folding mode are left alone, because reset also runs partway through a line
// on malformed input.
void VCardTokenizer::reset()
{
    m_state = Name;
    m_length = 0;
    if (m_capacity > kKeptCapacity) {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_capacity = 0;
    }
    m_skipLeadingSpace = true;
    m_params.clear();
    m_escape = false;
    m_quoted = false;
    m_encoding = None;
    m_qpPending = false;
    m_group[0] = m_group[1] = m_group[2] = m_group[3] = 0;
    m_groupCount = 0;
}
