/*
 * Runs an empty test class: QtTest finds no slots there.
 */
#include <QTest>
class TestTransport : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
