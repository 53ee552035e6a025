// The texts a command line shows: a paragraph wrapped for a terminal, the
// list of a parser's options with their descriptions, and the message for
// what Qt's parser refused.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

namespace cmdline {

// The width help texts are wrapped to (a terminal's 80 columns, less one).
inline constexpr int helpWidth = 79;

// `text` wrapped at word boundaries to `width` columns, every line indented by
// `indent` spaces; a line break in `text` starts a new line, an empty line
// stays empty.
QString wrap(const QString &text, int indent = 0, int width = helpWidth);

// Two columns: each entry's name, then its description wrapped beside it.
struct HelpRow {
    QString name;
    QString description;
};
QString helpTable(const QList<HelpRow> &rows, int width = helpWidth);

// The options as the help lists them ("-h, --help", "--contacts N"), hidden
// ones left out.
QString optionsHelp(const QList<QCommandLineOption> &options, int width = helpWidth);

// What the parser refused, as one sentence without its final stop: "unknown
// option --colour", "missing value after '--user'".
QString parseError(const QCommandLineParser &parser);

// A value option given more than once, named as the user wrote it
// ("--contacts"), or "" when none was.
QString repeatedOption(const QCommandLineParser &parser, const QList<QCommandLineOption> &options);

// How the user writes an option name: "-h" for one letter, "--help" otherwise.
QString spelled(const QString &name);

} // namespace cmdline
