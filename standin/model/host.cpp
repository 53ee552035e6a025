/*
 * Holds the state that the window and automation objects share: the open database, the current and
 * previous lookups, the locks, the recordings and the observers. Callers change it through these
 * methods, which update the state first and then announce what changed. A write asks for the
 * caller's recording, begun on first need and ended with the caller or the database. Locks are
 * kept twice, in a local table of holders within this process and in the database for other
 * desktops.
 */
#include "model/host.h"

#include "model/errors.h"

#include "automation/qt/convert.h"

#include <QSysInfo>

#include <algorithm>
#include <set>

namespace cmhost {

using namespace automation;

// Another user of the contact manager, editing by hand.
static const char otherUser = 0;

bool Lookup::contains(const QString &id) const
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Host::Host(QString appFolder) : appFolder_(std::move(appFolder))
{
    // Stops at one character so that the root folder stays "/"; "/opt/app//" becomes "/opt/app".
    while (appFolder_.size() > 1 && appFolder_.endsWith(QLatin1Char('/')))
        appFolder_.chop(1);
}

Host::~Host()
{
    endRecordings();
}

QString desktopName()
{
    // The machine, and the display where there is one: two desktops of one
    // machine are told apart.
    QString name = QSysInfo::machineHostName();
    // The first variable that is set wins, with DISPLAY before WAYLAND_DISPLAY: host "desk" with
    // display ":0" gives "desk:0".
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const QString display = qEnvironmentVariable(variable); !display.isEmpty())
            return name + display;
    return name;
}

void Host::openDatabase(const QString &path, const QString &userId)
{
    // The new database is opened and its user settled before any member changes, so a failure
    // leaves the previous database open and in use. Without a user ID, the first user is taken.
    auto store = std::shared_ptr<Store>(Store::open(path));
    const auto users = store->users();
    if (users.empty())
        throw StoreError("the database has no users");
    QString user = users.front().id;
    if (!userId.isEmpty()) {
        auto it = std::find_if(users.begin(), users.end(), [&](const UserRow &u) { return u.id == userId; });
        if (it == users.end())
            throw StoreError("no user with ID " + userId.toStdString() + " in the database");
        user = it->id;
    }
    // Must come before the store is replaced, since the ends are written to the database in which
    // the recordings began.
    endRecordings();
    store_ = std::move(store);
    userId_ = user;
    for (const UserRow &u : users)
        if (u.id == user)
            me_ = LockHolder{u.name, desktopName()};
    locks_.clear();
    elsewhere_ = store_->locksElsewhere();
    resetWindow();
    changed(Change::Database);
}

void Host::closeDatabase()
{
    // The ends are written through the store, so this has to happen before it is let go.
    endRecordings();
    store_.reset();
    userId_.clear();
    locks_.clear();
    elsewhere_.clear();
    resetWindow();
    changed(Change::Database);
}

void Host::resetWindow()
{
    // Both lookups are dropped, so that going back cannot bring up IDs from a database that is no
    // longer open.
    current_ = {};
    previous_ = {};
    hasPrevious_ = false;
    contactCount_ = 0;
    if (!store_)
        return;
    current_.ids = store_->contactIds();
    contactCount_ = current_.ids.size();
    // The window opens on the user's own record.
    auto it = std::find(current_.ids.begin(), current_.ids.end(), userId_);
    // If the user has no contact record of their own, the window starts on the first row.
    current_.pos = it == current_.ids.end() ? 0 : std::size_t(it - current_.ids.begin());
}

void Host::setCaller(const Caller *caller)
{
    caller_ = caller ? std::optional<Caller>(*caller) : std::nullopt;
}

void Host::callerEnded(const Caller &caller)
{
    auto it = std::find_if(recordings_.begin(), recordings_.end(),
                           [&](const auto &r) { return r.first == caller; });
    if (it == recordings_.end())
        return;
    const qint64 id = it->second;
    // Removed before the end is written, so even when that fails, a later write by the same caller
    // begins a new recording.
    recordings_.erase(it);
    try {
        if (store_)
            store_->endRecording(id);
    } catch (const StoreError &) {
        // The recording stays without its end; it can be taken back all the same.
    }
}

