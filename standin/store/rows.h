// What the database holds, a row at a time.
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace cmhost {

struct ContactRow {
    QString id, name, company, manager, type;
    std::array<QString, 4> dates; // fields 41..44, ISO text or empty
};

struct UserRow {
    int position = 0;
    QString id; // the user's own contact record
    QString name;
};

// What a person keeps of a contact: field::cardFields()' values, in that order.
struct ContactCard {
    QString id;
    std::vector<QString> values;
};

struct HistoryRow {
    qint64 seq = 0;
    qint64 recording = 0; // the program's run that wrote it (0: none)
    QString type;         // field 25
    QString regarding;    // field 26
    QString dateText;     // field 27, as sent
    QString contactId;    // field 29
    QString manager;      // field 6
    QString when;         // the moment read from field 27, ISO 8601
    QString recorded;     // when the record was stored, ISO 8601 (UTC)
};

struct AttachmentRow {
    qint64 seq = 0;
    QString contactId, path, name;
    qint64 size = 0;
    QString attached;     // ISO 8601 (UTC)
    qint64 recording = 0; // the program's run that attached it (0: none)
};

// One program's run that wrote history: from its first write to its end.
struct RecordingRow {
    qint64 id = 0;
    QString started, ended; // ISO 8601 (UTC); ended is empty while it runs (or when it died)
    QString program;
    QString user;                                      // the logged-in user's ID
    qint64 records = 0, attachments = 0, advanced = 0; // date fields advanced
    QString undone;                                    // when it was taken back (empty: it was not)
};

// A date field a recording advanced that has changed since it did.
struct ChangedSince {
    QString contactId;
    int field = 0;
    QString recorded; // what the recording wrote
    QString now;      // what it holds now
};

struct UndoResult {
    qint64 records = 0, attachments = 0, restored = 0;
    std::vector<ChangedSince> changedSince;
};

struct AuxCommand {
    QString name, command, folder, caption, tooltip, icon, largeIcon;
    int flags = 0;
    QList<int> toolbars, menus; // where it is placed (1, 2)
};

enum class Place { Toolbar, Menu };

} // namespace cmhost
