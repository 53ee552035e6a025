// Opening a database: checks that it is a contact database of a schema this
// program reads, sets up its engine for writing, and upgrades an older schema.
#include "store/store.h"

#include "store/migrations.h"
#include "store/postgres.h"
#include "store/sqlite.h"

#include <QFileInfo>

namespace cmhost {

Store::Store(std::unique_ptr<Engine> engine, Location location)
    : sql_(std::move(engine)), location_(std::move(location)), display_(location_.display())
{
}

Store::~Store()
{
    releaseAll();
}

int Store::schemaVersion()
{
    return latestSchema();
}

bool Store::isNamedBy(const QString &name) const
{
    try {
        return Location::parse(name).sameDatabase(location_);
    } catch (const StoreError &) {
        return false;
    }
}

std::unique_ptr<Store> Store::open(const QString &name, Mode mode)
{
    Location location = Location::parse(name);
    std::unique_ptr<Engine> engine;
    if (location.isFile()) {
        const QString &path = location.target();
        const QFileInfo info(path);
        if (!info.exists())
            throw StoreError("no such database file: " + path.toStdString());
        if (!info.isFile())
            throw StoreError("not a database file: " + path.toStdString());
        engine = SqliteEngine::open(info.canonicalFilePath(), mode == Mode::ReadWrite);
    } else {
        engine = PostgresEngine::connect(location);
    }
    std::unique_ptr<Store> store(new Store(std::move(engine), std::move(location)));
    store->ready(mode);
    return store;
}

void Store::ready(Mode mode)
{
    const std::string name = display_.toStdString();
    Engine &engine = sql_.engine();
    const SchemaMarks marks = engine.marks();
    if (!marks.ours)
        throw StoreError(name + " is not a contact database");
    if (marks.version > latestSchema())
        throw StoreError(name + " was made by a newer cmhost (schema " + std::to_string(marks.version) + ")");
    if (marks.version < 1)
        throw StoreError(name + " has an unknown schema version");
    if (mode == Mode::ReadWrite)
        engine.startWriting();
    // Changes are looked for from now on.
    engine.changedElsewhere();
    if (marks.version == latestSchema())
        return;
    if (mode == Mode::ReadOnly)
        sql_.replaceEngine(engine.upgradableCopy());
    // Another process may be upgrading it at the same moment: the version is
    // read again once this one holds the schema.
    sql_.transaction([&] {
        sql_.engine().lockSchema();
        const int from = sql_.engine().marks().version;
        if (from < latestSchema())
            migrate(sql_, from);
    });
}

} // namespace cmhost
