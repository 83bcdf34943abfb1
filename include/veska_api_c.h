/* Flat C interface of the VESKA ECR-EFT library, for hosts that cannot call C++: C programs,
 * and foreign-function callers such as the managed wrapper VESKA_CLIB_45 (P/Invoke), Python
 * ctypes or any language with a C FFI. It adds no behaviour of its own: every call forwards to
 * the C++ API object of veska_api.h, and no C++ exception ever crosses it.
 *
 * Use:
 *   VESKA_Handle* api = VESKA_newAPI(1);             reads Config/ECREFTApi.ini
 *   VESKA_setDisplayFunction(api, onDisplay);          optional callbacks
 *   char *result = NULL, *response = NULL;
 *   VESKA_call(api, VESKA_OP_PAYMENT, "00040004 100", &result, &response);
 *   ...                                                result holds "0008" "0004" <code>
 *   VESKA_freeString(result);
 *   VESKA_freeString(response);
 *   VESKA_delAPI(api);
 *
 * Return values. Every function but VESKA_newAPI, VESKA_operationName and VESKA_freeString
 * returns one of the VESKA_Status codes. They describe the call itself, never the payment: the
 * outcome of an operation is in its first output, exactly as the C++ operation leaves it
 * ("106B", "1068", "1100" or the terminal's own code).
 *
 * Outputs. An operation's two outputs are strings that the library allocates; release each with
 * VESKA_freeString (never with free(): the library may use another heap). Pass NULL for an
 * output you do not want. Each non-NULL output pointer is set to NULL first, then, when the
 * operation has run, to a NUL-terminated copy of the output (an empty string when the output is
 * empty). An output that an operation does not have stays NULL: Abort has only the first,
 * SignOff only the second. Data containers are text; a NUL byte inside one would end the C
 * string there.
 *
 * Callbacks. The C++ callbacks are plain function pointers without user data, so this layer
 * registers one trampoline per callback kind on each object it creates and keeps a process-wide
 * table from each live object to the C callbacks set on it. While VESKA_call runs, the calling
 * thread's current object is the one the call was made on; a trampoline looks up that object's
 * C callbacks and calls them. A callback set to NULL is unregistered on the C++ object, which
 * then skips the request, as it does for a callback that was never set.
 *   - Display and print callbacks receive the terminal's request container.
 *   - The cash-register input callback receives the terminal's request container and two answer
 *     slots. To answer, call VESKA_setAnswer on the first slot with a data container during the
 *     callback: that container is sent to the terminal. A first slot left alone sends an empty
 *     container. The second slot is never sent. Slots are valid only during the callback.
 * A callback's int result is ignored. Callbacks run on the caller's thread, in the middle of the
 * operation; they may call VESKA_OP_ABORT, and any other operation they start is refused with
 * "106C".
 *
 * Threading: as for the C++ interface, all API objects share one serial line and one dialogue
 * state, so one operation runs at a time in the process: an operation called while another runs
 * gets the result item of "106C" (the call itself returns VESKA_OK), except VESKA_OP_ABORT,
 * which sends the abort request to the running operation at once. The callback table is
 * locked, so creating, destroying and setting callbacks never corrupts it.
 *
 * Handles. A handle is never given out twice in the life of the process: once its object is
 * deleted, every call with it returns VESKA_E_HANDLE, even when a new object takes the same
 * memory. VESKA_delAPI waits for the calls under way on the object to end (an operation running
 * on another thread ends as the terminal decides; no abort is sent).
 */
#ifndef VESKA_API_C_H
#define VESKA_API_C_H

#if defined(_WIN32)
#define VESKA_C_EXPORT
#else
#define VESKA_C_EXPORT __attribute__((visibility("default")))
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An API object. Opaque; valid from VESKA_newAPI until VESKA_delAPI. */
typedef struct VESKA_Handle VESKA_Handle;
/* One answer slot of the cash-register input callback. Opaque. */
typedef struct VESKA_Answer VESKA_Answer;

typedef int (*VESKA_DisplayFunction)(const char* DC);
typedef int (*VESKA_PrintFunction)(const char* DC);
typedef int (*VESKA_ECRInputFunction)(const char* DC1, VESKA_Answer* DC2, VESKA_Answer* DC3);