// Gives the recording that a write belongs to, beginning one at the caller's first write, so a
// caller that only reads leaves none. Returns 0 when no caller is set or no database is open.
qint64 Host::recordingForWrite()
{
    if (!caller_ || !store_)
        return 0;
    for (const auto &[caller, id] : recordings_) {
        if (caller == *caller_)
            return id;
    }
    const QString program = programOf ? programOf(caller_->client) : caller_->client;
    const qint64 id = store_->beginRecording(program, userId_);
    recordings_.emplace_back(*caller_, id);
    return id;
}

void Host::endRecordings()
{
    // The list is emptied before the ends are written, and one failing end does not keep the
    // others from being written.
    const auto ending = std::move(recordings_);
    recordings_.clear();
    for (const auto &[caller, id] : ending) {
        try {
            if (store_)
                store_->endRecording(id);
        } catch (const StoreError &) {
        }
    }
}

bool Host::recordingInProgress(qint64 id) const
{
    return std::any_of(recordings_.begin(), recordings_.end(), [&](const auto &r) { return r.second == id; });
}

void Host::contactsAdded(std::size_t count)
{
    // Only the count grows; the current lookup keeps its rows.
    contactCount_ += count;
    changed(Change::Contact);
}

void Host::contactsDeleted(const std::vector<QString> &ids)
{
    const std::set<QString> gone(ids.begin(), ids.end());
    // The previous lookup is cleaned too, or going back to it would bring up deleted contacts.
    for (Lookup *l : {&current_, &previous_}) {
        // Counted before the rows are erased, while the position still fits the old list. With A B
        // C D standing on C, deleting A and C gives one row gone before, so position 2 becomes 1,
        // which is D in the remaining B D.
        std::size_t before = 0; // rows gone before the position
        for (std::size_t i = 0; i < l->pos && i < l->ids.size(); ++i)
            before += gone.count(l->ids[i]);
        std::erase_if(l->ids, [&](const QString &id) { return gone.count(id) > 0; });
        // The position stays on its contact, or on the one after it (the last when none is).
        l->pos = l->pos - before;
        if (l->pos >= l->ids.size())
            l->pos = l->ids.empty() ? 0 : l->ids.size() - 1;
    }
    // The count is unsigned, so it stops at zero instead of wrapping round.
    contactCount_ = contactCount_ >= ids.size() ? contactCount_ - ids.size() : 0;
    for (const QString &id : ids)
        locks_.erase(id);
    changed(Change::Lookup | Change::Current);
}

Store &Host::requireStore() const
{
    if (!store_)
        raise(hosterr::NoDatabase, u"No database is open.");
    return *store_;
}

std::optional<QString> Host::currentContact() const
{
    // Covers the empty lookup as well, where position 0 is already past the end.
    if (current_.pos >= current_.ids.size())
        return std::nullopt;
    return current_.ids[current_.pos];
}

void Host::setCurrent(const QString &id)
{
    auto it = std::find(current_.ids.begin(), current_.ids.end(), id);
    if (it == current_.ids.end()) {
        // Both cases raise the same number; only the text tells a contact outside the lookup from
        // one that does not exist.
        if (requireStore().hasContact(id))
            raise(hosterr::ContactNotFound,
                  us(QStringLiteral("The contact \"%1\" is not in the current lookup.").arg(id)));
        raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(id)));
    }
    current_.pos = std::size_t(it - current_.ids.begin());
    changed(Change::Current);
}

void Host::setCurrentAt(std::size_t row, const QString &id)
{
    // The row is only a hint that saves a search. If the lookup has changed since the caller saw
    // it, the ID decides.
    if (row >= current_.ids.size() || current_.ids[row] != id)
        return setCurrent(id);
    current_.pos = row;
    changed(Change::Current);
}

