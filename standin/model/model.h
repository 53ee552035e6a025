// The running contact manager: its open database, the state of its contact
// window (current contact, current and previous lookup, active view type),
// record locks, and the automation objects that programs reach by ProgID.
// Plain objects implementing Dispatch: the D-Bus service only exports them.
#pragma once

#include "store/store.h"

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/factory.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cmhost {

// Failures the contact manager raises (besides the call layer's own).
namespace hosterr {
using automation::hresult;
constexpr std::int32_t NoDatabase = hresult(0x80040201u);
constexpr std::int32_t NotOpened = hresult(0x80040202u);
constexpr std::int32_t Closed = hresult(0x80040203u);
constexpr std::int32_t UnknownField = hresult(0x80040204u);
constexpr std::int32_t NoCurrentContact = hresult(0x80040205u);
constexpr std::int32_t ContactNotFound = hresult(0x80040206u);
constexpr std::int32_t OutOfRange = hresult(0x80040207u);
constexpr std::int32_t BadDateText = hresult(0x80040208u);
constexpr std::int32_t ContactLocked = hresult(0x80040209u);
constexpr std::int32_t NotEditing = hresult(0x8004020Au);
constexpr std::int32_t NoPendingRecord = hresult(0x8004020Bu);
constexpr std::int32_t BadLookupFile = hresult(0x8004020Cu);
constexpr std::int32_t BadCommand = hresult(0x8004020Du);
constexpr std::int32_t BadViewType = hresult(0x8004020Eu);
constexpr std::int32_t DatabaseError = hresult(0x8004020Fu);
constexpr std::int32_t BadValue = hresult(0x80040210u);
} // namespace hosterr

// The command number that closes the contact manager.
constexpr int closeCommand = 150;

// Why the contact manager closes (the argument of its close request).
enum class CloseReason { User = 1, Command = 2 };

// An ordered set of contacts and a position in it.
struct Lookup {
    std::vector<QString> ids;
    std::size_t pos = 0;
    bool contains(const QString &id) const;
};

class Host {
public:
    // `appFolder`: what GetAppPath returns (no final separator).
    explicit Host(QString appFolder);
    ~Host();

    // The database. Opening replaces the open one; the window shows all
    // contacts with the user's own record current. Throws StoreError.
    void openDatabase(const QString &path, const QString &userId = {});
    void closeDatabase();
    bool isOpen() const { return store_ != nullptr; }
    const std::shared_ptr<Store> &store() const { return store_; }
    // The open database, or an automation error.
    Store &requireStore() const;

    const QString &appFolder() const { return appFolder_; }
    const QString &userId() const { return userId_; }

    // The contact window. The set* calls raise AutomationError on bad input.
    const Lookup &lookup() const { return current_; }
    std::optional<QString> currentContact() const;
    void setCurrent(const QString &id);
    void setLookup(const std::vector<QString> &ids);
    void lookupAll();
    void lookupPrevious();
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
    std::vector<QString> lockedContacts() const;

    // The next call of `member` (any object, any case) fails so.
    void failNext(const QString &member, std::int32_t number, const QString &description);
    void checkFailure(std::u16string_view member);

    // The contact manager closes (its user closed it or a command did).
    std::function<void(CloseReason)> onClose;
    void requestClose(CloseReason reason);

private:
    void resetWindow();
    QString appFolder_;
    QString userId_;
    std::shared_ptr<Store> store_;
    Lookup current_, previous_;
    bool hasPrevious_ = false;
    std::int16_t viewType_ = 1;
    std::map<QString, const void *> locks_;
    QHash<QString, automation::AutomationError> failures_;
};

// Registers "ACTOLE.APPOBJECT", "ACTOLE.DATABASE", "ACTOLE.AUXCMDS" of a host.
void registerProgIds(const std::shared_ptr<Host> &host, automation::ObjectFactory &factory);

// Stored date text <-> automation value ("" stays the empty text).
automation::Variant storedToVariant(const QString &stored);
QString dateToStored(automation::Date date);

// The lookup file written by SaveCurrentLookup and read by LoadLookUpQuery.
void writeLookupFile(const QString &path, const QString &databasePath, const std::vector<QString> &ids);
std::vector<QString> readLookupFile(const QString &path);

} // namespace cmhost
