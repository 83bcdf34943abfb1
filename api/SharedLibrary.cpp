// The shared library is the static core, whole, with only the public interface exported
// (see CMakeLists.txt); this unit gives the target its one source.
#include "veska_api.h"
