/*
 * Serves the automation objects that scripts drive, and the Host state behind them. A call enters
 * HostObject::invoke, which applies any planned failure, lowers the member's name and passes it to
 * the object's call; that checks the arguments and works on the Host or a Store. View objects move
 * the Host's own lookup, while a ContactObject keeps a separate record set and pending edits. Both
 * consult the Host's lock table before changing a contact. Contact edits and history records are
 * begun, filled and then written by Update, in that order.
 */
#include "model.h"

#include "automation/qt/convert.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <set>

namespace cmhost {

using namespace automation;

namespace {

// The first line of a saved lookup, written by writeLookupFile and demanded by readLookupFile.
// Changing it makes lookups saved earlier unreadable.
const char lookupMagic[] = "cmhost lookup 1";

// ---------------------------------------------------------------- arguments

void expect(const std::vector<Variant> &args, std::size_t n)
{
    // The count must match exactly, so the code after a call to expect can index args without
    // checking again.
    if (args.size() != n)
        raise(err::BadParamCount);
}

// Takes a 16-bit integer by value or by reference, or a 32-bit one by value. Digits in a text are
// refused here; fieldArg is the one that accepts them.
int intArg(const Variant &v)
{
    switch (v.type()) {
    case VarType::Int16:
    case VarType::Int16Ref:
        return v.asInt16();
    case VarType::Int32:
        return v.asInt32();
    default:
        raise(err::DispTypeMismatch);
    }
}

QString textArg(const Variant &v)
{
    if (v.type() != VarType::Text && v.type() != VarType::TextRef)
        raise(err::DispTypeMismatch);
    return qs(v.asText());
}

// A field ID: a number, or a text of digits.
int fieldArg(const Variant &v)
{
    if (v.type() == VarType::Text || v.type() == VarType::TextRef) {
        bool ok = false;
        // Spaces around the digits are allowed: " 27 " gives 27, while "27a" and an empty text are
        // refused and quoted in the error.
        const int id = textArg(v).trimmed().toInt(&ok);
        if (!ok)
            raise(hosterr::UnknownField, u"Unknown field ID \"" + v.asText() + u"\".");
        return id;
    }
    return intArg(v);
}

[[noreturn]] void unknownField(int id)
{
    raise(hosterr::UnknownField, us(QStringLiteral("Unknown field ID %1.").arg(id)));
}

// The stored text for a value put into a field.
QString valueForField(int id, const Variant &value)
{
    if (!field::isContactField(id))
        unknownField(id);
    // The ID is how lookups, locks and history records refer to a contact, so it is refused before
    // any type check.
    if (id == field::UniqueId)
        raise(hosterr::BadValue, u"The unique ID of a contact cannot be changed.");
    // A date field takes a Date, or an empty text, which clears it. A date written as text is a
    // type mismatch, so no locale is involved in storing it.
    if (field::isDateField(id)) {
        if (value.type() == VarType::Date)
            return dateToStored(value.asDate());
        if ((value.type() == VarType::Text || value.type() == VarType::TextRef) && value.asText().empty())
            return {};
        raise(err::DispTypeMismatch);
    }
    return textArg(value);
}

// Lowers ASCII letters only, so matching does not depend on the locale: 'G' is 71 and becomes 103,
// 'g'. A name with any other character gives an empty string, which matches no member, and the
// caller reports the spelling it was given.
std::string lowerName(std::u16string_view member)
{
    std::string name;
    name.reserve(member.size());
    for (char16_t c : member) {
        if (c >= 128)
            return {};
        name += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return name;
}

[[noreturn]] void unknownMember(std::u16string_view member)
{
    raise(err::UnknownName, u"Unknown member \"" + std::u16string(member) + u"\".");
}

// Field 27 as the program writes it: the locale's short date with a four-digit
// year, a space, the locale's time. The format is worked out once per locale
// (a record walk reads thousands); anything else goes the general way. What
// is read is the moment as stored (ISO 8601), or nothing when it cannot be
// read.
std::optional<QString> readMoment(const QString &text)
{
    static QString localeName;
    static QString format;
    // A recording writes the same date and time on every record: the last
    // text read is remembered with what it gave.
    static QString lastText;
    static std::optional<QString> lastMoment;
    // Built anew on each call, so a change of the default locale is noticed below.
    const QLocale locale;
    if (locale.name() != localeName || format.isEmpty()) {
        localeName = locale.name();
        format = shortDateFormat(locale) + QLatin1Char(' ') + timeFormat(locale);
        // The remembered result goes with the old locale, because the same text can mean another
        // day in the new one: 03/04/2024 is 4 March in one country and 3 April in another.
        lastText.clear();
        lastMoment.reset();
    }
    // lastMoment also tells whether anything is remembered, so an empty text is not taken for a
    // match on the first call.
    if (lastMoment && text == lastText)
        return lastMoment;
    QDateTime moment = locale.toDateTime(text.trimmed(), format);
    // The general parser runs only when the exact format fails. A text that neither can read
    // returns before the assignments below, so the last good result stays remembered.
    if (!moment.isValid()) {
        const auto general = parseDateTimeText(text, locale);
        if (!general)
            return std::nullopt;
        moment = *general;
    }
    lastText = text;
    lastMoment = moment.toString(Qt::ISODate);
    return lastMoment;
}

// ---------------------------------------------------------------- base

class HostObject : public Dispatch {
public:
    explicit HostObject(std::shared_ptr<Host> host) : host_(std::move(host)) {}

    // The way in for each member call. The planned failure comes first, before the name is looked
    // up or an argument checked, so a failing call has changed nothing. A StoreError becomes an
    // automation error here, because callers handle only those; errors from raise pass through as
    // they are. The original spelling travels along for messages.
    Variant invoke(std::u16string_view member, CallKind kind, std::vector<Variant> &args) final
    {
        host_->checkFailure(member);
        const std::string name = lowerName(member);
        try {
            return call(name, kind, args, member);
        } catch (const StoreError &e) {
            raise(hosterr::DatabaseError, us(QString::fromUtf8(e.what())));
        }
    }

protected:
    virtual Variant call(const std::string &name, CallKind kind, std::vector<Variant> &args,
                         std::u16string_view member) = 0;
    std::shared_ptr<Host> host_;
};

Variant text(const QString &t)
{
    return Variant::text(us(t));
}

// ---------------------------------------------------------------- views

class ViewObject : public HostObject {
public:
    // An active view reports the Host's view type; a created one reports type 1. Neither has a
    // position of its own: both read and move the Host's lookup, so a move through one shows in
    // the other.
    ViewObject(std::shared_ptr<Host> host, bool active) : HostObject(std::move(host)), active_(active) {}

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        // Answered before the check below, so a script can ask for the type while the active view
        // is not a contact view.
        if (n == "type") {
            expect(a, 0);
            return Variant::int16(active_ ? host_->viewType() : std::int16_t(1));
        }
        if (active_ && host_->viewType() != 1)
            raise(hosterr::BadViewType, u"The active view is not a contact view.");
        Host &h = *host_;
        if (n == "getcurrentid") {
            expect(a, 0);
            return text(current());
        }
        if (n == "getfield") {
            expect(a, 1);
            const int id = fieldArg(a[0]);
            if (!field::isContactField(id))
                unknownField(id);
            // The lookup is a list of IDs taken earlier, so it may name a contact that the store
            // no longer has; that shows as a missing value here.
            const auto value = h.requireStore().field(current(), id);
            if (!value)
                raise(hosterr::ContactNotFound);
            return field::isDateField(id) ? storedToVariant(*value) : text(*value);
        }
        if (n == "setfield") {
            expect(a, 2);
            const int id = fieldArg(a[0]);
            const QString value = valueForField(id, a[1]);
            const QString contact = current();
            // A null holder matches no entry in the lock table, so a lock held by a ContactObject
            // stops this write just as one held by the other user does. The view takes no lock
            // itself, as it writes at once.
            if (h.lockedByOther(contact, nullptr))
                raise(hosterr::ContactLocked, u"The contact is locked by another user.");
            h.requireStore().setFields(contact, {{id, value}});
            return {};
        }
        if (n == "attachfile") {
            expect(a, 1);
            attach(textArg(a[0]));
            return {};
        }
        if (n == "movefirst" || n == "movenext" || n == "moveprevious" || n == "movelast") {
            expect(a, 0);
            // Called for its error alone: without a database the moves would quietly do nothing on
            // an empty lookup.
            h.requireStore();
            if (n == "movefirst")
                h.moveFirst();
            else if (n == "movenext")
                h.moveNext();
            else if (n == "moveprevious")
                h.movePrevious();
            else
                h.moveLast();
            return {};
        }
        if (n == "eol") {
            expect(a, 0);
            h.requireStore();
            // True while the last record is current, not after it, since the Host's moves stop
            // there. A loop must handle the record before it tests this. ContactObject's IsEOF
            // differs: it turns true one step past the last record.
            return Variant::boolean(h.onLast());
        }
        if (n == "goto") {
            expect(a, 1);
            h.requireStore();
            h.setCurrent(textArg(a[0]));
            return {};
        }
        if (n == "lookupall") {
            expect(a, 0);
            h.requireStore();
            h.lookupAll();
            return {};
        }
        if (n == "lookupprevious") {
            expect(a, 0);
            h.requireStore();
            h.lookupPrevious();
            return {};
        }
        if (n == "recordcount") {
            expect(a, 0);
            h.requireStore();
            return Variant::int32(std::int32_t(h.lookup().ids.size()));
        }
        unknownMember(member);
    }

private:
    QString current() const
    {
        host_->requireStore();
        auto id = host_->currentContact();
        if (!id)
            raise(hosterr::NoCurrentContact, u"No contact is current (the lookup is empty).");
        return *id;
    }

    // Opening the file proves that it can be read; its content is not used here. The row gets the
    // absolute path, so a relative one does not depend on the working folder later.
    void attach(const QString &path)
    {
        const QString contact = current();
        const QFileInfo info(path);
        QFile file(path);
        if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
            raise(err::FileNotFound, us(QStringLiteral("Cannot attach \"%1\": no readable file.").arg(path)));
        AttachmentRow row;
        row.contactId = contact;
        row.path = info.absoluteFilePath();
        row.name = info.fileName();
        row.size = info.size();
        host_->requireStore().addAttachment(row);
    }

    bool active_;
};

class ViewsObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        if (n == "getactive") {
            expect(a, 0);
            return Variant::object(std::make_shared<ViewObject>(host_, true));
        }
        if (n == "create") {
            expect(a, 2);
            const int type = intArg(a[0]);
            textArg(a[1]); // the view's name: any text
            if (type != 1)
                raise(hosterr::BadViewType,
                      us(QStringLiteral("Views of type %1 cannot be created; only contact "
                                        "views (type 1).")
                             .arg(type)));
            return Variant::object(std::make_shared<ViewObject>(host_, false));
        }
        unknownMember(member);
    }
};

