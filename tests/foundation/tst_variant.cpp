// Variant, Object and the ProgID factory of the automation core.
#include "recording.h"
#include "testutil.h"

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/factory.h"
#include "automation/variant.h"

#include <QtTest>

using namespace automation;

// Data table cells pass through Qt's metatype system, so the type is declared to it for
// addColumn<Variant> and QFETCH(Variant, value). The macro specialises a Qt template and has to
// stand at global scope, with the type's name fully qualified.
Q_DECLARE_METATYPE(automation::Variant)

class TestVariant : public QObject {
    Q_OBJECT
private slots:
    void typesKeepTheirType();
    void referencesReadAndWriteTheCallersVariables();
    void strictAccessorsRefuseOtherTypes();
    // Qt Test pairs a slot ending in _data with the slot of the same name: it fills the table
    // first, then runs the test once for each row.
    void toInt32_data();
    void toInt32();
    void truth();
    void toText_data();
    void toText();
    void toInt16Overflows();
    void emptyObjectVariableRaises91();
    void factory();
    void callsReachTheObjectInOrderWithTypes();
};

void TestVariant::typesKeepTheirType()
{
    QCOMPARE(Variant().type(), VarType::Empty);
    QCOMPARE(I2(150).type(), VarType::Int16);
    QCOMPARE(I2(150).asInt16(), std::int16_t(150));
    QCOMPARE(I4(-7).asInt32(), -7);
    // A Boolean reads back as a 16-bit number, -1 for true and 0 for false, so code that expects 1
    // for true would be wrong.
    QCOMPARE(Bool(true).asBool(), std::int16_t(-1));
    QCOMPARE(Bool(false).asBool(), std::int16_t(0));
    QCOMPARE(Text(u"CV").asText(), std::u16string(u"CV"));
    QCOMPARE(DateV(Date{45000.25}).asDate().value, 45000.25);
    // A null object pointer yields an Empty variant, not an object variant that holds null.
    QCOMPARE(Variant::object(nullptr).type(), VarType::Empty);
    QVERIFY(I2(1) != I4(1)); // same value, other type
    // Both sides read as -1, yet they differ: equality takes the type into account as well as the
    // value.
    QVERIFY(Bool(true) != I2(-1));
}

void TestVariant::referencesReadAndWriteTheCallersVariables()
{
    std::u16string id = u"42";
    std::int16_t position = 3;
    std::vector<std::int16_t> fields{25, 26};
    std::vector<std::u16string> values{u"a", u"b"};
    // These four refer to the locals above, which must outlive them. Being const protects only the
    // variant itself; the writes below go through it to the caller's variable.
    const Variant text = Ref(id), number = Ref(position), ints = Ref(fields), texts = Ref(values);
    QCOMPARE(text.type(), VarType::TextRef);
    QCOMPARE(text.asText(), std::u16string(u"42"));
    QCOMPARE(number.asInt16(), std::int16_t(3));
    text.assignRef(std::u16string(u"43"));
    number.assignRef(std::int16_t(4));
    ints.int16Array().push_back(27);
    texts.textArray()[1] = u"c";
    QCOMPARE(id, std::u16string(u"43"));
    QCOMPARE(position, std::int16_t(4));
    QCOMPARE(fields.size(), size_t(3));
    QCOMPARE(values[1], std::u16string(u"c"));
    // Text holds a value of its own with no caller's variable behind it, so writing back through
    // it is an error.
    QVERIFY_THROWS_EXCEPTION(AutomationError, Text(u"x").assignRef(std::u16string(u"y")));
}

void TestVariant::strictAccessorsRefuseOtherTypes()
{
    // Spelled out as try and catch because the number and description are checked too, not just
    // that something was thrown.
    try {
        (void)I4(1).asInt16();
        QFAIL("no failure");
    } catch (const AutomationError &e) {
        QCOMPARE(e.number(), err::DispTypeMismatch);
        QCOMPARE(e.description(), std::u16string(u"Type mismatch."));
    }
    // The strict accessors don't convert: the text "1" is refused here although toInt32 accepts
    // decimal text.
    QVERIFY_THROWS_EXCEPTION(AutomationError, Text(u"1").asInt32());
    QVERIFY_THROWS_EXCEPTION(AutomationError, I2(1).asText());
    QVERIFY_THROWS_EXCEPTION(AutomationError, Text(u"x").asObject());
    QVERIFY_THROWS_EXCEPTION(AutomationError, I2(0).asDate());
}

void TestVariant::toInt32_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<int>("expected");
    // A failure of 0 means the conversion must succeed and give the expected value; otherwise it
    // is the error number to be raised, and the expected cell is only a filler.
    QTest::addColumn<int>("failure");
    QTest::newRow("int16") << I2(-3) << -3 << 0;
    QTest::newRow("int32") << I4(70000) << 70000 << 0;
    QTest::newRow("bool true") << Bool(true) << -1 << 0;
    QTest::newRow("empty") << Variant() << 0 << 0;
    QTest::newRow("decimal text") << Text(u" 12 ") << 12 << 0;
    QTest::newRow("negative text") << Text(u"-5") << -5 << 0;
    QTest::newRow("empty text") << Text(u"") << 0 << int(err::TypeMismatch);
    QTest::newRow("letters") << Text(u"1a") << 0 << int(err::TypeMismatch);
    // Well-formed digits beyond the 32-bit limit of 2147483647 are an overflow, unlike "1a", which
    // is a type mismatch.
    QTest::newRow("too large") << Text(u"99999999999") << 0 << int(err::Overflow);
    QTest::newRow("date") << DateV(Date{1.0}) << 0 << int(err::TypeMismatch);
}

