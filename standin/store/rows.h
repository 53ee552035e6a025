// What the database holds, a row at a time.
#pragma once

#include <QList>
#include <QString>

#include <array>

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

struct HistoryRow {
    qint64 seq = 0;
    QString type;      // field 25
    QString regarding; // field 26
    QString dateText;  // field 27, as sent
    QString contactId; // field 29
    QString manager;   // field 6
    QString when;      // the moment read from field 27, ISO 8601
    QString recorded;  // when the record was stored, ISO 8601 (UTC)
};

struct AttachmentRow {
    qint64 seq = 0;
    QString contactId, path, name;
    qint64 size = 0;
    QString attached; // ISO 8601 (UTC)
};

struct AuxCommand {
    QString name, command, folder, caption, tooltip, icon, largeIcon;
    int flags = 0;
    QList<int> toolbars, menus; // where it is placed (1, 2)
};

enum class Place { Toolbar, Menu };

} // namespace cmhost
