/*
 * Runs a record set over a list of contact IDs taken from the store. Each call on it first has the
 * shared Connection confirm that its database is still the one the host shows. Editing has a fixed
 * order: edit takes the host's lock, puts to data collect in pending_, and update writes them
 * together and releases the lock. Moving, loading a lookup or destroying the object goes through
 * cancelEdit(), which drops unsaved values.
 */
#include "model/contact.h"

#include "model/arguments.h"
#include "model/dates.h"
#include "model/errors.h"
#include "model/lookupfile.h"

#include "automation/qt/convert.h"

#include <algorithm>
#include <set>

namespace cmhost {

using namespace automation;

FieldsObject::FieldsObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
    : HostObject(std::move(host)), c_(c)
{
}

Variant FieldsObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                           std::u16string_view member)
{
    if (kind != CallKind::PropertyPut && n == "count") {
        expect(a, 0);
        // Called for its checks alone: a closed or replaced database raises here.
        c_->require(*host_);
        return Variant::int16(9);
    }
    unknownMember(member);
}

ContactObject::ContactObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c)
    : HostObject(std::move(host)), c_(std::move(c))
{
    // The IDs are a snapshot, so a contact added later is not in the set. Without a live
    // connection the constructor raises.
    set_.ids = c_->require(*host_).contactIds();
}

// Can be called with no edit running. The unlock depends on editing_ because a refused lock leaves
// lockLevel_ at 2 with nothing to release. editId_ keeps its old value, so it means something only
// while editing_ is true.
void ContactObject::cancelEdit()
{
    if (editing_)
        host_->unlock(editId_, this);
    editing_ = false;
    lockLevel_ = 0;
    pending_.clear();
}

Variant ContactObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                            std::u16string_view member)
{
    Store &store = c_->require(*host_);
    if (n == "data") {
        if (kind == CallKind::PropertyPut) {
            expect(a, 2);
            const int id = fieldArg(a[0]);
            // Converted before the edit state is tested, so a bad field or value is reported
            // first.
            const QString value = valueForField(id, a[1]);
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
        // Unsaved values hide the stored ones. Puts are appended, so the search runs from the
        // back: after "A" and then "B" for one field, the read gives "B".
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
        auto it = std::find(set_.ids.begin(), set_.ids.end(), id);
        if (it == set_.ids.end())
            raise(hosterr::ContactNotFound,
                  us(QStringLiteral("No contact with ID \"%1\" in the record set.").arg(id)));
        // Reached only once the ID is found, so a failed goto keeps both the position and the
        // running edit.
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
        // The position stops one past the last contact. With 3 contacts it goes 0, 1, 2, 3 and
        // stays at 3, where iseof is true.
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
        // Tells only whether the set is empty; the position plays no part.
        return Variant::boolean(set_.ids.empty());
    }
    if (n == "recordcount") {
        expect(a, 0);
        return Variant::int32(std::int32_t(set_.ids.size()));
    }
    if (n == "loadlookupquery") {
        expect(a, 1);
        // Read before the edit is cancelled, so if reading raises, the edit and the set are
        // untouched.
        const std::vector<QString> wanted = readLookupFile(textArg(a[0]));
        cancelEdit();
        std::vector<QString> ids;
        const std::set<QString> keep(wanted.begin(), wanted.end());
        // The store's order wins over the file's, and unknown or repeated IDs fall away: a file
        // with C, A, A, X against a store with A, B, C gives A, C.
        for (const auto &id : store.contactIds())
            if (keep.count(id))
                ids.push_back(id);
        set_.ids = std::move(ids);
        set_.pos = 0;
        return {};
    }
    if (n == "islocked") {
        expect(a, 0);
        return Variant::boolean(host_->lockedByOther(current(), this));
    }
    if (n == "edit") {
        expect(a, 0);
        const QString contact = current();
        // A second edit of the same contact must not reach cancelEdit(), which would discard the
        // values already put.
        if (editing_ && editId_ == contact)
            return {};
        cancelEdit();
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
        const QString contact = editId_;
        // Taken now because cancelEdit() empties pending_ before the second test of it.
        const bool stored = !pending_.empty();
        // Written while the lock is still held. If the store throws, the edit and its pending
        // values remain.
        store.setFields(contact, pending_, DateWrite::OnlyLater, stored ? host_->recordingForWrite() : 0);
        cancelEdit();
        if (stored)
            host_->changed(Change::Contact, contact);
        return {};
    }
    if (n == "fields") {
        expect(a, 0);
        return Variant::object(std::make_shared<FieldsObject>(host_, c_));
    }
    unknownMember(member);
}

QString ContactObject::current() const
{
    // The position after the last contact has no contact, and in an empty set position 0 is
    // already that.
    if (set_.pos >= set_.ids.size())
        raise(hosterr::NoCurrentContact, u"No current contact (the record set is at its end).");
    return set_.ids[set_.pos];
}

} // namespace cmhost