void TestVariant::toInt32()
{
    QFETCH(Variant, value);
    QFETCH(int, expected);
    QFETCH(int, failure);
    try {
        QCOMPARE(value.toInt32(), expected);
        // Reached only when nothing was thrown, so a row that should have failed is caught here
        // even if the value returned happens to equal its filler 0.
        QCOMPARE(failure, 0);
    } catch (const AutomationError &e) {
        QCOMPARE(e.number(), failure);
    }
}

void TestVariant::truth()
{
    QVERIFY(Bool(true).toTruth());
    QVERIFY(!Bool(false).toTruth());
    QVERIFY(I2(1).toTruth());
    QVERIFY(!I4(0).toTruth());
    QVERIFY(!Variant().toTruth());
}

void TestVariant::toText_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("failure");
    QTest::newRow("text") << Text(u"C-1") << "C-1" << 0;
    QTest::newRow("empty") << Variant() << "" << 0;
    QTest::newRow("int16") << I2(-7) << "-7" << 0;
    QTest::newRow("int32") << I4(70000) << "70000" << 0;
    QTest::newRow("true") << Bool(true) << "True" << 0;
    QTest::newRow("date") << DateV(Date{1.0}) << "" << int(err::TypeMismatch);
}

void TestVariant::toText()
{
    QFETCH(Variant, value);
    QFETCH(QString, expected);
    QFETCH(int, failure);
    // When toText throws, the inner comparison never runs and the error number is what counts.
    // When that comparison fails, it returns from the lambda only, but Qt Test has already
    // recorded the failure.
    QCOMPARE(testing::errorOf([&] { QCOMPARE(QString::fromStdU16String(value.toText()), expected); }), failure);
}

void TestVariant::toInt16Overflows()
{
    QCOMPARE(I4(-32768).toInt16(), std::int16_t(-32768));
    QCOMPARE(Text(u"12").toInt16(), std::int16_t(12));
    // 32768 is one above the largest 16-bit value, while -32768 above is the smallest and still
    // fits.
    QCOMPARE(testing::errorOf([] { (void)I4(32768).toInt16(); }), err::Overflow);
}

void TestVariant::emptyObjectVariableRaises91()
{
    Object nothing;
    try {
        nothing.call(u"MoveNext");
        QFAIL("no failure");
    } catch (const AutomationError &e) {
        QCOMPARE(e.number(), err::ObjectNotSet);
        QCOMPARE(e.description(), std::u16string(u"Object variable or With block variable not set"));
    }
}

void TestVariant::factory()
{
    ObjectFactory factory;
    auto log = std::make_shared<testing::CallLog>();
    int made = 0;
    // The creator runs again for each create, so two calls leave the counter at 2 and give two
    // distinct objects.
    factory.registerProgId(u"ACTOLE.APPOBJECT", [&] {
        ++made;
        return testing::makeObject("app", log);
    });
    // A creator that returns null is reported with the same error as a ProgID nobody registered.
    factory.registerProgId(u"ACTOLE.DATABASE", [] { return std::shared_ptr<Dispatch>(); });
    // An error raised inside a creator reaches the caller with its own number. The return type is
    // written out because a body without a return statement would be deduced as void.
    factory.registerProgId(u"ACTOLE.AUXCMDS", []() -> std::shared_ptr<Dispatch> { raise(err::ServerUnavailable); });

    Object a = factory.create(u"ACTOLE.APPOBJECT");
    Object b = factory.create(u"ACTOLE.APPOBJECT");
    QCOMPARE(made, 2);
    QVERIFY(a.ptr() != b.ptr());

    auto numberOf = [&](std::u16string_view progId) {
        return testing::errorOf([&] { factory.create(progId); });
    };
    QCOMPARE(numberOf(u"NO.SUCH"), err::CannotCreateObject);
    QCOMPARE(numberOf(u"ACTOLE.DATABASE"), err::CannotCreateObject);
    QCOMPARE(numberOf(u"ACTOLE.AUXCMDS"), err::ServerUnavailable);
    factory.unregisterProgId(u"ACTOLE.APPOBJECT");
    QCOMPARE(numberOf(u"ACTOLE.APPOBJECT"), err::CannotCreateObject);
}

void TestVariant::callsReachTheObjectInOrderWithTypes()
{
    auto log = std::make_shared<testing::CallLog>();
    auto users = testing::makeObject("users", log);
    // asInt16 reads through the reference to the caller's index: 2 added to the character '0'
    // gives '2', hence "user-2". This works for the single digits 0 to 9 only.
    users->handles(u"UniqueID", [](std::vector<Variant> &args) {
        return Text(u"user-" + std::u16string(1, char16_t(u'0' + args.at(0).asInt16())));
    });
    Object o(users);
    std::int16_t index = 2;
    std::u16string field = u"42";
    QCOMPARE(o.get(u"UniqueID", Ref(index)).asText(), std::u16string(u"user-2"));
    o.put(u"Data", Ref(field), DateV(Date{2.0}));
    o.callId(1, I4(0));
    // The log shows references as such, puts the assigned value after the index arguments, and
    // writes a call by number as # and that number.
    QCOMPARE(log->lines(), (QStringList{"users.UniqueID(Int16Ref 2)", "users.Data(TextRef \"42\", Date 2.000000)",
                                        "users.#1(Int32 0)"}));
    // The logged text doesn't tell a property put from a method call, so the kind is checked
    // separately.
    QCOMPARE(log->calls()[1].kind, CallKind::PropertyPut);
}

// Runs under QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVariant)
#include "tst_variant.moc"