// ---------------------------------------------------------------- application

class AppObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        Host &h = *host_;
        if (n == "openfile") {
            expect(a, 1);
            const QString path = textArg(a[0]);
            // The empty text keeps the open database (there is no dialog to ask).
            if (!path.isEmpty() &&
                (!h.isOpen() || QFileInfo(path).canonicalFilePath() != h.store()->path())) {
                // Reached only for another database, because reopening the same one would reset
                // the lookup and drop the locks. A missing file has an empty canonical path, so it
                // also comes here and fails in openDatabase. The StoreError is caught before
                // invoke sees it, so that the script gets "file not found" and not a database
                // error.
                try {
                    h.openDatabase(path);
                } catch (const StoreError &e) {
                    raise(err::FileNotFound, us(QString::fromUtf8(e.what())));
                }
            }
            return {};
        }
        if (n == "views") {
            expect(a, 0);
            return Variant::object(std::make_shared<ViewsObject>(host_));
        }
        if (n == "isdbopen") {
            expect(a, 0);
            return Variant::boolean(h.isOpen());
        }
        if (n == "savecurrentlookup") {
            expect(a, 1);
            const QString path = textArg(a[0]);
            writeLookupFile(path, h.requireStore().path(), h.lookup().ids);
            return {};
        }
        if (n == "command") {
            expect(a, 1);
            const int command = intArg(a[0]);
            if (command != closeCommand)
                raise(hosterr::BadCommand, us(QStringLiteral("Unknown command %1.").arg(command)));
            // Only passes the request to the Host's onClose callback; the database is not closed
            // here.
            h.requestClose(CloseReason::Command);
            return {};
        }
        if (n == "getapppath") {
            expect(a, 0);
            return text(h.appFolder());
        }
        unknownMember(member);
    }
};