void Host::setLookup(const std::vector<QString> &wanted)
{
    Store &store = requireStore();
    // Every ID is checked before the lookup changes, so one unknown ID leaves the window as it
    // was.
    for (const auto &id : wanted)
        if (!store.hasContact(id))
            raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(id)));
    const std::set<QString> keep(wanted.begin(), wanted.end());
    Lookup next;
    // Rows follow the database's order, not the caller's, and repeats collapse: C, A, A wanted
    // from A B C gives A C.
    for (const auto &id : store.contactIds())
        if (keep.count(id))
            next.ids.push_back(id);
    previous_ = std::move(current_);
    hasPrevious_ = true;
    current_ = std::move(next);
    changed(Change::Lookup | Change::Current);
}

void Host::lookupAll()
{
    Store &store = requireStore();
    // Remembered before the lookup is replaced, so the window stays on the same contact within the
    // full list.
    const auto keep = currentContact();
    Lookup next;
    next.ids = store.contactIds();
    if (keep)
        if (auto it = std::find(next.ids.begin(), next.ids.end(), *keep); it != next.ids.end())
            next.pos = std::size_t(it - next.ids.begin());
    previous_ = std::move(current_);
    hasPrevious_ = true;
    current_ = std::move(next);
    changed(Change::Lookup | Change::Current);
}

void Host::lookupPrevious()
{
    if (!hasPrevious_)
        return;
    // A swap, so a second call returns to where the first one started, with each lookup's own
    // position kept.
    std::swap(current_, previous_);
    changed(Change::Lookup | Change::Current);
}

void Host::moveFirst()
{
    current_.pos = 0;
    changed(Change::Current);
}
void Host::moveNext()
{
    // Adding on the left avoids subtracting from an unsigned size, which would wrap round for an
    // empty lookup. The change is announced even when the position stays at the end.
    if (current_.pos + 1 < current_.ids.size())
        ++current_.pos;
    changed(Change::Current);
}
void Host::movePrevious()
{
    if (current_.pos > 0)
        --current_.pos;
    changed(Change::Current);
}
void Host::moveLast()
{
    current_.pos = current_.ids.empty() ? 0 : current_.ids.size() - 1;
    changed(Change::Current);
}
bool Host::onLast() const
{
    return current_.ids.empty() || current_.pos + 1 >= current_.ids.size();
}

// The local table answers first: a lock there is someone else's unless its holder is `me`. Only a
// contact without a local lock is looked up in the database.
bool Host::lockedByOther(const QString &contactId, const void *me) const
{
    auto it = locks_.find(contactId);
    if (it != locks_.end())
        return it->second != me;
    // Another desktop's lock: asked of the database itself, never of what
    // the window last saw.
    return store_ && store_->holderOf(contactId).has_value();
}

// Takes the lock or confirms that this holder already has it. Nothing is counted, so one unlock
// releases it however often it was taken. Holders are compared by address only.
bool Host::lock(const QString &contactId, const void *holder)
{
    if (auto it = locks_.find(contactId); it != locks_.end())
        return it->second == holder;
    if (store_) {
        // The database lock comes first; a refusal or an exception here leaves no local entry
        // claiming a lock that was not obtained.
        const HoldResult taken = store_->holdContact(contactId, me_);
        if (!taken.held) {
            // Remembering the holder now lets callers name them at once, without waiting for the
            // next poll.
            if (taken.holder)
                noteElsewhere(contactId, *taken.holder);
            return false;
        }
    }
    locks_.emplace(contactId, holder);
    changed(Change::Locks, contactId);
    return true;
}

void Host::unlock(const QString &contactId, const void *holder)
{
    auto it = locks_.find(contactId);
    // A call from anyone but the holder does nothing, so cleaning up after a failed lock cannot
    // release another's.
    if (it != locks_.end() && it->second == holder) {
        locks_.erase(it);
        if (store_) {
            try {
                store_->releaseContact(contactId);
            } catch (const StoreError &) {
                // The database cannot be written now: the lock goes with
                // this connection (and its process) at the latest.
            }
        }
        changed(Change::Locks, contactId);
    }
}

