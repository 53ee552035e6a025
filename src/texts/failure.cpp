/*
 * Turns an AutomationError thrown by a step into a message box or a recovery, while label_ tells
 * which step was under way. run() and reportAndGoOn() copy the failure out of the catch clause and
 * handle it afterwards, so an error raised during the handling is not caught by the same call.
 * resumeStep() runs the recovery instead and wraps a failure of that recovery in PassToCaller,
 * which an enclosing run() unwraps for its own caller.
 */
#include "texts/failure.h"

namespace texts {

using automation::AutomationError;

QString failurePrompt(const AutomationError &failure, const QString &window, const QString &procedure,
                      int label, const QString &support)
{
    const QChar cr(13);
    return QStringLiteral("Error ") + QString::number(failure.number()) + QStringLiteral(": '") +
           QString::fromStdU16String(failure.description()) + QStringLiteral("'") + cr +
           QStringLiteral("in ") + window + QStringLiteral(": Sub ") + procedure +
           QStringLiteral(" - Line # ") + QString::number(label) + cr + cr + support;
}

QString failureTitle(const QString &appTitle)
{
    return appTitle + QStringLiteral(" error");
}

FailureReporter::FailureReporter(const TextSource &texts, platform::MessageBox &box,
                                 platform::ProgramFacts &facts, QString window)
    : texts_(texts), box_(box), facts_(facts), window_(std::move(window))
{
}

void FailureReporter::report(const AutomationError &failure, const QString &procedure, int label) const
{
    // Both texts are fetched before the box is shown, so a failure in either leaves without a box.
    const QString support = texts_.text(0);
    const QString title = facts_.title();
    const QString prompt = failurePrompt(failure, window_, procedure, label, support);
    box_.show(prompt, platform::MessageBox::Buttons::Ok, failureTitle(title));
}

Procedure::Procedure(const FailureReporter &reporter, QString name, int handlerLabel)
    : reporter_(reporter), name_(std::move(name)), handlerLabel_(handlerLabel)
{
}

void Procedure::run(int armLabel, const std::function<void()> &body)
{
    run(armLabel, body, [this](const AutomationError &failure) {
        // Saved before label_ moves to the handler: with handler label 3220, a failure at step
        // 3200 is reported as 3200 while label() already gives 3220.
        const int failedAt = label_;
        label_ = handlerLabel_;
        reporter_.report(failure, name_, failedAt);
    });
}

void Procedure::run(int armLabel, const std::function<void()> &body,
                    const std::function<void(const AutomationError &)> &handler)
{
    label_ = armLabel;
    std::optional<AutomationError> failure;
    try {
        body();
        return;
    } catch (const PassToCaller &passed) {
        // Leaves as a plain AutomationError, past this run()'s handler, so that the calling
        // procedure can catch it.
        throw passed.failure;
    } catch (const AutomationError &e) {
        failure = e;
    }
    // The handler runs outside the armed region: what fails here goes to the caller.
    handler(*failure);
}

void Procedure::reportAndGoOn(int label, const std::function<void()> &statement)
{
    label_ = label;
    std::optional<AutomationError> failure;
    try {
        statement();
        return;
    } catch (const PassToCaller &passed) {
        failure = passed.failure;
    } catch (const AutomationError &e) {
        failure = e;
    }
    reporter_.report(*failure, name_, label);
    // The statement may have moved label_ through step(), so it is set back.
    label_ = label;
}

void Procedure::armRecovery(std::function<void()> recovery)
{
    recovery_ = std::move(recovery);
}

bool Procedure::resumeStep(int label, const std::function<void()> &statement)
{
    label_ = label;
    try {
        statement();
        return true;
    } catch (const AutomationError &) {
    }
    // Needs armRecovery() beforehand: calling an empty std::function throws
    // std::bad_function_call, which is not caught here.
    try {
        recovery_();
    } catch (const AutomationError &e) {
        // Thrown unwrapped, it would be caught by the enclosing run() and given to this
        // procedure's handler.
        throw PassToCaller{e};
    }
    return false;
}

} // namespace texts
