#pragma once

// The code each fuzz target drives, one function per target. The libFuzzer targets (fuzz/,
// built with MERIVANE_FUZZ) and the test tst_fuzzcorpus, which replays the committed corpus in
// the normal build, call the same functions. Each takes any bytes; the only failure is a crash
// or a sanitizer report.

#include <QByteArray>

namespace fuzzentries {

// The bytes of one message a phone sends on the sync channel, as the channel receives them:
// checked and parsed, read the way the session reads its messages, and a records dictionary
// (element 2) stored by IOSSyncContactHandler into a database made from the program's template,
// inside a transaction that is rolled back.
void receivedMessage(const QByteArray &bytes);

// readBackupDeviceName on a backup folder whose "Info.plist" holds the bytes.
void backupInfo(const QByteArray &bytes);

// The vCard tokenizer alone, fed the bytes whole and then in pieces of the first byte's size
// (1 to 7): how the bytes arrive must not change what is read.
void vcardTokenizer(const QByteArray &bytes);

// The reading side of a vCard import: the bytes of a file to cards to contacts.
void vcardImport(const QByteArray &bytes);

// The bytes of a CSV file: split into records, the first read as the header, every other one
// turned into a contact. Every entity made must be of a known kind.
void csvFile(const QByteArray &bytes);

} // namespace fuzzentries
