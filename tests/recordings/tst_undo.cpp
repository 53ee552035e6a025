// A recording taken back whole: the program (in a process of its own, over its
// private channel) records a call for every contact of a served database of
// 10,000 contacts (QUORVANE_UNDO_CONTACTS; the sanitizer run takes fewer);
// the user then changes one of the advanced date fields; `cmhost undo` removes
// every record of the recording and puts back every date field it advanced,
// except the one changed since, which it names and leaves.
#include "cmhost.h"
#include "recorderrun.h"

#include "store/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace testing;

namespace {

int contactCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVANE_UNDO_CONTACTS", &ok);
    return ok && n > 0 ? n : 10000;
}

QMap<QString, QString> lastReach(CmHost &host)
{
    QMap<QString, QString> dates;
    for (const QJsonValue &v : host.show(QStringLiteral("contacts")).array()) {
        const QJsonObject o = v.toObject();
        dates.insert(o.value(QStringLiteral("1")).toString(), o.value(QStringLiteral("42")).toString());
    }
    return dates;
}

} // namespace

class TestUndo : public QObject {
    Q_OBJECT

private slots:
    void aWholeRecordingIsTakenBack()
    {
        const int contacts = contactCount();
        CmHost host;
        QVERIFY2(host.create(contacts, 3), qPrintable(host.lastError));
        const QMap<QString, QString> before = lastReach(host);
        QVERIFY2(host.serve(), qPrintable(host.lastError));

        const RecorderRun run =
            runRecorder({QStringLiteral("--folder"), host.folder(), QStringLiteral("--activity"),
                         QStringLiteral("Call"), QStringLiteral("--result"), QStringLiteral("0"),
                         QStringLiteral("--scope"), QStringLiteral("all")},
                        600000);
        QVERIFY2(run.normalExit && run.exitCode == 0 && run.ended, qPrintable(run.summary()));

        // The program's run is one recording, ended once its channel closed.
        QJsonObject recording;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray list =
                    QJsonDocument::fromJson(
                        host.run({QStringLiteral("recordings"), host.file(), QStringLiteral("--json")}))
                        .array();
                recording = list.size() == 1 ? list.at(0).toObject() : QJsonObject();
                return !recording.value(QStringLiteral("ended")).toString().isEmpty();
            }(),
            60000);
        const QMap<QString, QString> after = lastReach(host);
        QStringList advanced;
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (it.value() != before.value(it.key()))
                advanced << it.key();
        }
        QVERIFY(advanced.size() > contacts / 2);
        QCOMPARE(recording.value(QStringLiteral("records")).toInt(), contacts);
        QCOMPARE(recording.value(QStringLiteral("advanced")).toInt(), int(advanced.size()));
        QVERIFY2(recording.value(QStringLiteral("program")).toString().startsWith(QLatin1String("quorvane")),
                 qPrintable(recording.value(QStringLiteral("program")).toString()));

        // The user changes one of them afterwards.
        const QString changed = advanced.at(advanced.size() / 2);
        cmhost::Store::open(host.file())
            ->setFields(changed, {{cmhost::field::LastReach, QStringLiteral("2099-01-01")}});

        QByteArray out, err;
        QCOMPARE(host.exec({QStringLiteral("undo"), host.file(),
                            QString::number(recording.value(QStringLiteral("id")).toInteger())},
                           &out, &err),
                 0);
        QVERIFY2(out.contains(
                     QStringLiteral("%1 history records and 0 attachments removed, %2 date fields put back")
                         .arg(contacts)
                         .arg(advanced.size() - 1)
                         .toUtf8()),
                 out.constData());
        QVERIFY2(out.contains(QStringLiteral("contact %1  field 42").arg(changed).toUtf8()), out.constData());

        QVERIFY(host.show(QStringLiteral("history")).array().isEmpty());
        const QMap<QString, QString> undone = lastReach(host);
        int wrong = 0;
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QString expected = it.key() == changed ? QStringLiteral("2099-01-01") : it.value();
            if (undone.value(it.key()) != expected && ++wrong <= 5)
                qWarning("%s: %s, expected %s", qPrintable(it.key()), qPrintable(undone.value(it.key())),
                         qPrintable(expected));
        }
        QCOMPARE(wrong, 0);
    }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
