/*
 * Keeps each control's state in a map, where a control not touched yet reads as the defaults of
 * State. Selecting by text ends in selectIndex, which stores the index and then runs the activity
 * callback. Choosing an option clears the rest of its group.
 */
#include "fakecontrols.h"

namespace testing {

using ui::Ctl;

namespace {
bool inGroup(Ctl c, std::initializer_list<Ctl> group)
{
    for (Ctl g : group)
        if (g == c)
            return true;
    return false;
}
const std::initializer_list<Ctl> resultGroup = {Ctl::optResult0, Ctl::optResult1, Ctl::optResult2, Ctl::optResult3};
const std::initializer_list<Ctl> scopeGroup = {Ctl::optContact, Ctl::optLookup, Ctl::optAll};
} // namespace

FakeControls::FakeControls()
{
    // The designed initial state: the first result and the current contact chosen, OK the default.
    state[Ctl::optResult0].chosen = true;
    state[Ctl::optContact].chosen = true;
    state[Ctl::cmdOK].isDefault = true;
    state[Ctl::txtRegarding].height = 285;
    for (Ctl c : {Ctl::Label10, Ctl::txtLocation, Ctl::cmdBrowse})
        state[c].visible = false;
}

void FakeControls::choose(Ctl c)
{
    // Choosing optAll clears optContact and optLookup but leaves the result group alone; a control
    // in neither group clears nothing.
    for (const auto &group : {resultGroup, scopeGroup})
        if (inGroup(c, group))
            for (Ctl other : group)
                state[other].chosen = false;
    state[c].chosen = true;
}

QString FakeControls::text(Ctl c) const
{
    const State s = state.value(c);
    // A list's text is its selected entry; with index -1 this is an empty string.
    if (c == Ctl::lstActivities || c == Ctl::lstManager)
        return s.items.value(s.index);
    return s.text;
}

void FakeControls::selectText(Ctl list, const QString &item)
{
    const int index = int(state.value(list).items.indexOf(item));
    // An unknown item keeps the old selection and runs no callback.
    if (index >= 0)
        selectIndex(list, index);
}

void FakeControls::selectIndex(Ctl list, int index)
{
    // Stored before the callback, which may read the new selection.
    state[list].index = index;
    if (list == Ctl::lstActivities && onActivitySelected)
        onActivitySelected();
}

} // namespace testing
