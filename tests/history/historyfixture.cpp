/*
 * Sets up the main window as it stands after loading and answers the contact manager's calls from
 * plain members, so that a test can press OK and then compare state and call log. The constructor
 * fills the controls, fixes the clock and installs the history handlers; setContacts and setView
 * add those of the contact object and the view. The handlers capture this and read the members
 * when called, so a test can change data and flags up to the press. Members that failOnCall can
 * break go through check before they touch any state, so a failed call leaves everything as it
 * was.
 */
#include "historyfixture.h"

#include "automation/error.h"
#include "texts/failure.h"

#include <utility>

namespace testing {

using automation::Variant;
using automation::VarType;
using ui::Ctl;

HistoryFixture::HistoryFixture()
{
    // As the load leaves the window: the eight activity types, "Call" with its
    // first result, the record managers with the second one selected, the
    // current contact as the target, a moment half an hour before the clock's.
    controls.onActivitySelected = nullptr;
    // The list follows the order of these text numbers, not their size: 65 comes seventh and 29
    // last.
    for (std::int16_t k : {23, 24, 25, 26, 27, 28, 65, 29})
        controls.addItem(Ctl::lstActivities, module.text(k));
    // With the selection callback cleared above, this selection has no callback to run.
    controls.selectIndex(Ctl::lstActivities, 0);
    controls.addItem(Ctl::lstManager, QStringLiteral("Ann Admin"));
    controls.addItem(Ctl::lstManager, QStringLiteral("Bob Sales"));
    controls.selectIndex(Ctl::lstManager, 1);
    controls.setText(Ctl::txtRegarding, QStringLiteral("Quarterly review"));
    // The picked time below lies before this clock, so an untouched fixture passes the check
    // against the future; tests that want a refusal move the picked time to 10:30:01.
    fakes.clock.moment = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
    controls.date = QDate(2026, 12, 14);
    controls.time = QTime(10, 0, 0);

    // The ID is derived from the number passed in, so 1 gives "U-1".
    host.users->handles(u"UniqueID", [](std::vector<Variant> &args) {
        return Variant::text(u"U-" + automation::us(QString::number(args.at(0).asInt16())));
    });

    // History records: Add starts one, SetDataEx fills it, Update stores it.
    host.history->handles(u"Add", [this](std::vector<Variant> &) {
        check(QStringLiteral("history.Add"));
        // Five empty strings open the record; SetDataEx and Update raise while nothing is pending.
        pending_ = HistoryRecord(5);
        return Variant();
    });
    host.history->handles(u"SetDataEx", [this](std::vector<Variant> &args) {
        check(QStringLiteral("history.SetDataEx"));
        const auto &ids = args.at(0).int16Array();
        const auto &values = args.at(1).textArray();
        // Refuses values that come without a preceding Add, and arrays that do not both hold five
        // entries. The field numbers themselves are not compared here; they show up in the log
        // line that historyLines expects.
        if (!pending_ || ids.size() != 5 || values.size() != 5)
            automation::raise(automation::err::Unexpected);
        pending_ = values;
        return Variant();
    });
    host.history->handles(u"Update", [this](std::vector<Variant> &) {
        check(QStringLiteral("history.Update"));
        if (!pending_)
            automation::raise(automation::err::Unexpected);
        // The pending record is dropped once stored, so a second Update without a new Add raises
        // instead of storing a duplicate.
        records.push_back(*pending_);
        pending_.reset();
        return Variant();
    });

    // Starts with an empty record set: isEOF is true at once, and reading the current contact
    // raises until a test supplies contacts.
    setContacts({});
    setView({QStringLiteral("V1")}, {QStringLiteral("V1")}, QStringLiteral("V1"));
    // Has to come last, so that calls() begins with what the test itself causes and not with
    // anything logged during the setup.
    host.log->clear();
}

void HistoryFixture::chooseActivity(const QString &name, int result)
{
    controls.selectText(Ctl::lstActivities, name);
    // On failure QVERIFY2 returns from this helper alone; the calling test is marked as failed but
    // runs on.
    QVERIFY2(controls.listIndex(Ctl::lstActivities) >= 0, qPrintable(name));
    if (result >= 0)
        controls.choose(ui::optResult(result));
}

void HistoryFixture::setContacts(std::vector<Contact> all, QStringList lookup)
{
    contacts = std::move(all);
    lookupIds = std::move(lookup);
    // The record set holds positions in contacts, at first one for each contact; LoadLookUpQuery
    // narrows it later.
    set_.clear();
    for (int i = 0; i < int(contacts.size()); ++i)
        set_.push_back(i);
    pos_ = 0;

    // Looks up in two steps: with set_ {0, 2} and pos_ 1 it yields contacts[2]. It returns a
    // reference, so a field written through it stays in the fixture's contacts.
    auto current = [this]() -> Contact & {
        if (pos_ < 0 || pos_ >= int(set_.size()))
            automation::raise(automation::err::Unexpected, u"No current record");
        return contacts[std::size_t(set_[std::size_t(pos_)])];
    };
    auto &c = *host.contact;
    c.handles(u"LoadLookUpQuery", [this](std::vector<Variant> &) {
        // The new set keeps the order of contacts, not that of lookupIds, and an ID without a
        // contact is left out.
        set_.clear();
        for (int i = 0; i < int(contacts.size()); ++i)
            if (lookupIds.contains(contacts[std::size_t(i)].id))
                set_.push_back(i);
        pos_ = 0;
        return Variant();
    });
    c.handles(u"RecordCount", [this](std::vector<Variant> &) {
        // The same flag also governs the view's RecordCount, so one switch hides the count for
        // both kinds of walk.
        if (countUnknown)
            automation::raise(automation::err::MemberNotFound);
        return Variant::int32(std::int32_t(set_.size()));
    });
    c.handles(u"MoveFirst", [this](std::vector<Variant> &) {
        // The calling thread is noted here and in no other handler, so contactThreads tells where
        // walks were started.
        contactThreads.insert(QThread::currentThread());
        pos_ = 0;
        return Variant();
    });
    c.handles(u"MoveNext", [this](std::vector<Variant> &) {
        check(QStringLiteral("contact.MoveNext"));
        ++pos_;
        return Variant();
    });
    c.handles(u"isEOF", [this](std::vector<Variant> &) {
        check(QStringLiteral("contact.isEOF"));
        // The end lies one past the last contact, as MoveNext may step beyond it. The view
        // differs: its EOL is already true on the last contact.
        return Variant::boolean(pos_ >= int(set_.size()));
    });
    c.handles(u"Islocked", [current](std::vector<Variant> &) { return Variant::boolean(current().locked); });
    c.handles(u"LockLevel", [current](std::vector<Variant> &) {
        return Variant::int16(std::int16_t(current().lockLevel));
    });
    c.handles(u"Edit", [](std::vector<Variant> &) { return Variant(); });
    c.handles(u"Update", [this](std::vector<Variant> &) {
        ++editUpdates;
        return Variant();
    });
    c.handles(u"Data", [this, current](std::vector<Variant> &args) {
        Contact &contact = current();
        const Variant &key = args.at(0);
        // An Int16 key reads the ID (1) or the name (26). A key of another type addresses the one
        // stored value, whatever field it names: two arguments write it, one reads it.
        if (key.type() == VarType::Int16) {
            if (key.asInt16() == 1)
                return Variant::text(automation::us(contact.id));
            if (key.asInt16() == 26) {
                // The exchange clears the flag while testing it, so a single read fails and the
                // next one succeeds.
                if (std::exchange(failNameRead, false))
                    automation::raise(automation::err::Exception, u"Name not readable");
                return Variant::text(automation::us(contact.name));
            }
            automation::raise(automation::err::Unexpected);
        }
        if (args.size() == 2) { // setting the field
            if (std::exchange(failFieldWrite, false))
                automation::raise(automation::err::Exception, u"Field not writable");
            contact.stored = args.at(1);
            return Variant();
        }
        return contact.stored;
    });
}

void HistoryFixture::setView(QStringList lookup, QStringList all, const QString &current)
{
    viewLookup = std::move(lookup);
    viewAll = std::move(all);
    viewPrevious.clear();
    // A contact outside the lookup gives -1, for which currentViewContact returns an empty string.
    viewPos = int(viewLookup.indexOf(current));

    auto &v = *host.cv;
    v.handles(u"GetCurrentID",
              [this](std::vector<Variant> &) { return Variant::text(automation::us(currentViewContact())); });
    v.handles(u"RecordCount", [this](std::vector<Variant> &) {
        if (countUnknown)
            automation::raise(automation::err::MemberNotFound);
        return Variant::int32(std::int32_t(viewLookup.size()));
    });
    v.handles(u"MoveFirst", [this](std::vector<Variant> &) {
        check(QStringLiteral("cv.MoveFirst"));
        viewPos = 0;
        return Variant();
    });
    // The view stays on the last contact of its lookup, where EOL reads True.
    v.handles(u"MoveNext", [this](std::vector<Variant> &) {
        check(QStringLiteral("cv.MoveNext"));
        if (viewPos < viewLookup.size() - 1)
            ++viewPos;
        return Variant();
    });
    v.handles(u"EOL", [this](std::vector<Variant> &) {
        check(QStringLiteral("cv.EOL"));
        // With a single contact this is true straight after MoveFirst, as 0 equals 1 - 1.
        return Variant::boolean(viewPos == viewLookup.size() - 1);
    });
    v.handles(u"AttachFile", [this](std::vector<Variant> &args) {
        check(QStringLiteral("cv.AttachFile"));
        attachPaths << automation::qs(args.at(0).asText());
        attachedTo << currentViewContact();
        return Variant();
    });
    v.handles(u"GoTo", [this](std::vector<Variant> &args) {
        check(QStringLiteral("cv.GoTo"));
        // Searches the lookup now shown, so a contact of the earlier lookup should be sought after
        // LookupPrevious.
        viewPos = int(viewLookup.indexOf(automation::qs(args.at(0).asText())));
        return Variant();
    });
    v.handles(u"LookupAll", [this](std::vector<Variant> &) {
        check(QStringLiteral("cv.LookupAll"));
        // The position is kept while the list changes: position 1 of V2, V4 is V4, but in V1 to V4
        // it is V2.
        viewPrevious = viewLookup;
        viewLookup = viewAll;
        return Variant();
    });
    v.handles(u"LookupPrevious", [this](std::vector<Variant> &) {
        check(QStringLiteral("cv.LookupPrevious"));
        viewLookup = viewPrevious;
        return Variant();
    });
}

void HistoryFixture::failOnCall(const QString &member, int n, std::int32_t number, std::u16string description)
{
    // Replaces an earlier fault and starts counting afresh, so one fault is armed at a time.
    fault_ = Fault{member, n, number, std::move(description)};
}

void HistoryFixture::check(const QString &member)
{
    if (beforeCall)
        beforeCall(member);
    // The count rises for matching members alone, and the equality lets exactly one call fail:
    // with n = 2 the first call passes, the second throws and the third passes again.
    if (fault_ && fault_->member == member && ++fault_->seen == fault_->call)
        throw automation::AutomationError(fault_->number, fault_->description);
}

QString HistoryFixture::report(int number, const QString &description, const QString &procedure,
                               int label) const
{
    // Builds the text with the program's own formatter, so a test states the error, procedure and
    // label and not the wording.
    return texts::failurePrompt(automation::AutomationError(number, automation::us(description)),
                                QStringLiteral("frmMain"), procedure, label, module.text(0));
}

QString dateArg(const QDate &date)
{
    return QStringLiteral("Date ") +
           QString::fromStdString(std::to_string(automation::toAutomationDate(date).value));
}

QStringList historyLines(const QStringList &values)
{
    QString array;
    // Values a and b become "a","b"; nothing is escaped, so a quote inside a value appears as it
    // is.
    for (const QString &v : values)
        array += (array.isEmpty() ? QStringLiteral("\"") : QStringLiteral(",\"")) + v + QStringLiteral("\"");
    return {QStringLiteral("db.NoteHistory()"),
            QStringLiteral("history.Add()"),
            QStringLiteral("db.NoteHistory()"),
            QStringLiteral("history.SetDataEx(Int16ArrayRef [25,26,27,29,6], TextArrayRef [") + array +
                QStringLiteral("])"),
            QStringLiteral("db.NoteHistory()"),
            QStringLiteral("history.Update()")};
}

} // namespace testing