/* What a call of this interface reports about itself. */
typedef enum VESKA_Status {
    VESKA_OK = 0,
    VESKA_E_ARGUMENT = -1,  /* a required pointer is NULL */
    VESKA_E_HANDLE = -2,    /* not an object made by VESKA_newAPI, or already deleted */
    VESKA_E_OPERATION = -3, /* no such operation */
    VESKA_E_MEMORY = -4,    /* out of memory; for VESKA_call, the operation may have run */
    VESKA_E_INTERNAL = -5,  /* the library failed in an unexpected way */
    VESKA_E_JOURNAL = -6,   /* the journal cannot be opened or written */
    VESKA_E_NOT_FOUND = -7  /* no such journal entry in doubt */
} VESKA_Status;

/* The operations, by the values that foreign callers use: never renumber one. */
typedef enum VESKA_Operation {
    VESKA_OP_SIGN_ON = 0,                    /* "F001" */
    VESKA_OP_OPEN_SESSION = 1,               /* "F002" */
    VESKA_OP_PAYMENT = 2,                    /* "F003" */
    VESKA_OP_REFILL_CARD = 3,                /* "F031" */
    VESKA_OP_ABORT = 4,                      /* "F007", first output only */
    VESKA_OP_CLOSE_SESSION = 5,              /* "F009" */
    VESKA_OP_SIGN_OFF = 6,                   /* "F00A", input ignored, second output only */
    VESKA_OP_MANUAL_END_OF_DAY = 7,          /* "F00B" */
    VESKA_OP_TOTAL_RECEIPT = 8,              /* "F00C" */
    VESKA_OP_TRANSACT_RECEIPT_DUPLICATE = 9, /* "F00D" */
    VESKA_OP_TRANSACT_STATUS = 10,           /* "F00E" */
    VESKA_OP_ECHO_TEST = 11,                 /* "F00F" */
    VESKA_OP_TRANS_LOG = 12,                 /* "F010" */
    VESKA_OP_VOID = 13,                      /* "F008" */
    VESKA_OP_ETOPUP = 14,                    /* "F017" */
    VESKA_OP_ETOPUP_STATUS = 15,             /* "F018" */
    VESKA_OP_ELIGIBILITY_CHECK = 16,         /* "F019" */
    VESKA_OP_RECORD_DISCOUNT = 17,           /* "F020" */
    VESKA_OP_COUNT = 18
} VESKA_Operation;

/* newAPI: creates and configures an API object for the port. NULL only when it could not be
 * made at all (out of memory); a failed configuration still gives an object, whose status
 * VESKA_getAPIStatus reports. */
VESKA_C_EXPORT VESKA_Handle* VESKA_newAPI(int port);
/* delAPI: waits for the calls under way on the object, closes the serial port and destroys the
 * object. NULL is ignored; a deleted handle gives VESKA_E_HANDLE. */
VESKA_C_EXPORT int VESKA_delAPI(VESKA_Handle* api);
/* getAPIStatus: *status receives 0 (configured) or -10 (configuration failed). */
VESKA_C_EXPORT int VESKA_getAPIStatus(VESKA_Handle* api, int* status);

VESKA_C_EXPORT int VESKA_setDisplayFunction(VESKA_Handle* api, VESKA_DisplayFunction fn);
VESKA_C_EXPORT int VESKA_setPrintFunction(VESKA_Handle* api, VESKA_PrintFunction fn);
VESKA_C_EXPORT int VESKA_setECRInputFunction(VESKA_Handle* api, VESKA_ECRInputFunction fn);
/* Replaces the text of an answer slot; NULL text is the empty container. */
VESKA_C_EXPORT int VESKA_setAnswer(VESKA_Answer* answer, const char* text);

/* Runs an operation (a VESKA_Operation) with a NUL-terminated input container; see Outputs.
 * input may be NULL only for SignOff, which sends no input. */
VESKA_C_EXPORT int VESKA_call(VESKA_Handle* api, int operation, const char* input, char** DC2,
                              char** DC3);
/* The same, naming the operation as the C++ interface does: "Payment", "SignOff", ... */
VESKA_C_EXPORT int VESKA_callByName(VESKA_Handle* api, const char* name, const char* input,
                                    char** DC2, char** DC3);
/* The VESKA_Operation of a name, or VESKA_E_OPERATION. Names are case-sensitive. */
VESKA_C_EXPORT int VESKA_operationByName(const char* name);
/* The name of an operation ("Payment"), or NULL. The text is static. */
VESKA_C_EXPORT const char* VESKA_operationName(int operation);

/* The transaction journal (see veska_journal.h), as Config/ECREFTApi.ini under the current
 * directory names it. VESKA_journalInDoubt sets *list to the entries in doubt, one a line ending
 * in a line feed (an empty string when there are none), each line holding these fields separated
 * by tabs: id, operation, function, start in UTC, start in local time, port, process id,
 * request container (card numbers masked). A backslash, tab, line feed or carriage return inside
 * a field is written \\, \t, \n or \r. Release the list with VESKA_freeString.
 * VESKA_journalResolve marks an entry in doubt as settled with a note: VESKA_E_NOT_FOUND when
 * there is no such entry in doubt (already settled, done, or never there). */
