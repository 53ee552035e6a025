// Add-on commands and where they are placed (toolbars, Tools menus).
#include "store/store.h"

namespace cmhost {

bool Store::auxExists(const QString &name)
{
    auto &s = prepare("SELECT 1 FROM aux_commands WHERE name = ?1");
    Use u(s);
    s.bind(1, name);
    return s.step();
}

void Store::putAux(const AuxCommand &c)
{
    // A name already present keeps its row and has its seven other columns replaced. The caller
    // must therefore pass the complete command: an empty caption overwrites the old one instead of
    // leaving it.
    auto &s =
        prepare("INSERT INTO aux_commands(name, command, folder, caption, tooltip, icon, large_icon, flags) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(name) DO UPDATE SET "
                "command = excluded.command, folder = excluded.folder, caption = excluded.caption, "
                "tooltip = excluded.tooltip, icon = excluded.icon, large_icon = excluded.large_icon, "
                "flags = excluded.flags");
    Use u(s);
    s.bind(1, c.name)
        .bind(2, c.command)
        .bind(3, c.folder)
        .bind(4, c.caption)
        .bind(5, c.tooltip)
        .bind(6, c.icon)
        .bind(7, c.largeIcon)
        .bind(8, qint64(c.flags));
    s.run();
}

// An unknown name is no error: the delete then affects no row and the result is false.
bool Store::deleteAux(const QString &name)
{
    auto &s = prepare("DELETE FROM aux_commands WHERE name = ?1");
    Use u(s);
    s.bind(1, name);
    s.run();
    return s.affected() > 0;
}

// These words are stored in aux_placements.place, and auxCommands() compares against "toolbar"
// when it reads them back. Changing one would stop existing rows from matching. Any place other
// than Toolbar is stored as a menu.
static QString placeName(Place place)
{
    return place == Place::Toolbar ? QStringLiteral("toolbar") : QStringLiteral("menu");
}

bool Store::placed(const QString &name, Place place, int which)
{
    auto &s = prepare("SELECT 1 FROM aux_placements WHERE name = ?1 AND place = ?2 AND which = ?3");
    Use u(s);
    s.bind(1, name).bind(2, placeName(place)).bind(3, qint64(which));
    return s.step();
}

void Store::setPlaced(const QString &name, Place place, int which, bool on)
{
    // Both statements take name, place and which as the same three parameters, so one set of binds
    // serves either. Repeating a call changes nothing: placing twice hits ON CONFLICT DO NOTHING,
    // and removing what is not placed deletes no row.
    auto &s =
        on ? prepare(
                 "INSERT INTO aux_placements(name, place, which) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING")
           : prepare("DELETE FROM aux_placements WHERE name = ?1 AND place = ?2 AND which = ?3");
    Use u(s);
    s.bind(1, name).bind(2, placeName(place)).bind(3, qint64(which));
    s.run();
}

std::vector<AuxCommand> Store::auxCommands()
{
    // Filled in two passes: first the commands with empty toolbar and menu lists, then the
    // placements of each.
    std::vector<AuxCommand> rows;
    auto &s =
        prepare("SELECT name, command, folder, caption, tooltip, icon, large_icon, flags FROM aux_commands "
                "ORDER BY name");
    {
        Use u(s);
        while (s.step())
            rows.push_back(AuxCommand{s.text(0),
                                      s.text(1),
                                      s.text(2),
                                      s.text(3),
                                      s.text(4),
                                      s.text(5),
                                      s.text(6),
                                      int(s.integer(7)),
                                      {},
                                      {}});
    }
    auto &p = prepare("SELECT place, which FROM aux_placements WHERE name = ?1 ORDER BY place, which");
    for (auto &c : rows) {
        Use u(p);
        p.bind(1, c.name);
        // Rows arrive ordered by place and then number, so each list ends up ascending. For
        // example, (menu, 3), (toolbar, 1), (toolbar, 2) gives menus 3 and toolbars 1, 2.
        while (p.step())
            (p.text(0) == QLatin1String("toolbar") ? c.toolbars : c.menus).append(int(p.integer(1)));
    }
    return rows;
}

} // namespace cmhost
