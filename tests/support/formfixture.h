// The main window's procedures over fake controls and a recording contact
// manager, as they stand after Main has connected: the five connection objects
// are held, the text base is 100, the window is not loaded (call Form_Load to
// load it).
#pragma once

#include "fakecontrols.h"
#include "fakeservices.h"
#include "hostdouble.h"

#include "app/Module1.h"
#include "ui/main/frmMain.h"

#include <memory>

namespace testing {

struct FormFixture {
    FormFixture();

    // Runs a handler as the window does (an uncaught failure gets the standard
    // report; the program's end stops it). True when the program ended.
    bool runEvent(const std::function<void()> &handler);

    HostDouble host;
    FakeServices fakes;
    FakeControls controls;
    app::Module1 module{host.factory, fakes.services};
    std::unique_ptr<ui::frmMain> form;
};

} // namespace testing
