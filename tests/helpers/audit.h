// Reads a contact database straight from its file (SQLite, not the contact
// manager's code) after a recording was cut short, and says what is wrong
// with it: an integrity check, every history record whole and in the walk's
// order, and no date field written where the walk had not been.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace testing {

// A contact as the database holds it: its ID and the date fields 41 to 44.
struct ContactDates {
    QString id;
    std::array<QString, 4> dates;
};

// What every record of the recording holds, and the field it advances.
struct ExpectedRecord {
    QString type;
    QByteArray regarding; // UTF-8, byte for byte
    QString dateText;
    QString manager;
    QString sysField; // "41".."44", or empty
    QDate picked;
};

struct Audit {
    bool opened = false;
    QString integrity;  // "ok" when whole
    int records = 0;    // history records written by the recording
    int halfRecords = 0; // records not as the program sent them, or out of the walk's order
    int lost = 0;       // contacts the walk passed that got no record
    int datesAhead = 0; // contacts the walk never reached whose dates changed
    int datesWrong = 0; // contacts the walk passed whose date field is not as the update leaves it
    QStringList problems; // the first few, for a failure's message
    bool clean() const
    {
        return opened && integrity == QLatin1String("ok") && halfRecords == 0 && lost == 0 &&
               datesAhead == 0 && datesWrong == 0;
    }
};

// The contacts in database order.
std::vector<ContactDates> readContacts(const QString &file, QString *error = nullptr);
// The number of history records.
int historyCount(const QString &file);
// The unique ID of the user at this 1-based position.
QString userAt(const QString &file, int position);

// `pristine`: the contacts before the recording; `historyBefore`: the records
// there were; `reached`: how many contacts the walk had reached (the last of
// them may be half done: its date written, its record not yet).
Audit audit(const QString &file, const std::vector<ContactDates> &pristine, const ExpectedRecord &expected,
            int reached, int historyBefore = 0);

} // namespace testing
