// The program connected to a running contact manager over the session bus, as
// Main leaves it, with its main window's procedures over in-memory controls
// set as the window's load sets them.
#pragma once

#include "calltap.h"
#include "cmhost.h"
#include "fakecontrols.h"
#include "fakeservices.h"

#include "app/Module1.h"
#include "ui/main/frmMain.h"

#include <memory>

namespace testing {

struct Program {
    explicit Program(CmHost &host) : Program(host.folder()) {}
    // The program kept in `programFolder` (where its lookup snapshot goes).
    explicit Program(const QString &programFolder);
    ~Program();

    // Whether Main connected.
    bool connected() const { return module->objContact && form; }

    void chooseActivity(const QString &name, int result = -1);
    // Runs the OK button as the window does; true when the program ended.
    bool pressOK();

    std::shared_ptr<CallTap> tap = std::make_shared<CallTap>();
    automation::ObjectFactory transport;
    automation::ObjectFactory factory;
    FakeServices fakes;
    FakeControls controls;
    std::unique_ptr<app::Module1> module;
    std::unique_ptr<ui::frmMain> form;
};

} // namespace testing
