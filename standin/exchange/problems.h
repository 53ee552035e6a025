// What reading a file found wrong or left out, each kind of problem once with
// the lines where it was found.
#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace cmhost::exchange {

struct Problem {
    enum class Severity {
        Error,   // the file is refused: nothing of it is written
        Warning, // something is left out or read in a way the user should know
    };
    Severity severity = Severity::Error;
    QString what;
    int count = 0;          // how often it was found
    std::vector<int> lines; // the first lines where it was found (from 1; 0: the file as a whole)

    bool isError() const { return severity == Severity::Error; }
    // "line 4: ...", "lines 4, 9 and 12: ...", "lines 4, 9, 12 and 40 more: ...".
    QString describe() const;
};

class Problems {
public:
    static constexpr int linesKept = 10;
    static constexpr int kindsKept = 200;

    void error(int line, const QString &what) { add(Problem::Severity::Error, line, what); }
    void warning(int line, const QString &what) { add(Problem::Severity::Warning, line, what); }

    bool hasErrors() const { return errors_ > 0; }
    int errorCount() const { return errors_; }
    // In the order first found.
    const std::vector<Problem> &list() const { return list_; }
    // The first error, described; empty when there is none.
    QString firstError() const;
    // Problems of kinds beyond `kindsKept`, counted only.
    int dropped() const { return dropped_; }

private:
    void add(Problem::Severity severity, int line, const QString &what);

    std::vector<Problem> list_;
    QHash<QString, std::size_t> index_;
    int errors_ = 0;
    int dropped_ = 0;
};

} // namespace cmhost::exchange