// ---------------------------------------------------------------- database connection

// What the objects of one database object share.
struct Connection {
    // Shared ownership keeps this store alive for the connection even after the Host has opened
    // another database.
    std::shared_ptr<Store> store;
    // Set by DatabaseObject's Close and seen through the shared pointer by the objects made from
    // it, so they stop working together.
    bool closed = false;
    Store &require() const
    {
        // Tested first, because a closed connection still holds its store and would otherwise
        // pass.
        if (closed)
            raise(hosterr::Closed, u"The database connection is closed.");
        if (!store)
            raise(hosterr::NotOpened, u"No database is open on this object (call OpenEx first).");
        return *store;
    }
};

class FieldsObject : public HostObject {
public:
    FieldsObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
        : HostObject(std::move(host)), c_(c)
    {
    }

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind != CallKind::PropertyPut && n == "count") {
            expect(a, 0);
            c_->require();
            return Variant::int16(9);
        }
        unknownMember(member);
    }
    std::shared_ptr<Connection> c_;
};

// A record set over the contacts, with one edit at a time. Edit locks the current contact, puts to
// Data collect in pending_, and Update writes them together. Moving to another record, loading a
// lookup or closing the database drops what was not updated and frees the lock.
class ContactObject : public HostObject {
public:
    ContactObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
        : HostObject(std::move(host)), c_(std::move(c))
    {
        // A snapshot of the IDs: contacts added to the store later do not appear in this set.
        set_.ids = c_->require().contactIds();
    }
    // The lock table holds this object's address, so the entry must go before the address can be
    // reused by another object.
    ~ContactObject() override { cancelEdit(); }

