// `cmhost show` as a person reads it: a table with the names of contacts,
// users, fields and history types, and `--json` as programs read it, keyed by
// field ID, unchanged.
#include "cmhost.h"

#include "store/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace testing;
using cmhost::Store;

// All test functions share one host whose file initTestCase fills once. The others only read it,
// so a record added there also changes the expected tables and the counts checked for JSON.
class TestShow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots; if a check in it fails, the test functions
    // are not run.
    void initTestCase();
    void table_data();
    void table();
    void jsonStaysKeyedByFieldId();

private:
    CmHost host;
};

void TestShow::initTestCase()
{
    // Three contacts and two users, the numbers of rows that the tables below expect.
    QVERIFY(host.create(3, 2));
    // A record of a known type by the second user, one of a type the contact
    // manager has no name for with a line break in its text, an attachment and
    // an add-on command.
    auto store = Store::open(host.file());
    // The expected tables show the order of these IDs: 0 is Alice Martin, 1 Bruno Kowal, 2 Chloé
    // Larsen. The first two are also the users.
    const auto ids = store->contactIds();
    // The contact comes before the record manager: ids 2 and 1 become the row with Chloé Larsen as
    // contact and Bruno Kowal as manager.
    store->addHistory({0, 0, "1", "Quarterly review", "3/9/2024 10:30:00 AM", ids.at(2), ids.at(1),
                       "2024-03-09T10:30:00", "2024-03-09T10:31:00Z"});
    store->addHistory({0, 0, "77", "Line one\nline two", "3/10/2024 09:00:00 AM", ids.at(0), ids.at(0),
                       "2024-03-10T09:00:00", "2024-03-10T09:01:00Z"});
    store->addAttachment(
        {0, ids.at(1), "/home/ann/Offer 2024.pdf", "Offer 2024.pdf", 2048, "2024-03-11T08:00:00Z"});
    cmhost::AuxCommand command{
        "Quorvane", "/usr/bin/quorvane", "/usr/bin", "Quorvane", "Launch", "", "", 1, {}, {}};
    store->putAux(command);
    // Two toolbars and no Tools menu, so that the table has to join the positions as "1,2" and
    // print "-" for the empty list.
    store->setPlaced("Quorvane", cmhost::Place::Toolbar, 1, true);
    store->setPlaced("Quorvane", cmhost::Place::Toolbar, 2, true);
}

// The expected texts are exact to the space. Columns are as wide as their widest cell plus two
// spaces, counted in characters and not in UTF-8 bytes ("Chloé Larsen" takes 12), and a row ends
// at its last filled cell.
void TestShow::table_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    QTest::newRow("contacts")
        << "contacts"
        << "ID             Name          Company            Record manager  Last Meeting  "
           "Last Reach  Last Attempt  Letter Date\n"
           "RPV5T7-FHJFJE  Alice Martin  Northwind Traders  Alice Martin                  "
           "2023-01-25\n"
           "BGZESE-U7PTCC  Bruno Kowal   Fjord Shipping     Bruno Kowal     2023-02-19\n"
           "QYXQKQ-25XBYQ  Chloé Larsen  Blue Heron Ltd     Alice Martin                  "
           "            2023-03-22\n";
    QTest::newRow("users") << "users"
                           << "Position  ID             Name\n"
                              "1         RPV5T7-FHJFJE  Alice Martin\n"
                              "2         BGZESE-U7PTCC  Bruno Kowal\n";
    // The type 77 has no name and is shown by its number, and the line break appears as a
    // backslash and an n, which keeps each record on one line.
    QTest::newRow("history")
        << "history"
        << "When                 Type            Contact       Record manager  Regarding\n"
           "2024-03-09 10:30:00  Call completed  Chloé Larsen  Bruno Kowal     Quarterly review\n"
           "2024-03-10 09:00:00  type 77         Alice Martin  Alice Martin    Line one\\nline two\n";
    QTest::newRow("attachments") << "attachments"
                                 << "Contact      Attached              Bytes  File\n"
                                    "Bruno Kowal  2024-03-11 08:00:00Z  2048   /home/ann/Offer 2024.pdf\n";
    QTest::newRow("commands") << "commands"
                              << "Name      Toolbars  Tools menus  Program\n"
                                 "Quorvane  1,2       -            /usr/bin/quorvane\n";
}

void TestShow::table()
{
    QFETCH(QString, what);
    QFETCH(QString, expected);
    const QByteArray out = host.run({QStringLiteral("show"), host.file(), what});
    // A null result is a failed run and shows the host's last error. Output that is empty but not
    // null gets past this check and fails in the comparison.
    QVERIFY2(!out.isNull(), qPrintable(host.lastError));
    QCOMPARE(QString::fromUtf8(out), expected);
}

void TestShow::jsonStaysKeyedByFieldId()
{
    // The size is checked before at(), which needs a valid index. Field 43 holds the date that the
    // table prints under Last Attempt.
    const QJsonArray contacts = host.show(QStringLiteral("contacts")).array();
    QCOMPARE(contacts.size(), 3);
    QCOMPARE(contacts.at(2).toObject().value("26").toString(), QStringLiteral("Chloé Larsen"));
    QCOMPARE(contacts.at(2).toObject().value("43").toString(), QStringLiteral("2023-03-22"));
    const QJsonArray history = host.show(QStringLiteral("history")).array();
    QCOMPARE(history.size(), 2);
    // The type stays the code "1" here, where the table says "Call completed", and the line break
    // below stays a real one.
    QCOMPARE(history.at(0).toObject().value("25").toString(), QStringLiteral("1"));
    QCOMPARE(history.at(1).toObject().value("26").toString(), QStringLiteral("Line one\nline two"));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestShow)
#include "tst_show.moc"
