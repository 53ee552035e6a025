// The import's preview: the count, the first contacts as they will be stored,
// and the contacts that are there already (same e-mail address, or same name
// and company), in the database or earlier in the same file.
#include "exchange/preview.h"

#include <QTest>

using namespace cmhost::exchange;

namespace {
// Passing {} as the index means that no contacts exist yet, so a match can then come only from the
// file itself.
ImportPreview read(const QByteArray &csv, const DuplicateIndex &index, int firstRows = 10)
{
    ReadOptions options;
    options.format = Format::Csv;
    return previewImport(csv, options, index, firstRows);
}

// ID-1 has a name, a company and an e-mail address, so it can match either way. ID-2 has only a
// name, which tests how empty companies and addresses compare.
DuplicateIndex database()
{
    DuplicateIndex index;
    index.addExisting(QStringLiteral("ID-1"), QStringLiteral("Ann Lee"), QStringLiteral("Acme"),
                      QStringLiteral("ann@acme.example"));
    index.addExisting(QStringLiteral("ID-2"), QStringLiteral("Bo Ek"), QString(), QString());
    return index;
}
} // namespace

// Each test builds a small CSV text in memory, runs it through previewImport and checks the
// counts, duplicates and first contacts. The last pair uses Problems alone, without an import.
class TestPreview : public QObject {
    Q_OBJECT

private slots:
    // A row is one data line under the header Name,Company,E-mail. An empty reason means that no
    // duplicate is expected.
    void duplicates_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("existing");
        // The reason quotes the address as the file spells it, not as the database has it.
        QTest::newRow("same e-mail, other case")
            << QByteArray("Someone,,ANN@Acme.example") << "same e-mail address (ANN@Acme.example)"
            << "ID-1";
        QTest::newRow("same name and company")
            << QByteArray("Ann Lee,Acme,other@x.example") << "same name and company"
            << "ID-1";
        // Spaces at the ends, the double space inside and the case are all ignored, so " ann  LEE
        // " equals "Ann Lee".
        QTest::newRow("same name and company, spacing and case")
            << QByteArray(" ann  LEE ,ACME,") << "same name and company"
            << "ID-1";
        // Two empty companies count as the same company.
        QTest::newRow("same name, no company") << QByteArray("Bo Ek,,") << "same name and company"
                                               << "ID-2";
        QTest::newRow("same name, another company") << QByteArray("Ann Lee,Other,") << ""
                                                    << "";
        QTest::newRow("same company, another name") << QByteArray("Al Lee,Acme,") << ""
                                                    << "";
        // Empty fields must not match each other: ID-2 has no company or e-mail address either.
        QTest::newRow("nothing to compare") << QByteArray(",,") << ""
                                            << "";
    }

    void duplicates()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, reason);
        QFETCH(QString, existing);
        const ImportPreview p = read("Name,Company,E-mail\r\n" + row + "\r\n", database());
        if (reason.isEmpty()) {
            QCOMPARE(p.duplicateCount, 0);
            // Without a duplicate the list has no front() to look at.
            return;
        }
        QCOMPARE(p.duplicateCount, 1);
        QCOMPARE(p.duplicates.front().reason, reason);
        QCOMPARE(p.duplicates.front().existingId, existing);
        QCOMPARE(p.duplicates.front().line, 2);
    }

    // A contact that repeats one earlier in the file is found, with that line.
    void duplicatesWithinTheFile()
    {
        const ImportPreview p =
            read("Name,E-mail\r\nA,a@x.example\r\nB,b@x.example\r\nC,a@x.example\r\n", {});
        QCOMPARE(p.count, 3);
        QCOMPARE(p.duplicateCount, 1);
        QCOMPARE(p.duplicates.front().line, 4);
        QCOMPARE(p.duplicates.front().otherLine, 2);
        // An empty existingId marks a match inside the file; otherLine then tells where.
        QVERIFY(p.duplicates.front().existingId.isEmpty());
    }

    void theFirstRowsAsTheyWillBeStored()
    {
        QByteArray csv("First Name,Last Name\r\n");
        for (int i = 0; i < 30; ++i)
            csv += "F" + QByteArray::number(i) + ",L" + QByteArray::number(i) + "\r\n";
        // The limit cuts only the contacts kept for display; all 30 are still counted.
        const ImportPreview p = read(csv, {}, 5);
        QCOMPARE(p.count, 30);
        QCOMPARE(int(p.first.size()), 5);
        QCOMPARE(p.first[4].value(Field::Name), QStringLiteral("F4 L4"));
        QCOMPARE(p.first[4].line, 6);
    }

    void progressIsToldAndCanStop()
    {
        QByteArray csv("Name\r\n");
        for (int i = 0; i < 5000; ++i)
            csv += "N" + QByteArray::number(i) + "\r\n";
        std::vector<double> told;
        ReadOptions options;
        options.format = Format::Csv;
        // The callback returns true the first time and false the second, which stops the import.
        // The preview keeps what was counted up to then, 2048 of 5000 contacts.
        const ImportPreview p = previewImport(csv, options, {}, 10, [&](double f) {
            told.push_back(f);
            return told.size() < 2;
        });
        QCOMPARE(int(told.size()), 2);
        QVERIFY(told[0] > 0 && told[0] < told[1] && told[1] < 1);
        QCOMPARE(p.count, 2048);
    }

    void problemsAreDescribedWithTheirLines_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("text");
        QTest::newRow("once") << 1 << "line 2: x";
        QTest::newRow("twice") << 2 << "lines 2 and 3: x";
        QTest::newRow("three times") << 3 << "lines 2, 3 and 4: x";
        QTest::newRow("more than are kept") << 14 << "lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 4 more: x";
    }

    void problemsAreDescribedWithTheirLines()
    {
        QFETCH(int, times);
        QFETCH(QString, text);
        Problems problems;
        for (int i = 0; i < times; ++i)
            problems.warning(i + 2, QStringLiteral("x"));
        // Problems with the same text are merged into one entry that collects their lines.
        QCOMPARE(int(problems.list().size()), 1);
        QCOMPARE(problems.list().front().describe(), text);
        QVERIFY(!problems.hasErrors());
    }
};

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
