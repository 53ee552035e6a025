// The conversions the program's steps make, and their failures.
#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QtTest>

using namespace automation;

// Makes Variant usable as a data table column: toDate_data() adds such a column and toDate()
// fetches it with QFETCH. The macro has to stand at global scope, hence the full name in spite of
// the using line above.
Q_DECLARE_METATYPE(automation::Variant)

class TestConvert : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: textToDouble_data() fills the table, then textToDouble()
    // runs once per row. Renaming one of a pair without the other leaves the test without its
    // rows.
    void textToDouble_data();
    void textToDouble();
    void automationDates_data();
    void automationDates();
    void toDate_data();
    void toDate();
    void dateTimeTextReadsBackTheSameMoment_data();
    void dateTimeTextReadsBackTheSameMoment();
    void dateTimeTextHasFourDigitYear();
    void dateTimeTextInEveryLocale();
    void timeFormatWithoutZone_data();
    void timeFormatWithoutZone();
    void stamps();
};

void TestConvert::textToDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("fails");
    QTest::newRow("zero") << "0" << 0.0 << false;
    QTest::newRow("one") << "1" << 1.0 << false;
    QTest::newRow("blanks around") << " 2.5 " << 2.5 << false;
    QTest::newRow("negative") << "-1" << -1.0 << false;
    // In the failing rows the 0.0 is a filler: textToDouble() compares it only when a value came
    // back. Empty and blank text must fail, not turn into zero, even though blanks around a number
    // are accepted.
    QTest::newRow("empty") << "" << 0.0 << true;
    QTest::newRow("blank") << "  " << 0.0 << true;
    QTest::newRow("word") << "yes" << 0.0 << true;
    QTest::newRow("trailing letters") << "1x" << 0.0 << true;
}

void TestConvert::textToDouble()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QFETCH(bool, fails);
    // Both outcomes are checked against the row. A value returned for a failing row stops at
    // QVERIFY(!fails), and an AutomationError for a good row stops at QVERIFY(fails) in the
    // handler.
    try {
        const double value = automation::textToDouble(text);
        QVERIFY(!fails);
        QCOMPARE(value, expected);
    } catch (const AutomationError &e) {
        QVERIFY(fails);
        QCOMPARE(e.number(), err::TypeMismatch);
        QCOMPARE(e.description(), std::u16string(u"Type mismatch"));
    }
}

void TestConvert::automationDates_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<double>("value");
    // Whole days count from 1899-12-30, so 1900-01-01 is 2, and the fraction is the time of day:
    // noon adds .5, six in the morning .25.
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("1900-01-01") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
    QTest::newRow("noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << 36526.5;
    QTest::newRow("six in the morning") << QDateTime(QDate(2026, 12, 14), QTime(6, 0)) << 46370.25;
    // Before the epoch the fraction still counts forward from midnight, but is written with the
    // day's minus sign: day -1 at 06:00 is -1.25. Plain addition would give -1 + 0.25 = -0.75.
    QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
}

void TestConvert::automationDates()
{
    QFETCH(QDateTime, moment);
    QFETCH(double, value);
    // Each row is checked in both directions, so the two conversions must stay exact inverses,
    // negative values included.
    QCOMPARE(toAutomationDate(moment).value, value);
    QCOMPARE(fromAutomationDate(Date{value}), moment);
}

void TestConvert::toDate_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("fails");
    // The locale that writes the row's text must be the one toDate() reads it with, so both use
    // the C locale.
    const QLocale c = QLocale::c();
    QTest::newRow("a date stays") << DateV(Date{46370.5}) << 46370.5 << false;
    QTest::newRow("locale date text")
        << Text(dateTimeText(QDate(2026, 12, 14), QTime(6, 0), c)) << 46370.25 << false;
    QTest::newRow("iso text") << Text(u"2026-12-14T12:00:00") << 46370.5 << false;
    QTest::newRow("empty text") << Text(u"") << 0.0 << true;
    QTest::newRow("garbage") << Text(u"next week") << 0.0 << true;
    // A number is not taken as a day count: I2(5) is a type mismatch, not 1900-01-04. An empty
    // Variant is refused too and does not become day 0.
    QTest::newRow("number") << I2(5) << 0.0 << true;
    QTest::newRow("nothing") << Variant() << 0.0 << true;
}

void TestConvert::toDate()
{
    QFETCH(Variant, value);
    QFETCH(double, expected);
    QFETCH(bool, fails);
    try {
        const Date d = automation::toDate(value, QLocale::c());
        QVERIFY(!fails);
        QCOMPARE(d.value, expected);
    } catch (const AutomationError &e) {
        QVERIFY(fails);
        QCOMPARE(e.number(), err::TypeMismatch);
    }
}

