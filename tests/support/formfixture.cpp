/*
 * Wires the form to the fakes in the state that follows a connection, and runs its handlers
 * through the module.
 */
#include "formfixture.h"

namespace testing {

FormFixture::FormFixture()
{
    module.intResBase = 100;
    module.objActApp = automation::Object(host.app);
    module.objViews = automation::Object(host.views);
    module.objActDB = automation::Object(host.db);
    module.objContact = automation::Object(host.contact);
    module.objFields = automation::Object(host.fields);
    form = std::make_unique<ui::frmMain>(module, controls);
    // Captures this fixture's address, so the fixture must stay where it was built.
    controls.onActivitySelected = [this] { form->lstActivities_Click(); };
}

bool FormFixture::runEvent(const std::function<void()> &handler)
{
    // Comparing counts ignores earlier ends: 1 before and 1 after gives false.
    const int before = fakes.programEnd.ended;
    module.runEvent(handler);
    return fakes.programEnd.ended > before;
}

} // namespace testing
