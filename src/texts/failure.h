// Failure reports: every procedure with a failure handler keeps the label of
// the step it is executing; a failure in a step is reported with that label.
//
//     Procedure p(reporter, u"Label1_Click", 3220);
//     p.run(3190, [&] {
//         p.step(3200); ...
//     });
//
// A failure inside the body leaves the body at once and is reported by
// run(); the procedure then returns normally, so its caller goes on. A
// failure raised while the report is built or shown is not caught by the
// same procedure: it travels on to the nearest caller whose handler is armed
// and not running, and is reported there under that caller's name.
#pragma once

#include "automation/error.h"
#include "platform/services.h"
#include "texts/texttable.h"

#include <QString>

#include <functional>
#include <optional>

namespace texts {

// The prompt of a failure report (lines separated by a single carriage return):
//   Error <number>: '<description>'
//   in <window>: Sub <procedure> - Line # <label>
//   (empty line)
//   <support>
QString failurePrompt(const automation::AutomationError &failure, const QString &window,
                      const QString &procedure, int label, const QString &support);

// The title of a failure report: the application title and " error".
QString failureTitle(const QString &appTitle);

// Builds and shows failure reports for the procedures of one window.
class FailureReporter {
public:
    FailureReporter(const TextSource &texts, platform::MessageBox &box, platform::ProgramFacts &facts,
                    QString window);

    // Reads text(0) and the application title, builds the report and shows it
    // (OK only, no icon), in this order. Failures raised here reach the caller.
    void report(const automation::AutomationError &failure, const QString &procedure, int label) const;

    const QString &window() const { return window_; }

private:
    const TextSource &texts_;
    platform::MessageBox &box_;
    platform::ProgramFacts &facts_;
    QString window_;
};

// One running procedure with step labels and a failure handler.
class Procedure {
public:
    // `handlerLabel` is the label of the handler's own step (the report).
    Procedure(const FailureReporter &reporter, QString name, int handlerLabel);

    const QString &name() const { return name_; }

    // The current step: the label a failure is reported with.
    void step(int label) { label_ = label; }
    int label() const { return label_; }

    // Arms the standard handler at `armLabel` and runs the body. A failure in
    // the body is reported; the procedure then returns normally.
    void run(int armLabel, const std::function<void()> &body);

    // Arms a handler of the procedure's own: a failure in the body leaves the
    // body and runs `handler` (outside the armed region) with the failure.
    void run(int armLabel, const std::function<void()> &body,
             const std::function<void(const automation::AutomationError &)> &handler);

    // One step whose failure does not end the procedure: a failure in
    // `statement` (even one passed on by a procedure it calls) is reported
    // with this step's label, and the procedure goes on with its next step.
    void reportAndGoOn(int label, const std::function<void()> &statement);

    // Replaces the armed handler by a recovery handler: from now on a failing
    // step runs `recovery` and the procedure continues with the next step
    // (see resumeStep). A failure in the recovery itself is not handled by this
    // procedure: it leaves it and goes to the caller.
    void armRecovery(std::function<void()> recovery);

    // One step under the recovery handler: runs `statement` at `label`; if it
    // fails, the recovery runs and the procedure goes on after this statement.
    // Returns false when the statement failed.
    bool resumeStep(int label, const std::function<void()> &statement);

private:
    // Raised out of a procedure whose recovery failed: passes the run()'s handler.
    struct PassToCaller {
        automation::AutomationError failure;
    };

    const FailureReporter &reporter_;
    QString name_;
    int handlerLabel_;
    int label_ = 0;
    std::function<void()> recovery_;
};

} // namespace texts
