#pragma once

// Writes iTunes backup folders holding an address book, in the layouts iTunes has used: for the
// tests, the benchmark and the demo.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One person of an address book, as the backup stores it.
struct BackupPerson
{
    // A multi-valued property: a phone number (property 3), e-mail (4), address (5), date (12),
    // IM account (13), web address (22) or related name (23).
    struct Value
    {
        int property = 0;
        QString value;
        // The label as stored ("_$!<Mobile>!$_" or a custom text); none: no label row at all.
        std::optional<QString> label;
        // Key → value entries of addresses ("Street", "City", …) and IM accounts ("username",
        // "service").
        QList<std::pair<QString, QString>> entries;
    };

    QString first, last, middle, prefix, suffix;
    QString organization, department, jobTitle, note, nickname;
    // Seconds since 2001-01-01 00:00:00 UTC; none: no birthday.
    std::optional<double> birthday;
    QList<Value> values;
    QByteArray picture; // empty: none
};

struct BackupOptions
{
    enum class Layout {
        Flat,      // "31bb7b…" in the backup folder
        MdData,    // "31bb7b….mddata"
        SubFolders // "31/31bb7b…", as iOS 10 and later keep it
    };
    Layout layout = Layout::SubFolders;
    bool pictureFile = true;
    bool encrypted = false;
    QString deviceName = QStringLiteral("iPhone");
    // Leave the address book in write-ahead-log mode with a log beside it that holds changes not
    // yet checked into the file (the person named "Only In Log"), as a copy taken from a phone
    // while it was writing would.
    bool pendingLog = false;
};

// Writes the backup into `folder` (created when missing): Info.plist, Manifest.plist, the address
// book and, unless left out, the picture file. Throws std::exception on failure.
void writeITunesBackup(const QString &folder, const QList<BackupPerson> &persons,
                       const BackupOptions &options = {});

// `count` generated persons with a few phones, e-mail addresses and an address each, names
// "Given<i> Family<i>"; every tenth has a picture of `pictureBytes` bytes.
QList<BackupPerson> generatedPersons(int count, int pictureBytes = 2048);
