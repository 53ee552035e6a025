/*
 * Turns the words after the program's name into one outcome, with the text to print and the exit
 * code, and leaves printing and exiting to the caller. readCommandLine fills one parser with the
 * program's options and Qt's, then tests for parse errors, help, version and stray words in that
 * order; the first that applies decides. The help lists the same ownOptions the parser is given,
 * so an option added there appears in both.
 */
#include "app/commandline.h"

#include "cmdline/helptext.h"
#include "texts/maker.h"

#include <QCommandLineParser>

namespace app {

namespace {

const QString program = QStringLiteral("quorvane");

QString version()
{
    return QStringLiteral("%1 %2.%3.%4")
        .arg(QString::fromUtf16(maker::title))
        .arg(maker::versionMajor)
        .arg(maker::versionMinor)
        .arg(maker::versionRevision);
}

QList<QCommandLineOption> ownOptions()
{
    // Both names belong to one option, so asking the parser for "help" also finds -h.
    return {
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the program's version.")}};
}

// The options QGuiApplication and QApplication read themselves, with a value
// or without; the parser only lets them through.
QList<QCommandLineOption> qtOptions()
{
    QList<QCommandLineOption> options;
    // The value name makes the parser take the next word as the option's value. Without it,
    // "fusion" in "-style fusion" would count as a stray argument and be refused.
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "geometry", "qwindowicon", "qwindowtitle", "title", "session", "display", "name",
                             "style", "stylesheet", "qmljsdebugger"})
        options.append(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
    // These have no value name, so a word after -reverse is not swallowed as its value.
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        options.append(QCommandLineOption(QString::fromLatin1(name)));
    // The loop goes by reference so that the flag is set on the options in the returned list, not
    // on copies.
    for (auto &option : options)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return options;
}

const QString usageLine = QStringLiteral("Usage: quorvane [--help | --version | Qt's options]\n");

QString help()
{
    return usageLine + QLatin1Char('\n') +
           cmdline::wrap(QStringLiteral(
               "Quorvane records history into the database open in the running contact manager: a call, "
               "meeting, to-do, note, letter, fax, e-mail or attachment, for the current contact, the "
               "current "
               "lookup or all contacts, with the contact's date field (such as Last Reach) moved on where "
               "the "
               "activity names one. It opens its window, where you choose what to record; the contact "
               "manager must be running with a database open (cmhost serve FILE).")) +
           QStringLiteral("\nOptions:\n") + cmdline::optionsHelp(ownOptions()) + QLatin1Char('\n') +
           cmdline::wrap(
               QStringLiteral("Qt's own options (-style NAME, -platform NAME, -reverse, ...) work as "
                              "in every Qt program.")) +
           QStringLiteral("The manual: man quorvane\n");
}

CommandLine refused(const QString &message)
{
    // One arg call with three texts fills all the places in a single pass, so a "%1" typed by the
    // user and quoted in the message stays as it is.
    return {CommandLine::Action::Refused,
            QStringLiteral("%1: %2\n\n%3\n`quorvane --help` tells more.\n").arg(program, message, usageLine),
            2};
}

} // namespace

CommandLine readCommandLine(const QStringList &args)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash (-style); ours with two, or one
    // letter (-h).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(ownOptions());
    parser.addOptions(qtOptions());
    // parse() expects the program's name as the first word and reports failure by its result;
    // process() would print and exit by itself.
    if (!parser.parse(QStringList{program} + args))
        return refused(cmdline::parseError(parser));
    // Help is tested before version and stray words, so "--version --help extra" still shows the
    // help.
    if (parser.isSet(QStringLiteral("help")))
        return {CommandLine::Action::Help, help(), 0};
    if (parser.isSet(QStringLiteral("version")))
        return {CommandLine::Action::Version, version() + QLatin1Char('\n'), 0};
    if (!parser.positionalArguments().isEmpty())
        return refused(QStringLiteral("unexpected argument \"%1\" (the program takes none)")
                           .arg(parser.positionalArguments().first()));
    // The defaults mean Run, with no text and exit code 0.
    return {};
}

QString noDisplayMessage()
{
    return QStringLiteral(
        "quorvane: no display to show its window on (DISPLAY and WAYLAND_DISPLAY are not set); "
        "start it in a desktop session\n");
}

} // namespace app
