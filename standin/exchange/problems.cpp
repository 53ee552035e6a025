/*
 * Collects problems so that the same message, repeated on many lines, becomes one entry with a
 * count and its first line numbers.
 */
#include "exchange/problems.h"

#include <QStringList>

namespace cmhost::exchange {

QString Problem::describe() const
{
    if (lines.empty() || lines.front() == 0)
        return what;
    QStringList numbers;
    for (int line : lines)
        numbers << QString::number(line);
    QString where;
    if (count > int(lines.size())) {
        where = QStringLiteral("lines %1 and %2 more")
                    .arg(numbers.join(QLatin1String(", ")))
                    .arg(count - int(lines.size()));
    } else if (numbers.size() == 1) {
        where = QStringLiteral("line %1").arg(numbers.front());
    } else {
        const QString last = numbers.takeLast();
        where = QStringLiteral("lines %1 and %2").arg(numbers.join(QLatin1String(", ")), last);
    }
    return where + QLatin1String(": ") + what;
}

QString Problems::firstError() const
{
    for (const Problem &p : list_) {
        if (p.isError())
            return p.describe();
    }
    return {};
}

void Problems::add(Problem::Severity severity, int line, const QString &what)
{
    // Counted before the limit on kinds, so an error that is dropped from the list still counts.
    if (severity == Problem::Severity::Error)
        ++errors_;
    // The severity leads the key, so a warning and an error with the same text stay separate.
    const QString key = QString::number(int(severity)) + what;
    auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        if (int(list_.size()) >= kindsKept) {
            ++dropped_;
            return;
        }
        found = index_.insert(key, list_.size());
        list_.push_back(Problem{severity, what, 0, {}});
    }
    Problem &p = list_[*found];
    ++p.count;
    if (int(p.lines.size()) < linesKept)
        p.lines.push_back(line);
}

} // namespace cmhost::exchange
