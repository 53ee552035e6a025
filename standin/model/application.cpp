/*
 * Answers calls on the application object by comparing the member name with lower-case literals,
 * checking the argument count, and acting on the shared host. A property put is refused before any
 * name is compared, since nothing here can be assigned. Failures leave as raised automation
 * errors, and a name that matches no branch ends in unknownMember().
 */
#include "model/application.h"

#include "model/arguments.h"
#include "model/errors.h"
#include "model/lookupfile.h"
#include "model/views.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

Variant AppObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                        std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    Host &h = *host_;
    if (n == "openfile") {
        expect(a, 1);
        // Naming the database that is already open does nothing. isOpen() is tested before store()
        // is dereferenced, so that order must stay.
        const QString path = textArg(a[0]);
        // The empty text keeps the open database (there is no dialog to ask).
        if (!path.isEmpty() && (!h.isOpen() || !h.store()->isNamedBy(path))) {
            // The store's own message is passed on to the caller under the FileNotFound code.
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
        h.requestClose(CloseReason::Command);
        return {};
    }
    if (n == "getapppath") {
        expect(a, 0);
        return text(h.appFolder());
    }
    unknownMember(member);
}

} // namespace cmhost
