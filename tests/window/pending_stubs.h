// See pending_stubs.cpp.
#pragma once

#include <QStringList>

namespace pending {
extern QStringList ran; // names of the stand-in procedures that ran, in order
}
