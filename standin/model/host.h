// The running contact manager: its open database, the state of its contact
// window (current contact, current and previous lookup, active view type),
// record locks, failures set up by hand, and its close request. Plain C++:
// the automation objects and the D-Bus service work on it, and a window can.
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

} // namespace cmhost
