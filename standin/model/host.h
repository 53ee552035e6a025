// The running contact manager: its open database, the state of its contact
// window (current contact, current and previous lookup, active view type),
// record locks, failures set up by hand, and its close request. Plain C++:
// the automation objects and the D-Bus service work on it, and a window can,
// told of every change through a HostObserver.
#pragma once

#include "store/store.h"

#include "automation/error.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace cmhost {

// What names this desktop to the others that share its database.
QString desktopName();

// The command number that closes the contact manager.
constexpr int closeCommand = 150;

// Why the contact manager closes (the argument of its close request).
enum class CloseReason { User = 1, Command = 2 };

// What changed in the running contact manager (flags, so that a window can
// gather several changes and show them at once).
enum class Change : unsigned {
    Database = 1u << 0,   // a database was opened, closed or replaced
    Current = 1u << 1,    // the contact window shows another contact
    Lookup = 1u << 2,     // the contact window's lookup
    Contact = 1u << 3,    // fields of a contact were stored
    History = 1u << 4,    // a history record was stored
    Attachment = 1u << 5, // a file was attached to a contact
    Commands = 1u << 6,   // add-on commands or their placements
    Locks = 1u << 7,      // a contact was held or released
    Closing = 1u << 8,    // the contact manager closes
};
constexpr Change operator|(Change a, Change b)
{
    return Change(unsigned(a) | unsigned(b));
}
constexpr bool any(Change set, Change flags)
{
    return (unsigned(set) & unsigned(flags)) != 0;
}

// Whoever shows the contact manager (its window). Told right after each
// change, inside the call that made it: it notes what changed and shows it
// later, and calls nothing of the host from here.
class HostObserver {
public:
    virtual ~HostObserver() = default;
    // `contact`: the contact concerned, where there is one.
    virtual void hostChanged(Change what, const QString &contact) = 0;
};

// An ordered set of contacts and a position in it.
struct Lookup {
    std::vector<QString> ids;
    std::size_t pos = 0;
    bool contains(const QString &id) const;
};

// A program's run, on whose behalf the calls in progress change the database:
// its name on the bus and its private channel (0: calls over the bus itself).
struct Caller {
    QString client;
    std::uint32_t channel = 0;
    bool operator==(const Caller &) const = default;
};

class Host {
public:
    // `appFolder`: what GetAppPath returns (no final separator).
    explicit Host(QString appFolder);
    ~Host();

    // The database. Opening replaces the open one; the window shows all
    // contacts with the user's own record current. Throws StoreError. The
    // programs' connections to the one before are closed from then on; an
    // edit under way there keeps its contact locked in that database until
    // its connection lets go.
    void openDatabase(const QString &path, const QString &userId = {});
    void closeDatabase();
    bool isOpen() const { return store_ != nullptr; }
    const std::shared_ptr<Store> &store() const { return store_; }
    // The open database, or an automation error.
    Store &requireStore() const;

    // Every contact of the open database (0 when none is open).
    std::size_t contactCount() const { return contactCount_; }

    const QString &appFolder() const { return appFolder_; }
    const QString &userId() const { return userId_; }

    // The contact window. The set* calls raise AutomationError on bad input.
    const Lookup &lookup() const { return current_; }
    std::optional<QString> currentContact() const;
    void setCurrent(const QString &id);
    // The same for the contact a window shows at `row` of the lookup: found
    // there at once, or looked for as setCurrent does where the lookup has
    // changed since the window showed it.
    void setCurrentAt(std::size_t row, const QString &id);
    void setLookup(const std::vector<QString> &ids);
    void lookupAll();
    void lookupPrevious();
    bool hasPreviousLookup() const { return hasPrevious_; }
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    bool onLast() const;
    std::int16_t viewType() const { return viewType_; }
    void setViewType(std::int16_t type) { viewType_ = type; }

    // Record locks: a holder is any object editing a contact, or another
    // user of the contact manager (set by hand).
    bool lockedByOther(const QString &contactId, const void *me) const;
    bool lock(const QString &contactId, const void *holder);
    void unlock(const QString &contactId, const void *holder);
    void lockAsOtherUser(const QString &contactId);
    void unlockOtherUser(const QString &contactId);
    // Held by another user of the contact manager (by hand here, or on
    // another desktop; not by a program's edit here), as the window last saw.
    bool heldByOtherUser(const QString &contactId) const;
    // Held by hand on this desktop (what the window's Release lets go of).
    bool heldByHand(const QString &contactId) const;
    // Who holds it on another desktop, as the window last saw.
    std::optional<LockHolder> heldElsewhere(const QString &contactId) const;
    // Reads again which contacts other desktops hold, and tells of the
    // difference (Change::Locks).
    void refreshLocks();
    // Tells other desktops on the same database what this one wrote, and
    // shows what they wrote (their locks, and Change::Contact, History,
    // Attachment and Commands for every contact). Called often by the
    // event loop; a server that cannot be reached is tried again next time.
    void pollOthers();
    // This desktop's user, as other desktops see the locks it holds.
    const LockHolder &lockHolder() const { return me_; }
    std::vector<QString> lockedContacts() const;

    // The next call of `member` (any object, any case) fails so.
    void failNext(const QString &member, std::int32_t number, const QString &description);
    void checkFailure(std::u16string_view member);

    // The program whose call is in progress (none: the window, the command
    // line). Set around each call by whoever serves the objects.
    void setCaller(const Caller *caller);
    const std::optional<Caller> &caller() const { return caller_; }
    // A program's run is over (its channel closed, or it left the bus).
    void callerEnded(const Caller &caller);
    // The program behind a client on the bus, for the list of recordings
    // (set by whoever serves the objects; without it, the client's name).
    std::function<QString(const QString &client)> programOf;
    // The recording the calling program's writes belong to, begun at its
    // first write; 0 when no program calls (the window, the command line).
    qint64 recordingForWrite();
    // Ends every recording in progress (its database closes).
    void endRecordings();
    // Whether a program is still recording into `id` (a channel open).
    bool recordingInProgress(qint64 id) const;

    // Contacts added to the database or deleted from it by the user: the
    // counts, and the lookups without the deleted ones.
    void contactsAdded(std::size_t count);
    void contactsDeleted(const std::vector<QString> &ids);

    // The contact manager closes (its user closed it or a command did).
    std::function<void(CloseReason)> onClose;
    void requestClose(CloseReason reason);

    // Change notices. `changed` is what the automation objects call after
    // they store something; the host calls it for its own state.
    void addObserver(HostObserver *observer);
    void removeObserver(HostObserver *observer);
    void changed(Change what, const QString &contact = {}) const
    {
        for (HostObserver *o : observers_)
            o->hostChanged(what, contact);
    }

private:
    void resetWindow();
    QString appFolder_;
    QString userId_;
    std::shared_ptr<Store> store_;
    Lookup current_, previous_;
    bool hasPrevious_ = false;
    std::int16_t viewType_ = 1;
    void noteElsewhere(const QString &contactId, const LockHolder &holder);
    std::map<QString, const void *> locks_;
    std::map<QString, LockHolder> elsewhere_;
    LockHolder me_;
    QHash<QString, automation::AutomationError> failures_;
    std::size_t contactCount_ = 0;
    std::vector<HostObserver *> observers_;
    std::optional<Caller> caller_;
    std::vector<std::pair<Caller, qint64>> recordings_; // in progress
};

} // namespace cmhost
