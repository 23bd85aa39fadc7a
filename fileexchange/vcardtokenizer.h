#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A streaming, byte-driven vCard property parser. It knows nothing of cards or contacts: it
// recognises property headers (a name, then parameters each introduced by ";" with an optional
// value after "="), undoes line folding, decodes quoted-printable and base64 values, and reports
// each property through two callbacks. It works on 8-bit bytes and owns no Qt type.
//
// Beyond the plain grammar, for files of other programs:
//  - a quoted-printable soft line break ("=" at the end of a line) continues the value on the
//    next line, even when that line does not begin with white space;
//  - a parameter value in double quotes keeps ":", ";" and spaces (the quotes are dropped);
//  - a carriage return at the start of a line is part of the line end, so an empty CR LF line
//    does not fold the next line into the previous one.
class VCardTokenizer
{
public:
    // One parameter: its name and its value, the value null when the parameter had no "=".
    struct Param
    {
        const char *name;
        const char *value;
    };
    // Called at the end of each header: the NUL-terminated name and the parameters, ended by a
    // pair whose name is null. The pointers are valid only during the call.
    using PropertyHandler = void (*)(void *userData, const char *name, const Param *params);
    // Called once with the whole decoded value when it is not empty, then with (null, 0) to mark
    // the end of the property.
    using ValueHandler = void (*)(void *userData, const char *bytes, std::size_t length);

    VCardTokenizer();
    ~VCardTokenizer();
    VCardTokenizer(const VCardTokenizer &) = delete;
    VCardTokenizer &operator=(const VCardTokenizer &) = delete;

    void setUserData(void *userData) { m_userData = userData; }
    void *userData() const { return m_userData; }
    void setPropertyHandler(PropertyHandler handler) { m_propertyHandler = handler; }
    void setValueHandler(ValueHandler handler) { m_valueHandler = handler; }
    // How a folded line joins the previous one. vCard 2.1 folds at white space, which stays: the
    // line break and the following white space byte read as one space (the default). vCard 3.0
    // and 4.0 fold anywhere, even inside a word or a UTF-8 sequence: the line break and one
    // white space byte vanish.
    void setFoldingKeepsSpace(bool keeps) { m_foldingKeepsSpace = keeps; }

    // Pushes bytes through the parser. Returns false when the input is malformed (a parameter
    // list that reaches ":" right after ";", an empty parameter value, a broken base64 group) or
    // memory runs out; the caller then stops feeding. With `final` an end of line is forced
    // after the last byte, so a file without a final line break completes its last property.
    bool feed(const char *bytes, std::size_t length, bool final);

    static const char *version() { return "1.0"; }

private:
    enum State : unsigned { Name, ParamStart, ParamName, ValueStart, ParamValue, Value };
    enum Encoding { None, QuotedPrintable, Base64, EightBit };

    bool push(unsigned char b);
    bool append(char b);
    bool endHeader();
    void endValue();
    bool decodeBase64Group();
    void reset();

    bool m_atLineStart = true;
    bool m_folding = false;
    bool m_foldingKeepsSpace = true;
    char *m_buffer = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_length = 0;
    State m_state = Name;
    bool m_skipLeadingSpace = true;
    // While a header is read: byte offsets into m_buffer of each parameter's name and value
    // (value offset 0: no value).
    std::vector<std::pair<std::size_t, std::size_t>> m_params;
    std::vector<Param> m_pairs;
    bool m_escape = false;
    bool m_quoted = false;
    Encoding m_encoding = None;
    bool m_qpPending = false;
    unsigned char m_group[4] = {0, 0, 0, 0};
    int m_groupCount = 0;
    void *m_userData = nullptr;
    PropertyHandler m_propertyHandler = nullptr;
    ValueHandler m_valueHandler = nullptr;
};
