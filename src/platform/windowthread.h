// The window's thread: the one that runs the application's event loop, where
// every window, dialog and message box lives. Work running on another thread
// (a long walk of the record command) asks it to show what the user must see,
// and waits for the answer.
#pragma once

#include "platform/services.h"

#include <functional>

namespace platform {

// Runs `f` on the window's thread and waits until it has run; runs it at once
// when called there (or when no application exists). What `f` throws is
// thrown here. The window's thread must be running its event loop (a nested
// one will do) whenever another thread calls this.
void onWindowThread(const std::function<void()> &f);

// True on the window's thread (and when no application exists).
bool onTheWindowThread();

// Message boxes shown by the window's thread whichever thread asks: the
// asking thread waits for the button pressed.
class WindowThreadMessageBox : public MessageBox {
public:
    explicit WindowThreadMessageBox(MessageBox &box) : box_(box) {}
    int show(const QString &prompt, Buttons buttons, const QString &title) override;

private:
    MessageBox &box_;
};

} // namespace platform
