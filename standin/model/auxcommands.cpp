/*
 * Registers add-on commands in the store and places them on toolbars or menus. Every call except a
 * property put needs an open database, even one with an unknown name. The existence queries answer
 * 1 or 0 as a 16-bit integer, while the changing calls return a 32-bit status in which 0 means
 * success. After a successful change the host is told, once the store has been written.
 */
#include "model/auxcommands.h"

#include "model/arguments.h"
#include "model/errors.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

Variant AuxCmdsObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                            std::u16string_view member)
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
        QString *texts[] = {&c.name, &c.command, &c.folder, &c.caption, &c.tooltip, &c.icon, &c.largeIcon};
        // The array order is the argument order, so the two must change together. An argument that
        // is not text raises here, before anything is stored.
        for (int i = 0; i < 7; ++i)
            *texts[i] = textArg(a[std::size_t(i)]);
        c.flags = intArg(a[7]);
        if (c.name.trimmed().isEmpty() || c.command.trimmed().isEmpty())
            return Variant::int32(1); // a command needs a name and a program
        store.putAux(c);
        host_->changed(Change::Commands);
        return Variant::int32(0);
    }
    if (n == "addauxcommandtotoolbar" || n == "removeauxcommandfromtoolbar" ||
        n == "addauxcommandtotoolsmenu" || n == "removeauxcommandfromtoolsmenu") {
        expect(a, 2);
        const int which = intArg(a[0]);
        const QString name = textArg(a[1]);
        if (which != 1 && which != 2)
            return Variant::int32(2); // no such toolbar or menu
        // True only when the name starts with "add": "addauxcommandtotoolbar" gives true,
        // "removeauxcommandfromtoolbar" false. Registration is checked for adding alone; a removal
        // goes straight to the store.
        const bool add = n.rfind("add", 0) == 0;
        if (add && !store.auxExists(name))
            return Variant::int32(1); // not registered
        const Place place = n.find("toolbar") != std::string::npos ? Place::Toolbar : Place::Menu;
        store.setPlaced(name, place, which, add);
        host_->changed(Change::Commands);
        return Variant::int32(0);
    }
    if (n == "deleteauxcommand") {
        expect(a, 1);
        const bool deleted = store.deleteAux(textArg(a[0]));
        // A name that was not registered changes nothing, so no notice is sent and the status is
        // 1.
        if (deleted)
            host_->changed(Change::Commands);
        return Variant::int32(deleted ? 0 : 1);
    }
    unknownMember(member);
}

} // namespace cmhost
