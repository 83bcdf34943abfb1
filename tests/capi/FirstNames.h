/* The first version's entry points, called by their own names. */
#ifndef VESKA_TESTS_CAPI_FIRSTNAMES_H
#define VESKA_TESTS_CAPI_FIRSTNAMES_H

#include "veska_api_c.h"

#ifdef __cplusplus
extern "C" {
#endif

int first_parseContainer(const char* text, size_t size, VESKA_Items** items, size_t* errorOffset);

#ifdef __cplusplus
}
#endif

#endif
