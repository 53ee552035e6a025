/*
 * Keeps prepared statements tied to the engine that made them, and reruns a whole transaction
 * after a conflict.
 */
#include "store/sql.h"

#include <QDateTime>

namespace cmhost {

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

std::string spellTypes(std::string_view script, std::string_view key, std::string_view serial)
{
    std::string out;
    out.reserve(script.size());
    for (std::size_t i = 0; i < script.size();) {
        // Inserted text is not scanned again; compare stops at the script's end, so a short tail
        // is safe to test.
        if (script.compare(i, 5, "{key}") == 0) {
            out += key;
            i += 5;
        } else if (script.compare(i, 8, "{serial}") == 0) {
            out += serial;
            i += 8;
        } else {
            out += script[i++];
        }
    }
    return out;
}

void Sql::replaceEngine(std::unique_ptr<Engine> engine)
{
    // Statements hold the old engine's connection, so they are finalized before it closes.
    // References from prepare die here.
    statements_.clear();
    engine_ = std::move(engine);
}

Statement &Sql::prepare(std::string_view sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(std::string(sql), engine_->prepare(sql)).first;
    // Not reset here: a cached statement keeps its last bindings and position.
    return *it->second;
}

void Sql::runTransaction(const std::function<void()> &body)
{
    for (int attempt = 1;; ++attempt) {
        engine_->begin();
        try {
            body();
            // Inside the try, so a conflict at commit also reruns the body; the fifth conflict is
            // thrown to the caller.
            engine_->commit();
            return;
        } catch (const StoreError &e) {
            engine_->rollback();
            if (e.kind() != StoreError::Kind::Conflict || attempt == attempts)
                throw;
        } catch (...) {
            engine_->rollback();
            throw;
        }
    }
}

} // namespace cmhost
