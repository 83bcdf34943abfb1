/* The container reader under the name of the first version, as a program built before the
 * reader had a status of its own calls it. */
#define VESKA_C_FIRST_NAMES
#include "tests/capi/FirstNames.h"

int first_parseContainer(const char* text, size_t size, VESKA_Items** items, size_t* errorOffset) {
    return VESKA_parseContainer(text, size, items, errorOffset);
}