VESKA_C_EXPORT int VESKA_journalInDoubt(char** list);
VESKA_C_EXPORT int VESKA_journalResolve(long long id, const char* note);

/* Releases an output of VESKA_call. NULL is ignored. */
VESKA_C_EXPORT void VESKA_freeString(char* text);


/* ---- Data containers and results ------------------------------------------------------------
 * Readers for the two outputs of an operation, so that a host needs no parser of its own. They
 * need no API object and may be called from any thread. */

/* What a bad container reports: VESKA_parseContainer's result when the text is not well formed. */
#define VESKA_E_FORMAT (-6)

/* The items of a container, read once. Opaque; release with VESKA_freeItems. */
typedef struct VESKA_Items VESKA_Items;

/* One item, in reading order. value points into the VESKA_Items (valid until it is released),
 * holds length bytes and is NUL-terminated. A group's own entry has group 1 and an empty value;
 * the items inside it follow with depth one more. offset is where the item begins in the text. */
typedef struct VESKA_Item {
    char tag[5];
    const char* value;
    size_t length;
    int group;
    int depth;
    size_t offset;
} VESKA_Item;

/* Reads the size bytes at text (NUL bytes included) into *items. Returns VESKA_OK, or
 * VESKA_E_FORMAT when a length is not 4 digits or an item is cut short by the end: *items then
 * holds the items before it and *errorOffset (when not NULL) where the bad item begins. Never
 * reads past text + size. */
VESKA_C_EXPORT int VESKA_parseContainer(const char* text, size_t size, VESKA_Items** items,
                                        size_t* errorOffset);
VESKA_C_EXPORT size_t VESKA_itemCount(const VESKA_Items* items);
/* Copies item index into *item; VESKA_E_ARGUMENT past the end. */
VESKA_C_EXPORT int VESKA_itemAt(const VESKA_Items* items, size_t index, VESKA_Item* item);
/* The value of the first item with this tag in reading order, in a group or not (the rule of
 * getTagValue), or NULL; *length (when not NULL) receives its length. */
VESKA_C_EXPORT const char* VESKA_findItem(const VESKA_Items* items, const char* tag,
                                          size_t* length);
VESKA_C_EXPORT void VESKA_freeItems(VESKA_Items* items);
/* The items as readable text, one line per item, card numbers masked (for logs and screens,
 * never for the wire); release *text with VESKA_freeString. */
VESKA_C_EXPORT int VESKA_describeItems(const VESKA_Items* items, char** text);

/* Where a result code came from (veska/Result.h tells the same in C++). */
typedef enum VESKA_ResultSource {
    VESKA_SOURCE_TERMINAL = 0,       /* the terminal's final response carried the code */
    VESKA_SOURCE_TIMEOUT = 1,        /* "106B" */
    VESKA_SOURCE_LINE_FAILURE = 2,   /* "1068": line, exchange or unexpected reply */
    VESKA_SOURCE_NO_RESULT_CODE = 3, /* "1068": a final response without a code */
    VESKA_SOURCE_EMPTY_RESPONSE = 4, /* "1100" */
    VESKA_SOURCE_BUSY = 5,           /* "106C": another operation was under way */
    VESKA_SOURCE_ABORT_SENT = 6,     /* an abort request went out; there is no code */
    VESKA_SOURCE_NONE = 7            /* no result item */
} VESKA_ResultSource;

/* From an operation's two outputs (either may be NULL: empty): code receives the 4-character
 * code and a NUL ("" when there is none; a longer code is cut to 4), *source (when not NULL) a
 * VESKA_ResultSource. abortRequest: the outputs are those of Abort. */
VESKA_C_EXPORT int VESKA_resultOf(const char* DC2, const char* DC3, int abortRequest,
                                  char code[5], int* source);
/* The message of the result table for a code (French, UTF-8), or NULL for a code without one.
 * The text is static. */
VESKA_C_EXPORT const char* VESKA_resultMessage(const char* code);
/* The same in English. */
VESKA_C_EXPORT const char* VESKA_resultMessageEnglish(const char* code);

/* ---- Terminals ------------------------------------------------------------------------------
 * The modern face of the same core (veska/Terminal.h in C++): events with a user pointer, the
 * intermediate message, the input answer, results read for you, and a log function. A terminal
 * runs one operation at a time in the process: an operation started while another runs (from
 * any thread, on any terminal) ends at once with "106C" and sends nothing. Events run on the
 * operation's thread, in the middle of it; they must not start an operation. */

