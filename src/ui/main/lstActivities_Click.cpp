// The activity switch: puts the window into the state of the selected
// activity type (which results show and under which names, which inputs
// show, the height of the regarding box, whether OK is the default button).
#include "ui/main/frmMain.h"

#include "app/Module1.h"

#include <array>

namespace ui {

void frmMain::lstActivities_Click()
{
    texts::Procedure p(reporter_, QStringLiteral("lstActivities_Click"), 5310);

    // Shows or hides results a to b (option and caption), counting with intIndex.
    // `labels`: the loop's start, the option, the caption, the increment.
    auto loop = [&](std::int16_t a, std::int16_t b, bool show, std::array<int, 4> labels) {
        p.step(labels[0]);
        intIndex = a;
        while (intIndex <= b) {
            p.step(labels[1]);
            ui_.setVisible(optResult(intIndex), show);
            p.step(labels[2]);
            ui_.setVisible(lblResult(intIndex), show);
            p.step(labels[3]);
            intIndex = texts::add16(intIndex, 1);
        }
    };
    auto step = [&](int label, Ctl c, bool visible) {
        p.step(label);
        ui_.setVisible(c, visible);
    };
    auto caption = [&](int label, int index, std::int16_t k) {
        p.step(label);
        ui_.setCaption(lblResult(index), text(k));
    };
    auto chooseFirst = [&](int label) {
        p.step(label);
        ui_.choose(optResult(0));
    };
    auto height = [&](int label, int twips) {
        p.step(label);
        ui_.setHeight(Ctl::txtRegarding, twips);
    };
    auto okDefault = [&](int label, bool isDefault) {
        p.step(label);
        ui_.setDefault(Ctl::cmdOK, isDefault);
    };
    auto isSelected = [&](int label, std::int16_t k) {
        p.step(label);
        return ui_.text(Ctl::lstActivities) == text(k);
    };

    // Meeting and To-do: two results. First label of the branch and the two captions.
    auto twoResults = [&](int l, std::int16_t k0, std::int16_t k1) {
        chooseFirst(l);
        caption(l + 10, 0, k0);
        caption(l + 20, 1, k1);
        step(l + 30, Ctl::Label5, true);
        step(l + 40, Ctl::txtRegarding, true);
        step(l + 50, Ctl::Label4, true);
        step(l + 60, Ctl::Label10, false);
        step(l + 70, Ctl::txtLocation, false);
        step(l + 80, Ctl::cmdBrowse, false);
        step(l + 90, Ctl::Label6, true);
        step(l + 100, Ctl::Label7, true);
        step(l + 110, Ctl::DTPicker1, true);
        step(l + 120, Ctl::DTPicker2, true);
        height(l + 130, 255);
        okDefault(l + 140, true);
        loop(0, 1, true, {l + 150, l + 160, l + 170, l + 180});
        loop(2, 3, false, {l + 190, l + 200, l + 210, l + 220});
    };
    // Letter, Fax and E-mail: one result, "Sent".
    auto oneResult = [&](int l) {
        chooseFirst(l);
        caption(l + 10, 0, 35);
        step(l + 20, Ctl::Label5, true);
        step(l + 30, Ctl::txtRegarding, true);
        step(l + 40, Ctl::Label4, true);
        step(l + 50, Ctl::Label10, false);
        step(l + 60, Ctl::txtLocation, false);
        step(l + 70, Ctl::cmdBrowse, false);
        step(l + 80, Ctl::Label6, true);
        step(l + 90, Ctl::Label7, true);
        step(l + 100, Ctl::DTPicker1, true);
        step(l + 110, Ctl::DTPicker2, true);
        height(l + 120, 255);
        okDefault(l + 130, true);
        loop(0, 0, true, {l + 140, l + 150, l + 160, l + 170});
        loop(1, 3, false, {l + 180, l + 190, l + 200, l + 210});
    };

    p.run(3490, [&] {
        if (isSelected(3500, 23)) { // Call
            chooseFirst(3510);
            caption(3520, 0, 8);
            caption(3530, 1, 9);
            caption(3540, 2, 10);
            caption(3550, 3, 11);
            step(3560, Ctl::Label5, true);
            step(3570, Ctl::txtRegarding, true);
            step(3580, Ctl::Label4, true);
            step(3590, Ctl::Label10, false);
            step(3600, Ctl::txtLocation, false);
            step(3610, Ctl::cmdBrowse, false);
            step(3620, Ctl::Label6, true);
            step(3630, Ctl::Label7, true);
            step(3640, Ctl::DTPicker1, true);
            step(3650, Ctl::DTPicker2, true);
            height(3660, 255);
            okDefault(3670, true);
            loop(0, 3, true, {3680, 3690, 3700, 3710});
        }
        if (isSelected(3730, 24)) // Meeting
            twoResults(3740, 31, 32);
        if (isSelected(3980, 25)) // To-do
            twoResults(3990, 33, 34);
        if (isSelected(4230, 26)) { // Note: no result, a tall regarding box, Enter starts a new line
            loop(0, 3, false, {4240, 4250, 4260, 4270});
            step(4280, Ctl::Label5, false);
            step(4290, Ctl::txtRegarding, true);
            height(4300, 1185);
            okDefault(4310, false);
            step(4320, Ctl::Label4, true);
            step(4330, Ctl::Label10, false);
            step(4340, Ctl::txtLocation, false);
            step(4350, Ctl::cmdBrowse, false);
            step(4360, Ctl::Label6, true);
            step(4370, Ctl::Label7, true);
            step(4380, Ctl::DTPicker1, true);
            step(4390, Ctl::DTPicker2, true);
        }
        if (isSelected(4410, 27)) // Letter
            oneResult(4420);
        if (isSelected(4650, 28)) // Fax
            oneResult(4660);
        if (isSelected(4890, 65)) // E-mail
            oneResult(4900);
        if (isSelected(5130, 29)) { // Attachment: the file's location instead of text, date and time
            loop(0, 3, false, {5140, 5150, 5160, 5170});
            step(5180, Ctl::txtRegarding, false);
            step(5190, Ctl::Label4, false);
            // "Results :" goes with the results: the location's caption
            // takes its place, and the two would show one over the other.
            step(5190, Ctl::Label5, false);
            step(5200, Ctl::Label10, true);
            step(5210, Ctl::txtLocation, true);
            step(5220, Ctl::cmdBrowse, true);
            step(5230, Ctl::Label6, false);
            step(5240, Ctl::Label7, false);
            step(5250, Ctl::DTPicker1, false);
            step(5260, Ctl::DTPicker2, false);
            height(5270, 255);
            okDefault(5280, true);
        }
    });
}

} // namespace ui
