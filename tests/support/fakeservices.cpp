/*
 * Records what the program asks of its message boxes, settings and file dialog, and replies from
 * values the test has set.
 */
#include "fakeservices.h"

#include "platform/windowthread.h"

namespace testing {

int FakeMessageBox::show(const QString &prompt, Buttons buttons, const QString &title)
{
    if (failure) {
        // Cleared before the throw, so just one box fails; it is not recorded and uses up no
        // scripted answer.
        auto f = *failure;
        failure.reset();
        throw f;
    }
    shown.push_back({prompt, buttons, title, platform::onTheWindowThread()});
    // Runs before the answer is picked, so the callback can still script the answer to this very
    // box.
    if (onShow)
        onShow(shown.back());
    if (!answers.empty()) {
        int code = answers.front();
        answers.pop_front();
        return code;
    }
    return buttons == Buttons::Ok ? IdOk : IdNo;
}

QString FakeSettings::get(const QString &appName, const QString &section, const QString &key,
                          const QString &defaultValue)
{
    // Unlike a message box's failure, this one stays set, and a failed access is not counted.
    if (failure)
        throw *failure;
    ++reads;
    return values.value(keyOf(appName, section, key), defaultValue);
}

void FakeSettings::save(const QString &appName, const QString &section, const QString &key,
                        const QString &value)
{
    if (failure)
        throw *failure;
    ++writes;
    values[keyOf(appName, section, key)] = value;
}

QString FakeFileDialog::showOpen(QWidget *, const QString &title, const QString &filterName,
                                 const QString &pattern, bool fileMustExist)
{
    shown.push_back({title, filterName, pattern, fileMustExist});
    return result;
}

} // namespace testing
