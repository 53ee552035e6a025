// The manual pages and the command lines they describe stay one: every
// command, ctl action and option that cmhost's parser knows is in cmhost(1),
// every option of the program's help in quorvane(1), and each page says
// nothing of an option that the parser does not know.
#include "cli/cli.h"
#include "cli/command.h"

#include "cmdline/helptext.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString source(const QString &page)
{
    QFile f(QStringLiteral(QUORVANE_SOURCE_DIR "/docs/man/%1.1.scd").arg(page));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The options a page writes in bold ("*--close-timeout*").
QSet<QString> boldOptions(const QString &text)
{
    QSet<QString> options;
    static const QRegularExpression bold(QStringLiteral(R"(\*(--?[a-z][a-z-]*)\*)"));
    for (auto it = bold.globalMatch(text); it.hasNext();)
        options.insert(it.next().captured(1));
    return options;
}

void addOptions(const cmhost::Command &command, QSet<QString> *options)
{
    for (const auto &option : command.options)
        for (const auto &name : option.names())
            options->insert(cmdline::spelled(name));
    for (const auto &action : command.actions)
        addOptions(action, options);
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private slots:
    void cmhostPageHasEveryCommand();
    void optionsAreThoseOfTheParser_data();
    void optionsAreThoseOfTheParser();
};

void TestManual::cmhostPageHasEveryCommand()
{
    const QString page = source(QStringLiteral("cmhost"));
    QVERIFY(!page.isEmpty());
    for (const auto &command : cmhost::commands()) {
        QVERIFY2(page.contains(QStringLiteral("\n## %1\n").arg(command.name)), qPrintable(command.name));
        QVERIFY2(page.contains(QStringLiteral("*cmhost %1*").arg(command.name)), qPrintable(command.name));
        for (const auto &action : command.actions)
            QVERIFY2(page.contains(QStringLiteral("*%1*").arg(action.name)),
                     qPrintable(command.name + QLatin1Char(' ') + action.name));
    }
}

void TestManual::optionsAreThoseOfTheParser_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("parserOptions");
    QSet<QString> cmhostOptions{"-h", "--help", "-v", "--version"};
    for (const auto &command : cmhost::commands())
        addOptions(command, &cmhostOptions);
    QTest::newRow("cmhost(1)") << "cmhost" << QStringList(cmhostOptions.begin(), cmhostOptions.end());
    QTest::newRow("quorvane(1)") << "quorvane" << QStringList{"-h", "--help", "-v", "--version"};
}

void TestManual::optionsAreThoseOfTheParser()
{
    QFETCH(QString, page);
    QFETCH(QStringList, parserOptions);
    const QSet<QString> inPage = boldOptions(source(page));
    const QSet<QString> inParser(parserOptions.begin(), parserOptions.end());
    QSet<QString> missing = inParser - inPage, unknown = inPage - inParser;
    // Qt's own options, which the program lets through, are named in the
    // page as Qt's.
    unknown -= QSet<QString>{"-style", "-platform", "-reverse"};
    QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.begin(), missing.end()).join(' ')));
    QVERIFY2(unknown.isEmpty(), qPrintable(QStringList(unknown.begin(), unknown.end()).join(' ')));
}

QTEST_GUILESS_MAIN(TestManual)
#include "tst_manual.moc"
