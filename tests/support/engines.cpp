/*
 * Supplies the engine rows for data-driven tests and a fresh database name for the engine of each
 * row.
 */
#include "engines.h"

#include "pgserver.h"

#include <QTest>

namespace testing {

void engines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

QString NewDatabases::name(const QString &engine)
{
    if (engine == QLatin1String("sqlite"))
        return file(QStringLiteral("db"));
    return testpg::newDatabase();
}

QString NewDatabases::file(const QString &stem)
{
    // The counter rises first, so stem "db" gives db1.cmdb, then db2.cmdb.
    return dir_.filePath(stem + QString::number(++files_) + QStringLiteral(".cmdb"));
}

} // namespace testing
