// Record locks that every connection to the database sees: a contact held on
// one desktop (an edit through automation, or its user holding it by hand) is
// refused on every other. A lock lasts as long as the connection that took
// it: the row of one whose process or session has ended is stale, and the
// next taker overwrites it. The engine tells a live holder from a dead one
// (Engine::holderAlive).
#include "store/store.h"

namespace cmhost {

std::optional<qint64> Store::contactKey(const QString &id)
{
    // A contact's row key never changes: read once.
    if (auto it = keys_.find(id); it != keys_.end())
        return it->second;
    auto &s = prepare("SELECT seq FROM contacts WHERE id = ?1");
    Use u(s);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return keys_.emplace(id, s.integer(0)).first->second;
}

void Store::keepLocks()
{
    // A connection made again (the server was lost) holds none of the old
    // session's locks: they are taken again, and their rows named anew.
    Engine &engine = sql_.engine();
    const QString mark = engine.holderMark();
    if (mark == heldMark_)
        return;
    heldMark_ = mark;
    for (auto it = held_.begin(); it != held_.end();) {
        if (!engine.claim(it->second)) {
            it = held_.erase(it); // another desktop took it meanwhile
            continue;
        }
        auto &s = prepare("UPDATE record_locks SET owner = ?2 WHERE contact_id = ?1");
        Use u(s);
        s.bind(1, it->first).bind(2, mark);
        s.run();
        ++it;
    }
}

HoldResult Store::holdContact(const QString &id, const LockHolder &me)
{
    keepLocks();
    HoldResult result;
    if (auto it = held_.find(id); it != held_.end()) {
        result.held = true;
        return result;
    }
    const auto key = contactKey(id);
    if (!key) {
        result.missing = true;
        return result;
    }
    Engine &engine = sql_.engine();
    if (!engine.claim(*key)) {
        result.holder = holderOf(id).value_or(LockHolder{});
        return result;
    }
    const QString mark = engine.holderMark();
    auto take = [&] {
        auto &s = prepare("INSERT INTO record_locks(contact_id, holder, desktop, owner, taken) "
                          "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(contact_id) DO UPDATE SET "
                          "holder = excluded.holder, desktop = excluded.desktop, owner = excluded.owner, "
                          "taken = excluded.taken");
        Use u(s);
        s.bind(1, id).bind(2, me.user).bind(3, me.desktop).bind(4, mark).bind(5, nowIso());
        s.run();
    };
    if (engine.claimsExclude()) {
        // Claimed: a row another connection left is stale.
        try {
            take();
        } catch (...) {
            engine.unclaim(*key);
            throw;
        }
        held_.emplace(id, *key);
        result.held = true;
        return result;
    }
    transaction([&] {
        result.holder.reset();
        auto &s = prepare("SELECT owner, holder, desktop FROM record_locks WHERE contact_id = ?1");
        {
            Use u(s);
            s.bind(1, id);
            if (s.step() && s.text(0) != mark && engine.holderAlive(s.text(0), *key)) {
                result.holder = LockHolder{s.text(1), s.text(2)};
                return;
            }
        }
        take();
    });
    if (result.holder) {
        engine.unclaim(*key);
        return result;
    }
    held_.emplace(id, *key);
    result.held = true;
    return result;
}

void Store::releaseContact(const QString &id)
{
    keepLocks();
    auto it = held_.find(id);
    if (it == held_.end())
        return;
    const qint64 key = it->second;
    held_.erase(it);
    Engine &engine = sql_.engine();
    auto &s = prepare("DELETE FROM record_locks WHERE contact_id = ?1 AND owner = ?2");
    Use u(s);
    s.bind(1, id).bind(2, engine.holderMark());
    s.run();
    engine.unclaim(key);
}

std::optional<LockHolder> Store::holderOf(const QString &id)
{
    keepLocks();
    if (held_.count(id))
        return std::nullopt;
    auto &s = prepare("SELECT l.owner, l.holder, l.desktop, c.seq FROM record_locks l "
                      "JOIN contacts c ON c.id = l.contact_id WHERE l.contact_id = ?1");
    Use u(s);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    Engine &engine = sql_.engine();
    if (s.text(0) == engine.holderMark() || !engine.holderAlive(s.text(0), s.integer(3)))
        return std::nullopt;
    return LockHolder{s.text(1), s.text(2)};
}

std::map<QString, LockHolder> Store::locksElsewhere()
{
    keepLocks();
    std::map<QString, LockHolder> locks;
    Engine &engine = sql_.engine();
    const QString mark = engine.holderMark();
    auto &s = prepare("SELECT l.contact_id, l.owner, l.holder, l.desktop, c.seq FROM record_locks l "
                      "JOIN contacts c ON c.id = l.contact_id");
    Use u(s);
    while (s.step())
        if (s.text(1) != mark && engine.holderAlive(s.text(1), s.integer(4)))
            locks.emplace(s.text(0), LockHolder{s.text(2), s.text(3)});
    return locks;
}

void Store::releaseAll() noexcept
{
    try {
        while (!held_.empty()) {
            const QString id = held_.begin()->first; // a copy: releasing erases the key
            releaseContact(id);
        }
    } catch (const StoreError &) {
        // The connection is going: what it held dies with it.
        held_.clear();
    }
}

} // namespace cmhost
