/*
 * Drives the interface from C: c_pay installs the three callbacks and starts a payment, and each
 * callback appends what it received to the shared c_calls, which has to be cleared between runs.
 */
#include "tests/capi/CClient.h"

#include <string.h>

char c_calls[4096];
const char* c_inputAnswer = NULL;

static void record(const char* what, const char* dc) {
    /* The size passed is the room left less one byte for the closing NUL, so a full log is cut
       short, not overrun. */
    strncat(c_calls, what, sizeof c_calls - strlen(c_calls) - 1);
    strncat(c_calls, dc, sizeof c_calls - strlen(c_calls) - 1);
    strncat(c_calls, ";", sizeof c_calls - strlen(c_calls) - 1);
}

int c_onDisplay(const char* dc) {
    record("display:", dc);
    return 0;
}

int c_onPrint(const char* dc) {
    record("print:", dc);
    return 0;
}

int c_onInput(const char* dc1, VESKA_Answer* dc2, VESKA_Answer* dc3) {
    record("input:", dc1);
    if (c_inputAnswer != NULL) {
        VESKA_setAnswer(dc2, c_inputAnswer);
        VESKA_setAnswer(dc3, "00990005never");
    }
    return 0;
}

int c_pay(VESKA_Handle* api, char** dc2, char** dc3) {
    int rc = VESKA_setDisplayFunction(api, c_onDisplay);
    if (rc == VESKA_OK) rc = VESKA_setPrintFunction(api, c_onPrint);
    if (rc == VESKA_OK) rc = VESKA_setECRInputFunction(api, c_onInput);
    if (rc != VESKA_OK) return rc;
    return VESKA_call(api, VESKA_OP_PAYMENT, "00040004 100", dc2, dc3);
}
