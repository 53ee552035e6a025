#include "model/database.h"

#include "model/arguments.h"
#include "model/errors.h"
#include "model/users.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

DatabaseObject::~DatabaseObject()
{
    if (contact_)
        contact_->cancelEdit();
}

Variant DatabaseObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                             std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    if (n == "openex") {
        expect(a, 1);
        const QString path = textArg(a[0]);
        if (c_->live(*host_))
            return {};
        Store &open = host_->requireStore();
        if (!path.isEmpty() && !open.isNamedBy(path))
            raise(err::FileNotFound, us(QStringLiteral("\"%1\" is not the database open in the contact "
                                                       "manager.")
                                            .arg(path)));
        c_ = std::make_shared<Connection>();
        c_->store = host_->store();
        contact_.reset();
        history_.reset();
        users_.reset();
        return {};
    }
    if (n == "close") {
        expect(a, 0);
        if (contact_)
            contact_->cancelEdit();
        c_->closed = true;
        // A database the contact manager has closed meanwhile goes with its
        // last connection, and the locks held through it with it.
        c_->store.reset();
        return {};
    }
    Store &store = c_->require(*host_);
    if (n == "contact") {
        expect(a, 0);
        if (!contact_)
            contact_ = std::make_shared<ContactObject>(host_, c_);
        return Variant::object(contact_);
    }
    if (n == "users") {
        // One object per connection, as Contact and NoteHistory: the users
        // are read once, not on every call of a loop over them.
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

} // namespace cmhost