    // Does no harm when nothing is being edited, so the moves call it without asking. The lock
    // level is reset even then, because a refused Edit leaves it at 2 with no lock held.
    void cancelEdit()
    {
        if (editing_)
            host_->unlock(editId_, this);
        editing_ = false;
        lockLevel_ = 0;
        pending_.clear();
    }

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        Store &store = c_->require();
        if (n == "data") {
            if (kind == CallKind::PropertyPut) {
                expect(a, 2);
                const int id = fieldArg(a[0]);
                const QString value = valueForField(id, a[1]);
                // The value has already been checked, so a bad field or type is reported first.
                // After an Edit that met another user's lock, editing_ is false and the put ends
                // here.
                if (!editing_ || editId_ != current())
                    raise(hosterr::NotEditing, u"The contact is not being edited (call Edit first).");
                pending_.emplace_back(id, value);
                return {};
            }
            expect(a, 1);
            const int id = fieldArg(a[0]);
            if (!field::isContactField(id))
                unknownField(id);
            const QString contact = current();
            // An unsaved value hides the stored one, but only for this object. The search runs
            // backwards so that the latest put wins: after putting "A" and then "B" into one
            // field, "B" is read.
            if (editing_ && editId_ == contact)
                for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
                    if (it->first == id)
                        return field::isDateField(id) ? storedToVariant(it->second) : text(it->second);
            if (id == field::UniqueId)
                return text(contact);
            const auto value = store.field(contact, id);
            if (!value)
                raise(hosterr::ContactNotFound, u"The contact no longer exists.");
            return field::isDateField(id) ? storedToVariant(*value) : text(*value);
        }
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        if (n == "goto") {
            expect(a, 1);
            const QString id = textArg(a[0]);
            // Searched before the edit is cancelled, so an unknown ID leaves both the position and
            // the edit as they were.
            auto it = std::find(set_.ids.begin(), set_.ids.end(), id);
            if (it == set_.ids.end())
                raise(hosterr::ContactNotFound,
                      us(QStringLiteral("No contact with ID \"%1\" in the record set.").arg(id)));
            cancelEdit();
            set_.pos = std::size_t(it - set_.ids.begin());
            return {};
        }
        if (n == "movefirst") {
            expect(a, 0);
            cancelEdit();
            set_.pos = 0;
            return {};
        }
        if (n == "movenext") {
            expect(a, 0);
            cancelEdit();
            // May step one past the last record, which is what IsEOF reports: with three records
            // the position goes 0, 1, 2, 3 and stays at 3. There, current raises an error.
            if (set_.pos < set_.ids.size())
                ++set_.pos;
            return {};
        }
        if (n == "iseof") {
            expect(a, 0);
            return Variant::boolean(set_.pos >= set_.ids.size());
        }
        if (n == "isbof") {
            expect(a, 0);
            // No move leads before the first record, so only an empty set counts as being at its
            // beginning.
            return Variant::boolean(set_.ids.empty());
        }
        if (n == "recordcount") {
            expect(a, 0);
            return Variant::int32(std::int32_t(set_.ids.size()));
        }
        if (n == "loadlookupquery") {
            expect(a, 1);
            // Read before anything changes, so a missing or malformed file leaves the record set
            // and the edit alone.
            const std::vector<QString> wanted = readLookupFile(textArg(a[0]));
            cancelEdit();
            std::vector<QString> ids;
            // The saved IDs serve as a filter over the store's list. The set therefore follows the
            // store's order, IDs no longer in the store drop out, and a repeated ID counts once.
            const std::set<QString> keep(wanted.begin(), wanted.end());
            for (const auto &id : store.contactIds())
                if (keep.count(id))
                    ids.push_back(id);
            set_.ids = std::move(ids);
            set_.pos = 0;
            return {};
        }
        if (n == "islocked") {
            expect(a, 0);
            // Passing this object as the asker keeps its own edit from counting as a lock.
            return Variant::boolean(host_->lockedByOther(current(), this));
        }
        if (n == "edit") {
            expect(a, 0);
            const QString contact = current();
            // A second Edit of the same contact keeps the pending values; going on to cancelEdit
            // would lose them.
            if (editing_ && editId_ == contact)
                return {};
            cancelEdit();
            // A refused lock raises no error. The script learns of it from LockLevel: 0 for no
            // edit, 1 for an edit with the lock held, 2 for read only.
            if (host_->lock(contact, this)) {
                editing_ = true;
                editId_ = contact;
                lockLevel_ = 1;
            } else {
                lockLevel_ = 2; // read only: another user holds the contact
            }
            return {};
        }
        if (n == "locklevel") {
            expect(a, 0);
            return Variant::int16(lockLevel_);
        }
        if (n == "update") {
            expect(a, 0);
            if (!editing_)
                raise(hosterr::NotEditing, u"The contact is not being edited (call Edit first).");
            // Written to editId_, the contact that was locked. If the store throws, cancelEdit is
            // not reached: the pending values and the lock remain, and Update can be called again.
            store.setFields(editId_, pending_);
            cancelEdit();
            return {};
        }
        if (n == "fields") {
            expect(a, 0);
            return Variant::object(std::make_shared<FieldsObject>(host_, c_));
        }
        unknownMember(member);
    }

private:
    QString current() const
    {
        if (set_.pos >= set_.ids.size())
            raise(hosterr::NoCurrentContact, u"No current contact (the record set is at its end).");
        return set_.ids[set_.pos];
    }

    std::shared_ptr<Connection> c_;
    Lookup set_;
    bool editing_ = false;
    QString editId_;
    std::int16_t lockLevel_ = 0;
    std::vector<std::pair<int, QString>> pending_;
};

