// Reads a contact database straight (not through the contact manager's
// code: SQLite's own library for a file, libpq for a server) after a
// recording was cut short, and says what is wrong with it: an integrity check
// of a file, every history record whole and in the walk's order, and no date
// field written where the walk had not been. A database is named as cmhost
// names it: a file's path, or a server's connection text.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace testing {

// A database read row by row, its values as UTF-8 bytes.
class DatabaseReader {
public:
    // Nothing, with the reason in `error`, when it cannot be opened. A file
    // is opened to write, as the next contact manager would: a log left by
    // a killed one is recovered first.
    static std::unique_ptr<DatabaseReader> open(const QString &database, QString *error = nullptr);
    virtual ~DatabaseReader() = default;
    virtual bool isFile() const = 0;
    // Runs `sql` (SQL both engines read, parameters ?1, ?2, ... bound as
    // texts) and hands over its rows one by one; false with the reason in
    // `error` when it fails.
    using Row = std::function<QByteArray(int column)>;
    virtual bool each(const char *sql, const QList<QByteArray> &parameters,
                      const std::function<void(const Row &)> &row, QString *error = nullptr) = 0;
    // The first column of the first row ("" for none).
    QByteArray value(const char *sql, const QList<QByteArray> &parameters = {});
};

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
    bool file =
        false; // a file, whose integrity is checked (a client's death does not tear a server's tables)
    QString integrity;    // a file's: "ok" when whole
    int records = 0;      // history records written by the recording
    int halfRecords = 0;  // records not as the program sent them, or out of the walk's order
    int lost = 0;         // contacts the walk passed that got no record
    int datesAhead = 0;   // contacts the walk never reached whose dates changed
    int datesWrong = 0;   // contacts the walk passed whose date field is not as the update leaves it
    QStringList problems; // the first few, for a failure's message
    bool clean() const
    {
        return opened && (!file || integrity == QLatin1String("ok")) && halfRecords == 0 && lost == 0 &&
               datesAhead == 0 && datesWrong == 0;
    }
};

// On a server, once no contact manager should be connected to the database:
// what is left of those that were, "" for nothing (it waits up to `timeoutMs`
// for the server to see dead clients go): sessions still connected, record
// locks still held.
QString leftOnServer(const QString &database, int timeoutMs = 20000);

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
