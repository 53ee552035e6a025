// The fonts of the program's windows.
#pragma once

#include <QFont>

namespace ui {

// The windows' default font: 8.25 points at 96 dpi (11 pixels), in a face
// narrow enough that every caption fits the box the layout gives it.
QFont defaultFont();

// "MS Sans Serif" at a size in points, as the About dialog's title and links
// ask for, falling back to the default font's faces where it is not installed.
QFont sansSerif(double points, bool bold, bool underline);

} // namespace ui