class UsersObject : public HostObject {
public:
    UsersObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
        : HostObject(std::move(host)), c_(c)
    {
    }

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        Store &store = c_->require();
        // Read on the first call and then kept, so that Count and the positions given to Name and
        // UniqueID refer to the same list.
        if (users_.empty())
            users_ = store.users();
        if (n == "count") {
            expect(a, 0);
            return Variant::int16(std::int16_t(users_.size()));
        }
        if (n == "uniqueid" || n == "name") {
            expect(a, 1);
            const int pos = intArg(a[0]);
            // Positions start at 1, so 1 is users_[0]. The test for less than 1 comes first, as a
            // negative number cast to size_t would become a huge one.
            if (pos < 1 || std::size_t(pos) > users_.size())
                raise(hosterr::OutOfRange, us(QStringLiteral("There is no user at position %1 (1 to %2).")
                                                  .arg(pos)
                                                  .arg(users_.size())));
            const auto &u = users_[std::size_t(pos - 1)];
            return text(n == "name" ? u.name : u.id);
        }
        if (n == "currentuserid") {
            expect(a, 0);
            return text(host_->userId());
        }
        unknownMember(member);
    }

private:
    std::shared_ptr<Connection> c_;
    std::vector<UserRow> users_;
};

class HistoryObject : public HostObject {
public:
    HistoryObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
        : HostObject(std::move(host)), c_(c)
    {
    }

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        Store &store = c_->require();
        if (n == "add") {
            expect(a, 0);
            // Starts an empty record. One that was being filled and had not been updated is
            // dropped.
            pending_ = std::map<int, QString>{};
            return {};
        }
        if (n == "setdataex") {
            expect(a, 2);
            // Both arrays must come by reference: field numbers as 16-bit integers and values as
            // texts, paired by position.
            if (a[0].type() != VarType::Int16ArrayRef || a[1].type() != VarType::TextArrayRef)
                raise(err::DispTypeMismatch);
            if (!pending_)
                raise(hosterr::NoPendingRecord, u"No history record is being added (call Add first).");
            const auto &ids = a[0].int16Array();
            const auto &values = a[1].textArray();
            if (ids.size() != values.size())
                raise(hosterr::BadValue, u"The field and value arrays differ in length.");
            // Filled as a copy and moved back after the loop, so the call takes effect as a whole:
            // with fields 25 and 99, the error at 99 leaves even 25 unset. Later calls add to
            // earlier ones, and a field given again is replaced.
            std::map<int, QString> next = *pending_;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                switch (ids[i]) {
                case 6:
                case 25:
                case 26:
                case 27:
                case 29:
                    next[ids[i]] = qs(values[i]);
                    break;
                default:
                    unknownField(ids[i]);
                }
            }
            pending_ = std::move(next);
            return {};
        }
        if (n == "update") {
            expect(a, 0);
            if (!pending_)
                raise(hosterr::NoPendingRecord, u"No history record is being added (call Add first).");
            auto &p = *pending_;
            HistoryRow row;
            // A field that was not set is created here as an empty text, so the type, the
            // regarding text and the manager may be left out. The date and the contact are checked
            // below.
            row.type = p[25];
            row.regarding = p[26];
            row.dateText = p[27];
            row.contactId = p[29];
            row.manager = p[6];
            // Both checks come before the store is touched. A failure leaves the record pending,
            // so a script can correct one field with SetDataEx and call Update again.
            const auto moment = readMoment(row.dateText);
            if (!moment)
                raise(
                    hosterr::BadDateText,
                    us(QStringLiteral("Cannot read the date and time \"%1\" (field 27).").arg(row.dateText)));
            row.when = *moment;
            if (!store.hasContact(row.contactId))
                raise(hosterr::ContactNotFound,
                      us(QStringLiteral("No contact with ID \"%1\" (field 29).").arg(row.contactId)));
            store.addHistory(row);
            pending_.reset();
            return {};
        }
        unknownMember(member);
    }

private:
    std::shared_ptr<Connection> c_;
    // Empty when no record is being added, which differs from an empty map: that is a record begun
    // by Add with no field set yet.
    std::optional<std::map<int, QString>> pending_;
};

class DatabaseObject : public HostObject {
public:
    using HostObject::HostObject;
    ~DatabaseObject() override
    {
        // A script may still hold the contact object, so its destructor cannot be relied on to
        // free the lock when the database object goes.
        if (contact_)
            contact_->cancelEdit();
    }

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        if (n == "openex") {
            expect(a, 1);
            const QString path = textArg(a[0]);
            // An open connection is kept, so that objects already handed out stay valid and an
            // edit in progress is not lost.
            if (c_->store && !c_->closed)
                return {};
            Store &open = host_->requireStore();
            // A connection can only join the database that the Host has open. An empty path means
            // that one, whichever it is.
            if (!path.isEmpty() && QFileInfo(path).canonicalFilePath() != open.path())
                raise(err::FileNotFound, us(QStringLiteral("\"%1\" is not the database open in the contact "
                                                           "manager.")
                                                .arg(path)));
            // A new Connection, not a cleared flag: objects a script kept from before Close share
            // the old one and stay closed. The cached objects are reset because they point to it
            // too; the next call makes new ones.
            c_ = std::make_shared<Connection>();
            c_->store = host_->store();
            contact_.reset();
            history_.reset();
            users_.reset();
            return {};
        }
        if (n == "close") {
            expect(a, 0);
            // The lock must be freed now, since after closing, the contact object refuses each
            // call, Update included.
            if (contact_)
                contact_->cancelEdit();
            c_->closed = true;
            return {};
        }
        Store &store = c_->require();
        if (n == "contact") {
            expect(a, 0);
            if (!contact_)
                contact_ = std::make_shared<ContactObject>(host_, c_);
            return Variant::object(contact_);
        }
        if (n == "users") {
            // One object per connection, as Contact and NoteHistory: the
            // users are read once, not on every call of a loop over them.
            expect(a, 0);
            if (!users_)
                users_ = std::make_shared<UsersObject>(host_, c_);
            return Variant::object(users_);
        }
        if (n == "notehistory") {
            expect(a, 0);
            if (!history_)
                history_ = std::make_shared<HistoryObject>(host_, c_);
            return Variant::object(history_);
        }
        if (n == "getdatabasepath") {
            expect(a, 0);
            return text(store.path());
        }
        unknownMember(member);
    }

