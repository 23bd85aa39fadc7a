#pragma once

#include <plist/plist.h>

#include <QByteArray>
#include <QString>

// Checks on property lists that come from outside (a phone, a backup file) before libplist 2.2
// reads or walks them. That version aborts the program on some well-formed-looking input: a
// dictionary key holding U+0000 fails an assertion when the dictionary is walked, a string
// holding it fails one in plist_get_string_val and is copied short by plist_copy, a deeply
// nested list overflows the stack of its recursive parser, serialiser and plist_free, and a
// binary list whose objects share children many times over is expanded into a tree of
// exponential size. Each check gives an empty text when the input is safe, otherwise what is
// wrong with it, in English.
namespace plistcheck {

// Deeper nesting is refused: the phone's messages are five levels deep, a backup's Info.plist
// a few more.
constexpr int maxDepth = 128;
// A list whose tree would have more nodes than this, or more than twice as many as the list
// has bytes plus 1024, is refused. Writers share equal strings and numbers, never containers,
// so a real list's tree has at most one node per reference; only shared containers multiply it
// (and with it the time of every walk and of the XML form).
constexpr quint32 maxNodes = 1u << 21;

// A binary ("bplist00") property list: its structure, every reachable object, the nesting and
// the size of the tree libplist would build from it.
QString binaryFault(const char *data, qsizetype size);
QString binaryFault(const QByteArray &bytes);
// The element nesting of an XML property list, before libplist parses it.
QString xmlNestingFault(const QByteArray &bytes);
// A tree already parsed (a root: it has no parent): every key and string, by a route that
// cannot fail an assertion (its binary form, which keeps their true length).
QString treeFault(plist_t root);

} // namespace plistcheck
