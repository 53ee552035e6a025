// The string table built into the executable, and text(k).
#include "automation/error.h"
#include "texts/maker.h"
#include "texts/texttable.h"

#include <QtTest>

using automation::AutomationError;
using texts::StringTable;

class TestTextTable : public QObject {
    Q_OBJECT
private slots:
    void blocks_data();
    void blocks();
    void holdsExactlyTheTwoBlocks();
    void supportAddressInTextZero();
    void sumIsSixteenBitSigned_data();
    void sumIsSixteenBitSigned();
    void parseKeepsTextsAsStored();
};

void TestTextTable::blocks_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("expected");
    const QString mail = QString::fromStdU16String(maker::supportEmail);
    QTest::newRow("en 0 support") << 100 << 0 << "Please contact " + mail + " with this error message.";
    QTest::newRow("fr 0 support") << 200 << 0 << QString::fromUtf8("Merci d'envoyer ce message d'erreur à ") + mail;
    QTest::newRow("en 38 spaces before ? and :") << 100 << 38 << "Problem ? Suggestion ? E-mail us at :";
    QTest::newRow("fr 38") << 200 << 38 << QString::fromUtf8("Problème ? Suggestion ? Contactez-nous à :");
    QTest::newRow("en 64 space before !") << 100 << 64 << "An instance of this program is already running !";
    QTest::newRow("fr 64") << 200 << 64 << QString::fromUtf8("Une copie de ce programme est déjà en marche !");
    QTest::newRow("en 65") << 100 << 65 << "E-mail";
    QTest::newRow("fr 65") << 200 << 65 << "E-mail";
    QTest::newRow("en 37 empty") << 100 << 37 << "";
    QTest::newRow("en 46 ampersand") << 100 << 46 << "B&renlow Free Add-Ons for ACT!";
    QTest::newRow("en 61 quotes") << 100 << 61
                                  << "If you enter a Received Call in ACT!, the \"Last Reach\" field, under the "
                                     "Status tab, does not get updated.";
    QTest::newRow("fr 5 ellipsis") << 200 << 5 << QString::fromUtf8("&À propos de...");
    QTest::newRow("en 42 no final space") << 100 << 42 << "Please open a database BEFORE running";
}

void TestTextTable::blocks()
{
    QFETCH(int, base);
    QFETCH(int, k);
    QFETCH(QString, expected);
    QCOMPARE(texts::lookup(StringTable::builtIn(), std::int16_t(base), std::int16_t(k)), expected);
}

void TestTextTable::holdsExactlyTheTwoBlocks()
{
    const auto &entries = StringTable::builtIn().entries();
    QList<int> ids;
    for (const auto &[id, text] : entries)
        ids << id;
    QList<int> expected;
    for (int k = 0; k <= 65; ++k)
        expected << 100 + k;
    for (int k = 0; k <= 65; ++k)
        expected << 200 + k;
    QCOMPARE(ids, expected);
    // Neighbours of the blocks are absent, so text(k) outside 0..65 fails.
    for (int id : {99, 166, 199, 266})
        QVERIFY_THROWS_EXCEPTION(AutomationError, texts::lookup(StringTable::builtIn(), 0, std::int16_t(id)));
}

void TestTextTable::supportAddressInTextZero()
{
    const QString mail = QString::fromStdU16String(maker::supportEmail);
    QVERIFY(mail.endsWith(QLatin1String(".example")));
    QVERIFY(StringTable::builtIn().find(100)->contains(mail));
    QVERIFY(StringTable::builtIn().find(200)->endsWith(mail));
}

void TestTextTable::sumIsSixteenBitSigned_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("number"); // 0: no failure
    QTest::newRow("english") << 100 << 65 << 0;
    QTest::newRow("overflow above") << 32767 << 1 << int(automation::err::Overflow);
    QTest::newRow("overflow below") << -32768 << -1 << int(automation::err::Overflow);
    QTest::newRow("no entry at the base 0") << 0 << 5 << 326;
}

void TestTextTable::sumIsSixteenBitSigned()
{
    QFETCH(int, base);
    QFETCH(int, k);
    QFETCH(int, number);
    try {
        const QString text = texts::lookup(StringTable::builtIn(), std::int16_t(base), std::int16_t(k));
        QCOMPARE(number, 0);
        QCOMPARE(text, QStringLiteral("E-mail"));
    } catch (const AutomationError &e) {
        QCOMPARE(e.number(), number);
        QVERIFY(!e.description().empty());
    }
}

void TestTextTable::parseKeepsTextsAsStored()
{
    const auto table = StringTable::parse("# a comment\n100\t  two spaces, a\ttab ?\n101\t\n102 no tab\n");
    QCOMPARE(*table.find(100), QStringLiteral("  two spaces, a\ttab ?"));
    QCOMPARE(*table.find(101), QString());
    QVERIFY(!table.find(102));
}

QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
