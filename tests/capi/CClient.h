// A host written in C: callbacks and a sale, compiled as C to prove the header is plain C.
#ifndef VESKA_TESTS_CAPI_CCLIENT_H
#define VESKA_TESTS_CAPI_CCLIENT_H

#include "veska_api_c.h"

#ifdef __cplusplus
extern "C" {
#endif

// What the callbacks saw, "display:<dc>;print:<dc>;input:<dc>;" in order.
extern char c_calls[4096];
// The container the input callback answers with (NULL: it leaves the answer alone).
extern const char* c_inputAnswer;

int c_onDisplay(const char* dc);
int c_onPrint(const char* dc);
int c_onInput(const char* dc1, VESKA_Answer* dc2, VESKA_Answer* dc3);

// Registers the three callbacks, then runs a payment of " 100".
int c_pay(VESKA_Handle* api, char** dc2, char** dc3);

#ifdef __cplusplus
}
#endif

#endif