private:
    // Starts as an empty Connection, so the pointer can be used before OpenEx and require can
    // report that nothing is open.
    std::shared_ptr<Connection> c_ = std::make_shared<Connection>();
    std::shared_ptr<ContactObject> contact_;
    std::shared_ptr<HistoryObject> history_;
    std::shared_ptr<UsersObject> users_;
};

// ---------------------------------------------------------------- add-on commands

class AuxCmdsObject : public HostObject {
public:
    using HostObject::HostObject;

protected:
    Variant call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                 std::u16string_view member) override
    {
        if (kind == CallKind::PropertyPut)
            unknownMember(member);
        Store &store = host_->requireStore();
        if (n == "auxcommandexistsintoolbar" || n == "auxcommandexistsintoolsmenu") {
            expect(a, 2);
            const int which = intArg(a[0]);
            const QString name = textArg(a[1]);
            const Place place = n == "auxcommandexistsintoolbar" ? Place::Toolbar : Place::Menu;
            return Variant::int16(store.placed(name, place, which) ? 1 : 0);
        }
        if (n == "auxcommandexists") {
            expect(a, 1);
            return Variant::int16(store.auxExists(textArg(a[0])) ? 1 : 0);
        }
        if (n == "addauxcommand") {
            expect(a, 8);
            AuxCommand c;
            // The order must be that of the script's first seven arguments, which the loop below
            // stores by position; the eighth holds the flags.
            QString *texts[] = {&c.name,    &c.command, &c.folder,   &c.caption,
                                &c.tooltip, &c.icon,    &c.largeIcon};
            for (int i = 0; i < 7; ++i)
                *texts[i] = textArg(a[std::size_t(i)]);
            c.flags = intArg(a[7]);
            // A name or program of spaces alone counts as missing. This is reported as a result of
            // 1, not raised, so the script must look at the return value; a wrong argument type is
            // still raised.
            if (c.name.trimmed().isEmpty() || c.command.trimmed().isEmpty())
                return Variant::int32(1); // a command needs a name and a program
            store.putAux(c);
            return Variant::int32(0);
        }
        if (n == "addauxcommandtotoolbar" || n == "removeauxcommandfromtoolbar" ||
            n == "addauxcommandtotoolsmenu" || n == "removeauxcommandfromtoolsmenu") {
            expect(a, 2);
            const int which = intArg(a[0]);
            const QString name = textArg(a[1]);
            if (which != 1 && which != 2)
                return Variant::int32(2); // no such toolbar or menu
            // True when the name begins with "add": rfind from position 0 can match only at the
            // start.
            const bool add = n.rfind("add", 0) == 0;
            // Only adding needs a registered command; a removal goes to the store either way.
            if (add && !store.auxExists(name))
                return Variant::int32(1); // not registered
            // "toolbar" does not occur in "toolsmenu", so this tells the two kinds of place apart.
            const Place place = n.find("toolbar") != std::string::npos ? Place::Toolbar : Place::Menu;
            store.setPlaced(name, place, which, add);
            return Variant::int32(0);
        }
        if (n == "deleteauxcommand") {
            expect(a, 1);
            return Variant::int32(store.deleteAux(textArg(a[0])) ? 0 : 1);
        }
        unknownMember(member);
    }
};

} // namespace

// ---------------------------------------------------------------- Host

