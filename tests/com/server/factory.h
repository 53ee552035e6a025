// The echo objects' class factory, shared by the local server and the DLL.
#pragma once

#include <unknwn.h>

namespace echo {

// The one factory of this module (never freed).
IClassFactory *classFactory();

} // namespace echo
