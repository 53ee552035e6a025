/*
 * Turns a command line into one command's run, and writes the help and usage texts from the same
 * Command entries. The first word decides: help, a command's name, a lone database file, or else
 * the program's own options. A command with actions hands the remaining words to the named action
 * by recursion; one without them has its options parsed and its function called. A UsageError
 * thrown on that path becomes a message with the command's forms and exit code 2, while help goes
 * to standard output with 0.
 */
#include "cli/cli.h"
#include "cli/command.h"

#include "cmdline/helptext.h"

namespace cmhost {

namespace {

const QString program = QStringLiteral("cmhost");

QCommandLineOption helpOption()
{
    return {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
}

QCommandLineOption versionOption()
{
    return {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows cmhost's version.")};
}

const Command *find(const QList<Command> &list, const QString &name)
{
    // The pointer returned leads into `list` itself, so it is good only as long as that list is;
    // the lists searched here belong to the static one in commands().
    for (const auto &c : list)
        if (c.name == name)
            return &c;
    return nullptr;
}

// A command, and the words that reach it ("cmhost ctl").
struct Reached {
    // Only a reference: the Command must outlive this. `path` stops short of the command's own
    // name, which line() adds, so a path of "cmhost" with the command copy gives "cmhost copy".
    const Command &command;
    QString path;
    QString line() const { return path + QLatin1Char(' ') + command.name; }
};

// Every form of the command, with its actions' forms, as a line each.
QStringList forms(const Reached &r)
{
    QStringList lines;
    if (!r.command.actions.isEmpty()) {
        // The line of this command becomes the path of its actions, so each form comes out with
        // all the words that reach it. A command with actions shows only their forms, not its own.
        for (const auto &action : r.command.actions)
            lines << forms({action, r.line()});
    } else if (r.command.forms.isEmpty()) {
        lines << r.line();
    } else {
        for (const auto &form : r.command.forms)
            lines << r.line() + QLatin1Char(' ') + form;
    }
    return lines;
}

QString usageBlock(const QStringList &lines)
{
    QString text;
    // The seven spaces are as wide as "Usage: ", so the later forms line up under the first.
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + lines.at(i) +
                QLatin1Char('\n');
    return text;
}

QStringList overviewForms()
{
    QStringList lines;
    for (const auto &c : commands())
        lines << forms({c, program});
    lines << program + QStringLiteral(" FILE        (the same as: cmhost serve FILE)")
          << program + QStringLiteral(" help [COMMAND]") << program + QStringLiteral(" --version");
    return lines;
}

const QString manual = QStringLiteral("The manual: man cmhost\n");

QString overview()
{
    QList<cmdline::HelpRow> rows;
    for (const auto &c : commands())
        rows.append({c.name, c.summary});
    rows.append({QStringLiteral("help"), QStringLiteral("Shows the help of a command, or this.")});
    return usageBlock(overviewForms()) + QLatin1Char('\n') +
           cmdline::wrap(QStringLiteral(
               "cmhost is the contact manager that Quorvane records into: it makes contact databases "
               "(*.cmdb files), serves one as the running contact manager with its window, and shows what "
               "they hold.")) +
           QStringLiteral("\nCommands:\n") + cmdline::helpTable(rows) + QStringLiteral("\nOptions:\n") +
           cmdline::optionsHelp({helpOption(), versionOption()}) + QLatin1Char('\n') +
           cmdline::wrap(
               QStringLiteral("`cmhost help COMMAND` (or `cmhost COMMAND --help`) shows a command's "
                              "forms and options.")) +
           manual;
}

QString commandHelp(const Reached &r)
{
    const Command &c = r.command;
    QString text = usageBlock(forms(r)) + QLatin1Char('\n');
    text += cmdline::wrap(c.description.isEmpty() ? c.summary : c.description);
    if (!c.actions.isEmpty()) {
        QList<cmdline::HelpRow> rows;
        for (const auto &action : c.actions)
            rows.append({action.name, action.summary});
        text += QStringLiteral("\nActions:\n") + cmdline::helpTable(rows);
    }
    QList<QCommandLineOption> options = c.options;
    // The help option is not in a command's own list; it is added here as runCommand adds it to
    // the parser, so that the help shows what is accepted.
    options << helpOption();
    text += QStringLiteral("\nOptions:\n") + cmdline::optionsHelp(options);
    if (!c.actions.isEmpty())
        text += QLatin1Char('\n') +
                cmdline::wrap(QStringLiteral("`%1 help %2 ACTION` shows an action's forms and options.")
                                  .arg(program, c.name));
    return text + QLatin1Char('\n') + manual;
}

int usage(const QString &message, const QStringList &lines, const QString &more)
{
    err() << program << ": " << message << "\n\n"
          << usageBlock(lines) << '\n'
          << cmdline::wrap(QStringLiteral("`%1` tells more.").arg(more));
    err().flush();
    return 2;
}

int overviewUsage(const QString &message)
{
    return usage(message, overviewForms(), QStringLiteral("cmhost --help"));
}

int help(const QString &text)
{
    out() << text;
    out().flush();
    return 0;
}

// Runs the command reached with `args`, the words after its name.
int runCommand(const Reached &r, QStringList args)
{
    const Command &c = r.command;
    // Each level of the recursion has its own try, so an action's bad usage is caught in the inner
    // call and shows that action's forms, not those of the whole command.
    try {
        if (!c.actions.isEmpty()) {
            if (args.isEmpty())
                throw UsageError{QStringLiteral("%1 needs an action").arg(c.name)};
            const QString first = args.takeFirst();
            // Help is looked for before the action's name, as a first word with a dash would
            // otherwise be refused below.
            if (first == QLatin1String("-h") || first == QLatin1String("--help"))
                return help(commandHelp(r));
            if (const Command *action = find(c.actions, first))
                return runCommand({*action, r.line()}, args);
            throw UsageError{first.startsWith(QLatin1Char('-'))
                                 ? QStringLiteral("%1 needs an action before any option").arg(c.name)
                                 : QStringLiteral("unknown %1 action \"%2\"").arg(c.name, first)};
        }
        QCommandLineParser parser;
        parser.addOptions(c.options);
        parser.addOption(helpOption());
        if (c.argumentsOnly) {
            // After the "--" put in front below, the parser takes every word as an argument, so
            // "-5" arrives as it is, but so would "--help". A lone request for help must therefore
            // be answered first.
            if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")})
                return help(commandHelp(r));
            args.prepend(QStringLiteral("--"));
        }
        // Qt's parser skips the first word as the program's name; r.line() fills that place so
        // that no argument is lost.
        if (!parser.parse(QStringList{r.line()} + args))
            throw UsageError{cmdline::parseError(parser)};
        if (parser.isSet(QStringLiteral("help")))
            return help(commandHelp(r));
        // The Invocation refers to the parser, which lives until run returns. Making it can itself
        // throw a UsageError, for a repeated option, and so belongs inside the try.
        return c.run(Invocation(parser, c));
    } catch (const UsageError &e) {
        // Cuts "cmhost " off the line to name the command in the hint: "cmhost copy" gives "cmhost
        // help copy".
        return usage(e.message, forms(r),
                     program + QStringLiteral(" help ") + r.line().mid(program.size() + 1));
    }
}

} // namespace

QString helpText(const QStringList &names)
{
    if (names.isEmpty())
        return overview();
    const QList<Command> *list = &commands();
    QString path = program;
    const Command *command = nullptr;
    for (const QString &name : names) {
        // The step down waits until there is a further name, so at the end `path` holds the words
        // before the last command, as Reached needs it. For "ctl" and an action, it ends as
        // "cmhost ctl".
        if (command) {
            path += QLatin1Char(' ') + command->name;
            list = &command->actions;
        }
        command = find(*list, name);
        // This also ends the walk for a name after a command without actions, since its list is
        // empty.
        if (!command)
            return QString();
    }
    return commandHelp({*command, path});
}

int run(const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.isEmpty())
        return overviewUsage(QStringLiteral("no command given"));
    const QString first = args.takeFirst();
    if (first == QLatin1String("help")) {
        const QString text = helpText(args);
        if (text.isEmpty())
            return overviewUsage(QStringLiteral("no command \"%1\"").arg(args.join(QLatin1Char(' '))));
        return help(text);
    }
    // Names of commands come before files: a file called "show" is not opened by its bare name.
    if (const Command *c = find(commands(), first))
        return runCommand({*c, program}, args);
    // Opened from a file manager: just the file.
    if (args.isEmpty() && isDatabaseArgument(first))
        return runCommand({*find(commands(), QStringLiteral("serve")), program}, {first});
    if (!first.startsWith(QLatin1Char('-')))
        return overviewUsage(QStringLiteral("unknown command \"%1\"").arg(first));

    QCommandLineParser parser;
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    // Parses the whole `arguments`, since `first`, the option itself, is already gone from `args`.
    if (!parser.parse(QStringList{program} + arguments))
        return overviewUsage(cmdline::parseError(parser));
    if (parser.isSet(QStringLiteral("help")))
        return help(overview());
    if (parser.isSet(QStringLiteral("version")))
        return help(QStringLiteral("cmhost " CMHOST_VERSION "\n"));
    // Reached when the parse succeeds but neither option is set: `cmhost -- show` leaves "show" as
    // a positional argument and gets the second message, a bare `cmhost --` the first.
    return overviewUsage(parser.positionalArguments().isEmpty()
                             ? QStringLiteral("no command given")
                             : QStringLiteral("a command comes first, before any option"));
}

} // namespace cmhost