bool Lookup::contains(const QString &id) const
{
    // A linear search, so its time grows with the size of the lookup.
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Host::Host(QString appFolder) : appFolder_(std::move(appFolder))
{
    // "/opt/app//" becomes "/opt/app". The size test keeps the root folder "/" from becoming
    // empty.
    while (appFolder_.size() > 1 && appFolder_.endsWith(QLatin1Char('/')))
        appFolder_.chop(1);
}

Host::~Host() = default;

void Host::openDatabase(const QString &path, const QString &userId)
{
    // Held in a local until the user has been found, so a file that cannot be opened, has no users
    // or lacks the wanted user leaves the current database in place.
    auto store = std::shared_ptr<Store>(Store::open(path));
    const auto users = store->users();
    if (users.empty())
        throw StoreError("the database has no users");
    // The first user stands unless the caller names one.
    QString user = users.front().id;
    if (!userId.isEmpty()) {
        auto it = std::find_if(users.begin(), users.end(), [&](const UserRow &u) { return u.id == userId; });
        if (it == users.end())
            throw StoreError("no user with ID " + userId.toStdString() + " in the database");
        user = it->id;
    }
    store_ = std::move(store);
    userId_ = user;
    // Locks are keyed by contact ID and belong to the database just left. An object still editing
    // there finds no entry when it unlocks, which does nothing.
    locks_.clear();
    resetWindow();
}

void Host::closeDatabase()
{
    store_.reset();
    userId_.clear();
    locks_.clear();
    resetWindow();
}

// Also forgets the previous lookup, whose IDs belong to the old database. With no store it leaves
// everything empty.
void Host::resetWindow()
{
    current_ = {};
    previous_ = {};
    hasPrevious_ = false;
    if (!store_)
        return;
    current_.ids = store_->contactIds();
    // The window opens on the user's own record.
    auto it = std::find(current_.ids.begin(), current_.ids.end(), userId_);
    current_.pos = it == current_.ids.end() ? 0 : std::size_t(it - current_.ids.begin());
}

Store &Host::requireStore() const
{
    if (!store_)
        raise(hosterr::NoDatabase, u"No database is open.");
    return *store_;
}

std::optional<QString> Host::currentContact() const
{
    // Covers an empty lookup too, where position 0 is already past the end.
    if (current_.pos >= current_.ids.size())
        return std::nullopt;
    return current_.ids[current_.pos];
}

void Host::setCurrent(const QString &id)
{
    auto it = std::find(current_.ids.begin(), current_.ids.end(), id);
    if (it == current_.ids.end()) {
        // Tells a contact hidden by the lookup from one that does not exist. In both cases the
        // position is unchanged.
        if (requireStore().hasContact(id))
            raise(hosterr::ContactNotFound,
                  us(QStringLiteral("The contact \"%1\" is not in the current lookup.").arg(id)));
        raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(id)));
    }
    current_.pos = std::size_t(it - current_.ids.begin());
}

void Host::setLookup(const std::vector<QString> &wanted)
{
    Store &store = requireStore();
    // All IDs are checked before the lookup changes, so one unknown ID leaves the old lookup in
    // place.
    for (const auto &id : wanted)
        if (!store.hasContact(id))
            raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(id)));
    // Keeps the store's order and drops repeats: with A, B, C stored, asking for C, A, C gives A,
    // C.
    const std::set<QString> keep(wanted.begin(), wanted.end());
    Lookup next;
    for (const auto &id : store.contactIds())
        if (keep.count(id))
            next.ids.push_back(id);
    previous_ = std::move(current_);
    hasPrevious_ = true;
    current_ = std::move(next);
}

void Host::lookupAll()
{
    Store &store = requireStore();
    // Taken before current_ is moved away, so the same contact stays current in the larger list.
    // If a lookup of B alone is widened to A, B, C, the position goes from 0 to 1.
    const auto keep = currentContact();
    Lookup next;
    next.ids = store.contactIds();
    if (keep)
        if (auto it = std::find(next.ids.begin(), next.ids.end(), *keep); it != next.ids.end())
            next.pos = std::size_t(it - next.ids.begin());
    previous_ = std::move(current_);
    hasPrevious_ = true;
    current_ = std::move(next);
}

void Host::lookupPrevious()
{
    if (!hasPrevious_)
        return;
    // A swap and not a stack: calling this twice returns to where it began. Each lookup carries
    // its position along.
    std::swap(current_, previous_);
}

void Host::moveFirst()
{
    current_.pos = 0;
}
void Host::moveNext()
{
    // Stops on the last record. Adding to the position avoids size() - 1, which wraps round to a
    // huge number when the lookup is empty.
    if (current_.pos + 1 < current_.ids.size())
        ++current_.pos;
}
void Host::movePrevious()
{
    if (current_.pos > 0)
        --current_.pos;
}
void Host::moveLast()
{
    current_.pos = current_.ids.empty() ? 0 : current_.ids.size() - 1;
}
bool Host::onLast() const
{
    // An empty lookup counts as being at its end, so a loop that waits for this stops.
    return current_.ids.empty() || current_.pos + 1 >= current_.ids.size();
}

bool Host::lockedByOther(const QString &contactId, const void *me) const
{
    auto it = locks_.find(contactId);
    // Holders are compared by address and the pointer is not followed. A null me equals no holder
    // recorded here, so any lock then counts as another's.
    return it != locks_.end() && it->second != me;
}

bool Host::lock(const QString &contactId, const void *holder)
{
    // emplace leaves an existing entry alone, so the first holder keeps the contact. Locking again
    // by the same holder succeeds, but locks are not counted: one unlock frees it.
    auto [it, inserted] = locks_.emplace(contactId, holder);
    return inserted || it->second == holder;
}

void Host::unlock(const QString &contactId, const void *holder)
{
    auto it = locks_.find(contactId);
    // The holder is compared so that an object whose lock was cleared cannot remove one that
    // somebody else has taken on the same contact since.
    if (it != locks_.end() && it->second == holder)
        locks_.erase(it);
}

// Another user of the contact manager, editing by hand.
static const char otherUser = 0;

void Host::lockAsOtherUser(const QString &contactId)
{
    if (!requireStore().hasContact(contactId))
        raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(contactId)));
    // The address of otherUser is the holder, which no automation object can share; its value is
    // not used. The call fails when a ContactObject already holds the contact.
    if (!lock(contactId, &otherUser))
        raise(hosterr::ContactLocked, u"The contact is being edited through automation.");
}

