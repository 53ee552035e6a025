/*
 * Lays out option help and words parser errors as strings for the caller to show. optionsHelp
 * turns each visible option into a row for helpTable, which has wrap indent the description to the
 * second column and then writes the name over that indent. No state is kept between calls.
 */
#include "cmdline/helptext.h"

#include <QStringList>

namespace cmdline {

QString wrap(const QString &text, int indent, int width)
{
    const QString margin(indent, QLatin1Char(' '));
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 is the space before the word: at width 79 without indent, a line of 70 takes a
            // word of 8 but not one of 9. A word too long for any line stays whole on its own.
            if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
                lines << margin + line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << margin + line;
    }
    // The result ends in a line break even for empty text, so callers can append blocks directly.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString helpTable(const QList<HelpRow> &rows, int width)
{
    // The names' column is as wide as its longest name, up to a third of the
    // line; a longer name has its description on the next line.
    qsizetype column = 0;
    for (const auto &row : rows)
        column = std::max(column, row.name.size());
    // The 4 covers two spaces before the name and at least two after it. A longest name of 10
    // gives column 14; at width 79 the cap is 26, so the column never passes 30.
    column = std::min<qsizetype>(column, width / 3) + 4;
    QString out;
    for (const auto &row : rows) {
        const QString name = QStringLiteral("  ") + row.name;
        if (row.description.isEmpty()) {
            out += name + QLatin1Char('\n');
            continue;
        }
        // The first line starts with `column` spaces, and a name that fits replaces as many as it
        // has characters, which keeps the description aligned.
        QString described = wrap(row.description, int(column), width);
        if (name.size() + 2 <= column)
            described.replace(0, name.size(), name);
        else
            described.prepend(name + QLatin1Char('\n'));
        out += described;
    }
    return out;
}

QString optionsHelp(const QList<QCommandLineOption> &options, int width)
{
    QList<HelpRow> rows;
    for (const auto &option : options) {
        if (option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        QStringList names;
        for (const auto &name : option.names())
            names << spelled(name);
        QString name = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            name += QLatin1Char(' ') + option.valueName();
        rows.append({name, option.description()});
    }
    return helpTable(rows, width);
}

QString spelled(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString parseError(const QCommandLineParser &parser)
{
    // Checked first, since Qt reports these names without their dashes and spelled puts them back.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option %1").arg(spelled(unknown.first()));
    // Qt's own sentence ("Missing value after '--user'."), in the form of ours.
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Without a parse error the text is empty and has no first character to change.
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

QString repeatedOption(const QCommandLineParser &parser, const QList<QCommandLineOption> &options)
{
    // Qt gathers the values given under all of an option's names, so asking for the first name
    // also counts its aliases. Options that take no value may repeat.
    for (const auto &option : options)
        if (!option.valueName().isEmpty() && parser.values(option.names().constFirst()).size() > 1)
            return spelled(option.names().constLast());
    return QString();
}

} // namespace cmdline