bool Host::heldByHand(const QString &contactId) const
{
    auto it = locks_.find(contactId);
    // The address of otherUser is the identity of editing by hand; its value is not used.
    return it != locks_.end() && it->second == &otherUser;
}

std::optional<LockHolder> Host::heldElsewhere(const QString &contactId) const
{
    auto it = elsewhere_.find(contactId);
    if (it == elsewhere_.end())
        return std::nullopt;
    return it->second;
}

void Host::noteElsewhere(const QString &contactId, const LockHolder &holder)
{
    // An entry already there keeps its holder and causes no second announcement.
    auto [it, inserted] = elsewhere_.emplace(contactId, holder);
    if (inserted)
        changed(Change::Locks, contactId);
}

void Host::pollOthers()
{
    if (!store_)
        return;
    try {
        store_->tellOthers();
        // Nothing is re-read or announced unless the store reports a change from elsewhere. A
        // store failure ends this round quietly, and the next call tries again.
        if (!store_->changedElsewhere())
            return;
        refreshLocks();
    } catch (const StoreError &) {
        return;
    }
    // The empty ID names no particular contact, since the poll does not learn which ones changed.
    changed(Change::Contact | Change::History | Change::Attachment | Change::Commands, QString());
}

void Host::refreshLocks()
{
    if (!store_)
        return;
    std::map<QString, LockHolder> now = store_->locksElsewhere();
    // Collects contacts whose lock appeared or went: with A and B held before and B and C now, A
    // and C are announced.
    std::set<QString> differ;
    for (const auto &[id, h] : now)
        if (!elsewhere_.count(id))
            differ.insert(id);
    for (const auto &[id, h] : elsewhere_)
        if (!now.count(id))
            differ.insert(id);
    // Replaced before the announcements, so that an observer asking about a contact gets the new
    // state.
    elsewhere_ = std::move(now);
    for (const QString &id : differ)
        changed(Change::Locks, id);
}

void Host::lockAsOtherUser(const QString &contactId)
{
    if (!requireStore().hasContact(contactId))
        raise(hosterr::ContactNotFound, us(QStringLiteral("No contact with ID \"%1\".").arg(contactId)));
    if (!lock(contactId, &otherUser)) {
        // A refused lock has just noted any holder on another desktop, so finding none here means
        // the lock is held within this process.
        if (auto other = heldElsewhere(contactId))
            raise(hosterr::ContactLocked,
                  us(QStringLiteral("The contact is held by %1 on %2.").arg(other->user, other->desktop)));
        raise(hosterr::ContactLocked, u"The contact is being edited through automation.");
    }
}

void Host::unlockOtherUser(const QString &contactId)
{
    unlock(contactId, &otherUser);
}

bool Host::heldByOtherUser(const QString &contactId) const
{
    auto it = locks_.find(contactId);
    // Uses what was last noted about other desktops, without asking the database; lockedByOther is
    // the check that does ask it.
    return (it != locks_.end() && it->second == &otherUser) || elsewhere_.count(contactId) > 0;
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
    // Keyed in lower case, as the check looks it up; arming the same member again replaces the
    // earlier failure.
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
    // Copied because erasing the entry destroys the original. The entry goes before the throw, so
    // each armed failure strikes once.
    const AutomationError error = *it;
    failures_.erase(it);
    throw error;
}

void Host::requestClose(CloseReason reason)
{
    if (onClose)
        onClose(reason);
    changed(Change::Closing);
}

void Host::addObserver(HostObserver *observer)
{
    // Observers are kept as plain pointers, each at most once, and are not owned; one must be
    // removed before it is destroyed.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Host::removeObserver(HostObserver *observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

} // namespace cmhost
