// A command of cmhost's command line, as one entry: its name, forms, help
// texts, options and what it runs. commands.cpp lists them; cli.cpp reads
// the command line with Qt's parser against that list, and writes every help
// and usage text from it.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace cmhost {

class Invocation;

struct Command {
    QString name = {};
    // Its forms, each as written after "cmhost NAME " ("FILE [--force]").
    QStringList forms = {};
    // One line for the list of commands.
    QString summary = {};
    // What `cmhost help NAME` says after the forms: paragraphs, one a line.
    QString description = {};
    QList<QCommandLineOption> options = {};
    // Takes no options: every word after its name is an argument, even one
    // that starts with a dash (a negative number), except a lone --help.
    bool argumentsOnly = false;
    // Words the shell completes in place of an argument (show's tables).
    QStringList words = {};
    // Commands of their own under this one (ctl's actions): the first
    // argument names one, and the rest of the line is its own.
    QList<Command> actions = {};
    // Runs the command; its exit code (0 done, 1 failed). A UsageError it
    // throws is a bad command line: the message and the usage, exit code 2.
    std::function<int(const Invocation &)> run = {};
};

// Every command of cmhost, in the order the help lists them.
const QList<Command> &commands();

// A bad command line: the message, then the command's usage (exit code 2).
struct UsageError {
    QString message;
};

// One command line, read against its command's options.
class Invocation {
public:
    Invocation(const QCommandLineParser &parser, const Command &command);

    // The arguments that are not options, in order.
    const QStringList &arguments() const { return arguments_; }
    // Whether the option `name` (without dashes) was given.
    bool flag(const QString &name) const;
    // The value of `name`, or none when it was not given.
    std::optional<QString> value(const QString &name) const;
    // Every value of `name` given (an option that may be repeated), in order.
    QStringList values(const QString &name) const;
    // The value of `name` as a whole number from min to max (a UsageError
    // otherwise), or none when it was not given.
    std::optional<int> number(const QString &name, int min, int max) const;

private:
    const QCommandLineParser &parser_;
    QStringList arguments_;
};

// `text`, a whole number from min to max, or a UsageError naming `what`.
int toNumber(const QString &text, const QString &what, int min, int max);

// Whether `argument` alone is the file form of serve ("cmhost FILE", as the
// desktop opens a database): an existing file, or a name ending in .cmdb.
bool isDatabaseArgument(const QString &argument);

// Where commands write: their output, and their messages.
QTextStream &out();
QTextStream &err();
// Writes "cmhost: MESSAGE" to standard error; returns 1, the failed command's exit code.
int failure(const QString &message);

} // namespace cmhost
