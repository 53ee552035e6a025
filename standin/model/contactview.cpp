/*
 * Answers a program's calls on a contact view by member name: reading and writing the current
 * contact's fields, attaching files and moving through the lookup. The object keeps no position of
 * its own; it works on the host's lookup, so a move made elsewhere decides which contact the next
 * call here uses. Writes go to the store under the caller's recording and are then announced
 * through the host.
 */
#include "model/contactview.h"

#include "model/arguments.h"
#include "model/dates.h"
#include "model/errors.h"

#include "automation/qt/convert.h"

#include <QFile>
#include <QFileInfo>

namespace cmhost {

using namespace automation;

Variant ViewObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                         std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    // Answered before the check below, so a program can ask for the type even when the active view
    // is of another kind. A view that is not the active one reports 1.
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
        const auto value = h.requireStore().field(current(), id);
        if (!value)
            raise(hosterr::ContactNotFound);
        return field::isDateField(id) ? storedToVariant(*value) : text(*value);
    }
    if (n == "setfield") {
        expect(a, 2);
        const int id = fieldArg(a[0]);
        // The value is converted before the contact and its lock are looked at, so a value that
        // cannot be converted stops the call with nothing written.
        const QString value = valueForField(id, a[1]);
        const QString contact = current();
        // A view holds no lock itself. The null holder matches no object's address, so a contact
        // being edited through a database object also counts as locked here.
        if (h.lockedByOther(contact, nullptr))
            raise(hosterr::ContactLocked, u"The contact is locked by another user.");
        Store &store = h.requireStore();
        store.setFields(contact, {{id, value}}, DateWrite::OnlyLater, h.recordingForWrite());
        h.changed(Change::Contact, contact);
        return {};
    }
    if (n == "attachfile") {
        expect(a, 1);
        attach(textArg(a[0]));
        return {};
    }
    if (n == "movefirst" || n == "movenext" || n == "moveprevious" || n == "movelast") {
        expect(a, 0);
        // The host's moves do not check for a database themselves; this turns a call without one
        // into an error.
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
        // True while standing on the last contact, not after passing it, and also for an empty
        // lookup.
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
        // Counts the lookup, not the whole database.
        return Variant::int32(std::int32_t(h.lookup().ids.size()));
    }
    unknownMember(member);
}

QString ViewObject::current() const
{
    host_->requireStore();
    auto id = host_->currentContact();
    if (!id)
        raise(hosterr::NoCurrentContact, u"No contact is current (the lookup is empty).");
    return *id;
}

void ViewObject::attach(const QString &path)
{
    const QString contact = current();
    const QFileInfo info(path);
    QFile file(path);
    // Opening the file only proves that it can be read; the row carries its absolute path, name
    // and size.
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        raise(err::FileNotFound, us(QStringLiteral("Cannot attach \"%1\": no readable file.").arg(path)));
    AttachmentRow row;
    row.contactId = contact;
    row.path = info.absoluteFilePath();
    row.name = info.fileName();
    row.size = info.size();
    Store &store = host_->requireStore();
    // Asked for after the checks, because it may begin a recording, and a refused file should not
    // leave an empty one behind.
    row.recording = host_->recordingForWrite();
    store.addAttachment(row);
    host_->changed(Change::Attachment, contact);
}

} // namespace cmhost
