// One open database over its engine: statements cached by their SQL text,
// and transactions that run again when another writer got in the way.
#pragma once

#include "store/engine.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cmhost {

class Sql {
public:
    explicit Sql(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
    Sql(const Sql &) = delete;
    Sql &operator=(const Sql &) = delete;

    Engine &engine() { return *engine_; }
    // Swaps the engine (a reader's upgraded copy); the cached statements go.
    void replaceEngine(std::unique_ptr<Engine> engine);

    // The statement for this text, prepared once: the same text (wherever it
    // is held) finds the same statement.
    Statement &prepare(std::string_view sql);
    void execute(std::string_view script) { engine_->execute(script); }

    // Runs `body` in a transaction that writes, committed when it returns
    // and rolled back when it throws. A body that a concurrent writer made
    // fail (StoreError::Kind::Conflict) runs again, a few times, from the
    // start: it must do nothing but database work. Transactions do not nest:
    // inside one, `body` simply runs.
    template <typename F> void transaction(F &&body)
    {
        if (engine_->inTransaction()) {
            body();
            return;
        }
        runTransaction(std::function<void()>(std::forward<F>(body)));
    }

    // How many times a conflicting transaction is tried in all.
    static constexpr int attempts = 5;

private:
    void runTransaction(const std::function<void()> &body);
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unique_ptr<Engine> engine_;
    std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> statements_;
};

// The moment a row is stored: now, ISO 8601 (UTC).
QString nowIso();

} // namespace cmhost