void TestConvert::dateTimeTextReadsBackTheSameMoment_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"C", "en_US", "en_GB", "fr_FR", "de_DE", "ja_JP", "ru_RU"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestConvert::dateTimeTextReadsBackTheSameMoment()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    // The moments are chosen to show up misreadings: 2 January 1999 would come back as 1 February
    // if day and month were swapped, or in another century if the year were cut to 99. One second
    // past midnight and half past noon try both twelves of a 12-hour clock.
    for (const QDateTime &moment :
         {QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)), QDateTime(QDate(1999, 1, 2), QTime(0, 0, 1)),
          QDateTime(QDate(2030, 7, 31), QTime(12, 30, 5))}) {
        const QString text = dateTimeText(moment.date(), moment.time(), l);
        const auto back = parseDateTimeText(text, l);
        QVERIFY2(back.has_value(), qPrintable(text));
        QCOMPARE(*back, moment);
    }
    // Unreadable text gives an empty optional, neither an exception nor a default date.
    QVERIFY(!parseDateTimeText(QStringLiteral("31/31/31 99:99"), l));
}

void TestConvert::dateTimeTextHasFourDigitYear()
{
    // The year is written in full where a locale's short date may have two digits, while the rest
    // follows the locale: en_US pads neither day nor hour, de_DE pads both and uses 24 hours.
    const QString text = dateTimeText(QDate(2026, 3, 4), QTime(5, 6, 7), QLocale(QStringLiteral("en_US")));
    QCOMPARE(text, QStringLiteral("3/4/2026 5:06:07 AM"));
    QCOMPARE(dateTimeText(QDate(2026, 3, 4), QTime(17, 6, 7), QLocale(QStringLiteral("de_DE"))),
             QStringLiteral("04.03.2026 17:06:07"));
}

// Every locale Qt knows: the text carries no time zone, nor what set one
// apart, and reads back under its locale to the same second.
void TestConvert::dateTimeTextInEveryLocale()
{
    // The abbreviation depends on the machine and may be empty. The isEmpty() test below is needed
    // because every text contains the empty string, which would mark every locale as faulty.
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    const QList<QDateTime> moments = {
        QDateTime(QDate(2026, 12, 14), QTime(21, 27, 59)), QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)),
        QDateTime(QDate(1999, 1, 2), QTime(0, 0, 1)), QDateTime(QDate(2030, 7, 31), QTime(12, 30, 5))};
    QStringList faults;
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Keeps the test from passing on an empty or very short list, where the loop would check next
    // to nothing.
    QVERIFY(locales.size() > 500);
    for (const QLocale &l : locales) {
        // Faults are collected, not asserted one by one, so a single run names up to 20 of them
        // and not just the first.
        for (const QDateTime &moment : moments) {
            const QString text = dateTimeText(moment.date(), moment.time(), l);
            const auto back = readDateTimeText(text, l);
            // Empty brackets count as a trace of the zone: they are what remains when only the
            // name inside them is taken out.
            const bool hasZone = (!zone.isEmpty() && text.contains(zone)) ||
                                 text.contains(QLatin1String("UTC")) || text.contains(QLatin1String("GMT")) ||
                                 text.contains(QLatin1String("()")) || text.contains(QLatin1String("[]"));
            const QChar last = text.back();
            // A blank, comma or opening bracket at the end is a separator left behind by a removed
            // zone. The test of back must come before *back, which needs a value.
            if (hasZone || last.isSpace() || last == u',' || last == u'(' || last == u'[' || !back ||
                *back != moment)
                faults << QStringLiteral("%1: \"%2\" reads %3")
                              .arg(l.name(), text,
                                   back ? back->toString(Qt::ISODate) : QStringLiteral("nothing"));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(QLatin1Char('\n'))));
}

void TestConvert::timeFormatWithoutZone_data()
{
    QTest::addColumn<QString>("locale");
    // The expected format in QLocale's letters. The row names say where the zone stands in the
    // locale's own long format; separators, padding and day period must survive its removal.
    QTest::addColumn<QString>("format");
    // clang-format off
    QTest::newRow("zone at the end") << "en_US" << "h:mm:ss AP";
    QTest::newRow("zone in brackets") << "es_ES" << "H:mm:ss";
    QTest::newRow("zone first") << "zh_HK" << "APh:mm:ss";
    QTest::newRow("zone after a comma") << "be_BY" << "HH:mm:ss";
    QTest::newRow("day period and zone in brackets") << "zh_TW" << "APh:mm:ss";
    // Text in quotes is literal and must be kept whole, with its quotes: the h in 'h' is a letter
    // to print, not an hour field.
    QTest::newRow("quoted text before") << "nds_DE" << "'Klock' H.mm:ss";
    QTest::newRow("quoted text after") << "fr_CH" << "HH.mm:ss 'h'";
    // clang-format on
}

void TestConvert::timeFormatWithoutZone()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QCOMPARE(timeFormat(QLocale(locale)), format);
}

void TestConvert::stamps()
{
    // Every field is padded to a fixed width, 5:06:07 giving 050607. Text order depends on it:
    // without padding, 9 o'clock would sort after 10.
    QCOMPARE(stamp(QDate(2026, 3, 4), QTime(5, 6, 7)), QStringLiteral("20260304050607"));
    QCOMPARE(stamp(QDateTime(QDate(2026, 12, 14), QTime(23, 0, 59))), QStringLiteral("20261214230059"));
    // Stamps compare as texts in time order.
    QVERIFY(stamp(QDate(2026, 12, 14), QTime(9, 0, 0)) < stamp(QDate(2026, 12, 14), QTime(10, 0, 0)));
}

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
