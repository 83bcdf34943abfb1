/* A cash register in C: the till's own state travels to the events through their user
 * pointer, so no globals are needed. A sale of the amount given (in cents); run it in a
 * directory holding Config/ECREFTApi.ini, for example against `veska-tpe-sim --pty`.
 *
 *   till_c 1250
 */
#include <stdio.h>
#include <string.h>

#include "veska_api_c.h"

struct Till {
    const char* name;
    int screens;
    int receiptLines;
};

/* The value of the first item with this tag, as a string of at most size - 1 bytes. */
static void valueOf(const char* dc, size_t size, const char* tag, char* out, size_t outSize) {
    VESKA_Items* items = NULL;
    size_t length = 0;
    const char* value;
    out[0] = '\0';
    VESKA_parseContainer(dc, size, &items, NULL);
    value = VESKA_findItem(items, tag, &length);
    if (value != NULL) {
        if (length >= outSize) length = outSize - 1;
        memcpy(out, value, length);
        out[length] = '\0';
    }
    VESKA_freeItems(items);
}

static void onDisplay(void* user, const char* dc, size_t size) {
    struct Till* till = (struct Till*)user;
    char text[128];
    valueOf(dc, size, "0020", text, sizeof text);
    till->screens++;
    printf("%s screen: %s\n", till->name, text);
}

static void onPrint(void* user, const char* dc, size_t size) {
    struct Till* till = (struct Till*)user;
    char text[128];
    valueOf(dc, size, "0021", text, sizeof text);
    till->receiptLines++;
    printf("%s receipt: %s\n", till->name, text);
}

int main(int argc, char** argv) {
    struct Till till = {"till-1", 0, 0};
    VESKA_TerminalEvents events;
    VESKA_Terminal* terminal;
    char request[32], code[5];
    int configured = 0, source = -1;
    char* response = NULL;
    const char* message;
    const char* cents = argc > 1 ? argv[1] : "1250";

    terminal = VESKA_terminalOpen(1, &configured);
    if (terminal == NULL || !configured) {
        fprintf(stderr, "till_c: Config/ECREFTApi.ini could not be read\n");
        VESKA_terminalClose(terminal);
        return 2;
    }
    memset(&events, 0, sizeof events);
    events.display = onDisplay;
    events.print = onPrint;
    VESKA_terminalSetEvents(terminal, &events, &till);

    snprintf(request, sizeof request, "0004%04u%s", (unsigned)strlen(cents), cents);
    VESKA_terminalRun(terminal, VESKA_OP_PAYMENT, request, strlen(request), code, &source, NULL,
                      &response);
    message = VESKA_resultMessageEnglish(code);
    printf("%s sale: %s (source %d) %s\n", till.name, code, source, message ? message : "");
    printf("%s counted %d screens and %d receipt lines\n", till.name, till.screens,
           till.receiptLines);
    VESKA_freeString(response);
    VESKA_terminalClose(terminal);
    return source == VESKA_SOURCE_TERMINAL && strcmp(code, "0000") == 0 ? 0 : 1;
}
