/*
 * Gives commands a checked view of their parsed command line, and the streams and exit code they
 * report with. Bad input is thrown as a UsageError, which the caller that runs the command turns
 * into a usage text.
 */
#include "cli/command.h"

#include "cmdline/helptext.h"

#include <QFileInfo>

namespace cmhost {

// Keeps a reference to the parser, which must outlive this object; the arguments are copied.
Invocation::Invocation(const QCommandLineParser &parser, const Command &command)
    : parser_(parser), arguments_(parser.positionalArguments())
{
    const QString repeated = cmdline::repeatedOption(parser, command.options);
    if (!repeated.isEmpty())
        throw UsageError{repeated + QStringLiteral(" given twice")};
}

bool Invocation::flag(const QString &name) const
{
    return parser_.isSet(name);
}

std::optional<QString> Invocation::value(const QString &name) const
{
    // Tells an option not given (none) from one given with an empty value ("").
    if (!parser_.isSet(name))
        return std::nullopt;
    return parser_.value(name);
}

QStringList Invocation::values(const QString &name) const
{
    return parser_.values(name);
}

std::optional<int> Invocation::number(const QString &name, int min, int max) const
{
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    return toNumber(*text, cmdline::spelled(name), min, max);
}

int toNumber(const QString &text, const QString &what, int min, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // toInt clears `ok` for empty text, letters or a number too large for int. The user's text is
    // filled in last, so a "%2" in it stays as typed.
    if (!ok || n < min || n > max)
        throw UsageError{QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                             .arg(what)
                             .arg(min)
                             .arg(max)
                             .arg(text)};
    return n;
}

bool isDatabaseArgument(const QString &argument)
{
    // A name ending in .cmdb counts even if no such file exists; with another ending it must be an
    // existing file.
    return !argument.startsWith(QLatin1Char('-')) &&
           (QFileInfo(argument).isFile() || argument.endsWith(QLatin1String(".cmdb")));
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int failure(const QString &message)
{
    err() << "cmhost: " << message << '\n';
    err().flush();
    return 1;
}

} // namespace cmhost
