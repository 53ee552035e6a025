// The main window after its load, as the record command finds it, over a
// contact manager double that keeps a small record set, a contact view and
// the history records it stores.
#pragma once

#include "formfixture.h"
#include "testutil.h"

#include "automation/qt/convert.h"

#include <QSet>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>
#include <vector>

namespace testing {

// One contact of the double's database.
struct Contact {
    QString id;
    QString name;
    automation::Variant stored; // the system date field's value (field 42, 43, ...)
    bool locked = false;        // Islocked
    int lockLevel = 1;          // LockLevel after Edit
};

// The five values of a stored history record.
using HistoryRecord = std::vector<std::u16string>;

struct HistoryFixture : FormFixture {
    HistoryFixture();

    // Selects an activity by its list text, and a result option when given.
    void chooseActivity(const QString &name, int result = -1);
    // Runs the OK button as the window does; true when the program ended.
    bool pressOK()
    {
        return runEvent([this] { form->cmdOK_Click(); });
    }

    // The record set of the database connection's contact object: every
    // contact, and the lookup that LoadLookUpQuery makes current.
    void setContacts(std::vector<Contact> all, QStringList lookupIds = {});
    std::vector<Contact> contacts;
    QStringList lookupIds;
    int editUpdates = 0;       // Update calls on the contact object
    bool countUnknown = false; // RecordCount raises "member not found"
    // The threads the contact object was called on.
    QSet<QThread *> contactThreads;
    bool failFieldWrite = false; // the next Data(field, date) raises
    bool failNameRead = false;   // the next Data(26) raises

    // The contact view: the lookup the window shows, its current contact.
    void setView(QStringList lookup, QStringList all, const QString &current);
    QStringList viewLookup, viewPrevious, viewAll;
    int viewPos = 0;
    QStringList attachedTo;  // contact IDs, in attachment order
    QStringList attachPaths; // the paths handed over, in order

    // Runs before each call of the members that can be made to fail
    // ("contact.MoveNext", "history.Add", ...), on whichever thread calls.
    std::function<void(const QString &member)> beforeCall;
    // Makes the n-th call (from 1) of "contact.X" or "history.X" fail.
    void failOnCall(const QString &member, int n, std::int32_t number, std::u16string description);

    // History records stored by NoteHistory Update, in order.
    std::vector<HistoryRecord> records;

    // The host calls made, as logged lines.
    QStringList calls() const { return host.log->lines(); }
    // The last call of a recording that went through: the unload closes the
    // database connection before the program ends.
    static QString unloadLine() { return QStringLiteral("db.Close()"); }
    // The last message box shown.
    const ShownBox &lastBox() const { return fakes.messageBox.shown.back(); }
    // A failure report's prompt, as the user reads it.
    QString report(int number, const QString &description, const QString &procedure, int label) const;

    QString currentViewContact() const { return viewLookup.value(viewPos); }

private:
    struct Fault {
        QString member;
        int call;
        std::int32_t number;
        std::u16string description;
        int seen = 0;
    };
    void check(const QString &member);
    std::optional<Fault> fault_;
    std::vector<int> set_; // positions in `contacts` of the current record set
    int pos_ = 0;
    std::optional<HistoryRecord> pending_;
};

// A date argument as the call log shows it.
QString dateArg(const QDate &date);
// The six lines that add one history record with these values.
QStringList historyLines(const QStringList &values);

} // namespace testing