void Host::unlockOtherUser(const QString &contactId)
{
    unlock(contactId, &otherUser);
}

std::vector<QString> Host::lockedContacts() const
{
    std::vector<QString> ids;
    for (const auto &[id, holder] : locks_)
        ids.push_back(id);
    return ids;
}

void Host::failNext(const QString &member, std::int32_t number, const QString &description)
{
    // Stored under the lowered name, because scripts may spell a member in any case; checkFailure
    // lowers its key in the same way.
    failures_.insert(member.toLower(), AutomationError(number, us(description)));
}

void Host::checkFailure(std::u16string_view member)
{
    if (failures_.isEmpty())
        return;
    const QString key = QString::fromUtf16(member.data(), qsizetype(member.size())).toLower();
    auto it = failures_.find(key);
    if (it == failures_.end())
        return;
    // Copied first, since erasing ends the life of the stored error. It is erased before the
    // throw, so a planned failure strikes once and the next call goes through.
    const AutomationError error = *it;
    failures_.erase(it);
    throw error;
}

void Host::requestClose(CloseReason reason)
{
    // The callback may be unset, and then the request has no effect.
    if (onClose)
        onClose(reason);
}

void registerProgIds(const std::shared_ptr<Host> &host, ObjectFactory &factory)
{
    // The factories hold the Host by shared pointer, so it lives as long as they do. Each creation
    // makes a new object, but all of them work on this one Host; two database objects thus have
    // separate record sets and share the locks.
    factory.registerProgId(u"ACTOLE.APPOBJECT", [host] { return std::make_shared<AppObject>(host); });
    factory.registerProgId(u"ACTOLE.DATABASE", [host] { return std::make_shared<DatabaseObject>(host); });
    factory.registerProgId(u"ACTOLE.AUXCMDS", [host] { return std::make_shared<AuxCmdsObject>(host); });
}

// ---------------------------------------------------------------- values and files

Variant storedToVariant(const QString &stored)
{
    // An empty field is given as an empty text, as a Date has no value for "none". Scripts must
    // expect either type from a date field.
    if (stored.isEmpty())
        return Variant::text(u"");
    QDateTime moment = QDateTime::fromString(stored, Qt::ISODate);
    if (!moment.isValid()) {
        const QDate date = QDate::fromString(stored, Qt::ISODate);
        if (!date.isValid())
            raise(hosterr::DatabaseError, us(QStringLiteral("Unreadable stored date \"%1\".").arg(stored)));
        // A date stored without a time is read as midnight, the counterpart of what dateToStored
        // writes.
        moment = QDateTime(date, QTime(0, 0));
    }
    return Variant::date(toAutomationDate(moment));
}

QString dateToStored(Date date)
{
    const QDateTime moment = fromAutomationDate(date);
    if (!moment.isValid())
        raise(hosterr::BadValue, u"Not a valid date.");
    // Midnight is stored as a date alone: 5 March 2024 at 00:00 becomes "2024-03-05", while 14:30
    // that day keeps its time. Both read back as the same moment.
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(Qt::ISODate);
    return moment.toString(Qt::ISODate);
}

void writeLookupFile(const QString &path, const QString &databasePath, const std::vector<QString> &ids)
{
    const QFileInfo info(path);
    // Checked apart from opening, so that a missing folder gets its own error.
    if (path.isEmpty() || !info.absoluteDir().exists())
        raise(err::PathNotFound,
              us(QStringLiteral("Cannot save the lookup to \"%1\": no such folder.").arg(path)));
    // QSaveFile writes to a temporary file and puts it in place on commit. A failed write leaves
    // an earlier lookup of that name whole, and shows in commit, which is why the result of write
    // is not tested.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        raise(err::PathFileAccess, us(QStringLiteral("Cannot write the lookup to \"%1\".").arg(path)));
    QByteArray out = QByteArray(lookupMagic) + '\n';
    out += "database " + databasePath.toUtf8() + '\n';
    for (const auto &id : ids)
        out += id.toUtf8() + '\n';
    file.write(out);
    if (!file.commit())
        raise(err::PathFileAccess, us(QStringLiteral("Cannot write the lookup to \"%1\".").arg(path)));
}

std::vector<QString> readLookupFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        raise(err::FileNotFound, us(QStringLiteral("No lookup file \"%1\".").arg(path)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        raise(err::PathFileAccess, us(QStringLiteral("Cannot read the lookup file \"%1\".").arg(path)));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // An empty file splits into one empty line and fails here too. Trimming lets the first line
    // end in a carriage return.
    if (lines.isEmpty() || lines.first().trimmed() != lookupMagic)
        raise(hosterr::BadLookupFile, us(QStringLiteral("\"%1\" is not a saved lookup.").arg(path)));
    std::vector<QString> ids;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // Skips the empty piece after the last newline and the line naming the database. That name
        // is not compared with the open database; LoadLookupQuery filters the IDs against its own
        // store instead.
        if (line.isEmpty() || line.startsWith("database "))
            continue;
        ids.push_back(QString::fromUtf8(line));
    }
    return ids;
}

} // namespace cmhost