typedef struct VESKA_Terminal VESKA_Terminal;

/* Each event receives user and the request's container (size bytes, NUL-terminated). A NULL
 * member is skipped; the terminal is answered all the same. */
typedef struct VESKA_TerminalEvents {
    void (*display)(void* user, const char* DC, size_t size);
    void (*print)(void* user, const char* DC, size_t size);
    /* The cash register's answer: VESKA_setAnswer(answer, container) during the call sends that
     * container (read as far as it is well formed); left alone, an empty container. */
    void (*input)(void* user, const char* DC, size_t size, VESKA_Answer* answer);
    /* A status message of the terminal ("Connexion..."). */
    void (*intermediate)(void* user, const char* DC, size_t size);
} VESKA_TerminalEvents;

/* Reads Config/ECREFTApi.ini under the current directory and opens the port; *configured (when
 * not NULL) is 1 when the configuration was read, 0 otherwise (the terminal is made all the
 * same; its operations then end with "1068"). NULL only when out of memory. */
VESKA_C_EXPORT VESKA_Terminal* VESKA_terminalOpen(int port, int* configured);
/* Closes the port and releases the terminal; NULL is ignored. Not during its operation. */
VESKA_C_EXPORT void VESKA_terminalClose(VESKA_Terminal* terminal);
/* Copies *events (NULL: none) and keeps user for them. Between operations only. */
VESKA_C_EXPORT int VESKA_terminalSetEvents(VESKA_Terminal* terminal,
                                           const VESKA_TerminalEvents* events, void* user);
/* Runs an operation (a VESKA_Operation) with the size bytes of input (NULL when size is 0).
 * code receives the result code and a NUL, *source (when not NULL) its VESKA_ResultSource;
 * *DC2 and *DC3 (when not NULL) receive copies of the result item and of the final response, to
 * release with VESKA_freeString. SignOff's code is its response's own. */
VESKA_C_EXPORT int VESKA_terminalRun(VESKA_Terminal* terminal, int operation, const char* input,
                                     size_t size, char code[5], int* source, char** DC2,
                                     char** DC3);

/* The same as VESKA_terminalOpen with Config/, Log/ and Journal/ under workingDirectory (NULL
 * or "" is the current directory, which stays what it was). Process-wide: each open chooses
 * that directory for the whole library, other terminals and the binary interface included. */
VESKA_C_EXPORT VESKA_Terminal* VESKA_terminalOpenIn(int port, const char* workingDirectory,
                                                    int* configured);

/* What VESKA_terminalCancel did. */
typedef enum VESKA_CancelOutcome {
    VESKA_CANCEL_SENT = 0,        /* the abort went out; the operation ends with the answer */
    VESKA_CANCEL_NOT_RUNNING = 1, /* no operation of this terminal was under way: nothing sent */
    VESKA_CANCEL_LINE_DOWN = 2,   /* the line is down or closed: nothing sent */
    VESKA_CANCEL_PENDING = 3      /* the request was not yet out: the abort follows it */
} VESKA_CancelOutcome;

/* Asks the terminal to abort the operation this terminal runs: from any thread, its events
 * included, without waiting for the operation, which then ends with the terminal's answer (an
 * approval already on its way stays an approval). *outcome (when not NULL) receives a
 * VESKA_CancelOutcome. Not during VESKA_terminalClose. */
VESKA_C_EXPORT int VESKA_terminalCancel(VESKA_Terminal* terminal, int* outcome);

/* Called with user and the VESKA_Operation concerned when an abort request went out: from
 * VESKA_terminalCancel (the operation it cancels) or from the operation VESKA_OP_ABORT. It runs
 * on the thread that sent it. NULL removes it; VESKA_terminalSetEvents leaves it alone. Between
 * operations only. */
typedef void (*VESKA_AbortSentFunction)(void* user, int operation);
VESKA_C_EXPORT int VESKA_terminalSetAbortSent(VESKA_Terminal* terminal, VESKA_AbortSentFunction fn,
                                              void* user);

/* Receives every trace entry that the trace mode lets through: its level and its text (size
 * bytes, NUL-terminated, card numbers masked), besides the trace file. Process-wide; NULL
 * removes it. Runs on the tracing thread: keep it short, never call into the library. */
typedef void (*VESKA_LogFunction)(void* user, int level, const char* text, size_t size);
VESKA_C_EXPORT int VESKA_setLogFunction(VESKA_LogFunction fn, void* user);

#ifdef __cplusplus
}
#endif

#endif
