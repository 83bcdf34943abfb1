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
#if defined(VESKA_BUILDING_LIBRARY)
#define VESKA_C_EXPORT __declspec(dllexport)
#elif defined(VESKA_STATIC)
#define VESKA_C_EXPORT
#else
#define VESKA_C_EXPORT __declspec(dllimport)
#endif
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
    VESKA_E_NOT_FOUND = -7, /* no such journal entry in doubt */
    /* not a well-formed container, or a value too long for one. Until version 1.2 the
     * container reader said so with -6, the number of VESKA_E_JOURNAL: see VESKA_E_FORMAT_V1. */
    VESKA_E_FORMAT = -8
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

/* What the first container reader, the entry point VESKA_parseContainer, returns for a text
 * that is not well formed: -6, the number VESKA_E_JOURNAL also has (that reader never touches
 * the journal). Programs built before VESKA_E_FORMAT had a value of its own keep getting it;
 * programs built with this header call VESKA_containerParse instead (see below). */
#define VESKA_E_FORMAT_V1 (-6)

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
VESKA_C_EXPORT int VESKA_containerParse(const char* text, size_t size, VESKA_Items** items,
                                        size_t* errorOffset);
/* The same, returning VESKA_E_FORMAT_V1 (-6) for a text that is not well formed: the entry point
 * of the first version, kept for the programs and foreign callers that bind it by name. C
 * sources built with this header reach VESKA_containerParse through the name (define
 * VESKA_C_FIRST_NAMES to call the entry point itself). */
VESKA_C_EXPORT int VESKA_parseContainer(const char* text, size_t size, VESKA_Items** items,
                                        size_t* errorOffset);
#ifndef VESKA_C_FIRST_NAMES
#define VESKA_parseContainer VESKA_containerParse
#endif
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
VESKA_C_EXPORT int VESKA_resultOf(const char* DC2, const char* DC3, int abortRequest, char code[5],
                                  int* source);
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

/* Called with user, the VESKA_Operation concerned and the terminal's final response (size bytes,
 * NUL-terminated) when the final response of an earlier operation that had ended without it (its
 * wait ran out, or its line went down) was read during a later one: never that later operation's
 * answer; the earlier operation's journal entry is settled from it. It runs on the thread of the
 * operation that read it. NULL removes it; VESKA_terminalSetEvents leaves it alone. Between
 * operations only. */
typedef void (*VESKA_LateAnswerFunction)(void* user, int operation, const char* response,
                                         size_t size);
VESKA_C_EXPORT int VESKA_terminalSetLateAnswer(VESKA_Terminal* terminal,
                                               VESKA_LateAnswerFunction fn, void* user);

/* Receives every trace entry that the trace mode lets through: its level and its text (size
 * bytes, NUL-terminated, card numbers masked), besides the trace file. Process-wide; NULL
 * removes it. Runs on the tracing thread: keep it short, never call into the library. */
typedef void (*VESKA_LogFunction)(void* user, int level, const char* text, size_t size);
VESKA_C_EXPORT int VESKA_setLogFunction(VESKA_LogFunction fn, void* user);

/* ---- Versions, built containers, callbacks and options by size, the journal's entries -------
 * For bindings (P/Invoke, ctypes, ...) as much as for C. A struct that this part adds begins
 * with its size: the caller sets `size` to sizeof the struct it was built with, so that later
 * versions can add members at its end. The library reads (or, for an output, fills) only the
 * members that size covers and takes the others as NULL or 0; a size smaller than that of the
 * first version is VESKA_E_ARGUMENT. The structs above keep their layout for ever. */

/* The library's version as it runs ("1.2.0"), which may be newer than the header a host was
 * built with (veska_version.h). The text is static. */
VESKA_C_EXPORT const char* VESKA_version(void);
/* The same as one number, (major << 16) | (minor << 8) | patch, as VESKA_API_VERSION_CHECK. */
VESKA_C_EXPORT int VESKA_versionNumber(void);

/* A data container being built, item by item. Opaque; valid from VESKA_containerNew until
 * VESKA_containerFree. Not locked: one thread at a time. */
typedef struct VESKA_Container VESKA_Container;

/* An empty container; NULL only when out of memory. */
VESKA_C_EXPORT VESKA_Container* VESKA_containerNew(void);
/* Appends an item: tag is 4 characters and NUL, not beginning with "A" (that opens a group);
 * the value's length bytes (NULL when length is 0), at most 9999. VESKA_E_ARGUMENT for a bad
 * tag or pointer, VESKA_E_FORMAT for a value too long; the container is then unchanged. */
VESKA_C_EXPORT int VESKA_containerAdd(VESKA_Container* container, const char* tag,
                                      const char* value, size_t length);
/* Appends a group: a tag beginning with "A", then the items of group (which stays as it is);
 * VESKA_E_FORMAT when they are longer than 9999 bytes. */
VESKA_C_EXPORT int VESKA_containerAddGroup(VESKA_Container* container, const char* tag,
                                           const VESKA_Container* group);
/* The container's bytes, NUL-terminated, for VESKA_terminalRun or VESKA_call; *size (when not
 * NULL) receives their number. Valid until the next change or VESKA_containerFree; NULL for a
 * NULL container. */
VESKA_C_EXPORT const char* VESKA_containerText(const VESKA_Container* container, size_t* size);
/* NULL is ignored. */
VESKA_C_EXPORT void VESKA_containerFree(VESKA_Container* container);

/* Every event of a terminal, with the abort-sent one, set in one call. The members mean what
 * those of VESKA_TerminalEvents and VESKA_AbortSentFunction mean; a NULL member is skipped. */
typedef struct VESKA_TerminalCallbacks {
    size_t size; /* sizeof(VESKA_TerminalCallbacks) */
    void (*display)(void* user, const char* DC, size_t size);
    void (*print)(void* user, const char* DC, size_t size);
    void (*input)(void* user, const char* DC, size_t size, VESKA_Answer* answer);
    void (*intermediate)(void* user, const char* DC, size_t size);
    void (*abortSent)(void* user, int operation);
} VESKA_TerminalCallbacks;

/* Replaces all of the terminal's events, the abort-sent one included (callbacks NULL: none),
 * and keeps user for them. Between operations only. */
VESKA_C_EXPORT int VESKA_terminalSetCallbacks(VESKA_Terminal* terminal,
                                              const VESKA_TerminalCallbacks* callbacks, void* user);

/* How to open a terminal. */
typedef struct VESKA_TerminalOptions {
    size_t size; /* sizeof(VESKA_TerminalOptions) */
    int port;    /* the port of Config/ECREFTApi.ini, 1 for COM1's devicePort1 */
    /* Config/, Log/ and Journal/ under it, as VESKA_terminalOpenIn; NULL or "": the current
     * directory. */
    const char* workingDirectory;
} VESKA_TerminalOptions;

/* Opens a terminal as VESKA_terminalOpenIn does: *terminal receives it (NULL on a failed
 * call), *configured (when not NULL) 1 when the configuration was read. VESKA_E_MEMORY when it
 * could not be made. */
VESKA_C_EXPORT int VESKA_terminalOpenWith(const VESKA_TerminalOptions* options,
                                          VESKA_Terminal** terminal, int* configured);

/* The transaction journal, opened once for many reads. Opaque; valid from VESKA_journalOpen
 * until VESKA_journalClose. One thread at a time. */
typedef struct VESKA_Journal VESKA_Journal;
/* A list of journal entries, read once. Opaque; release with VESKA_journalFreeEntries. */
typedef struct VESKA_JournalEntries VESKA_JournalEntries;

/* One entry in doubt: what VESKA_journalInDoubt writes on a line, field by field. The texts
 * point into the VESKA_JournalEntries (valid until it is released), NUL-terminated; the
 * request is a container with card numbers masked. */
typedef struct VESKA_JournalEntry {
    size_t size; /* set by the caller: sizeof(VESKA_JournalEntry) */
    long long id;
    const char* operation;    /* "Payment" */
    const char* function;     /* "F003" */
    const char* started;      /* UTC, ISO 8601 with milliseconds */
    const char* startedLocal; /* local time with its offset */
    const char* port;         /* the line it ran on */
    long long pid;            /* the process that ran it */
    const char* request;
    size_t requestSize;
} VESKA_JournalEntry;

/* Opens the journal at path, or (path NULL) the one the configuration names, as
 * VESKA_journalInDoubt reads it: *journal receives it, or NULL with VESKA_E_JOURNAL when it
 * cannot be opened. */
VESKA_C_EXPORT int VESKA_journalOpen(const char* path, VESKA_Journal** journal);
/* NULL is ignored. */
VESKA_C_EXPORT void VESKA_journalClose(VESKA_Journal* journal);
/* *entries receives the entries in doubt, oldest first (an empty list when there are none). */
VESKA_C_EXPORT int VESKA_journalListInDoubt(VESKA_Journal* journal, VESKA_JournalEntries** entries);
VESKA_C_EXPORT size_t VESKA_journalEntryCount(const VESKA_JournalEntries* entries);
/* Copies entry index into *entry (as far as entry->size reaches); VESKA_E_ARGUMENT past the
 * end. */
VESKA_C_EXPORT int VESKA_journalEntryAt(const VESKA_JournalEntries* entries, size_t index,
                                        VESKA_JournalEntry* entry);
/* NULL is ignored. */
VESKA_C_EXPORT void VESKA_journalFreeEntries(VESKA_JournalEntries* entries);
/* Marks an entry in doubt as settled with a note, as VESKA_journalResolve. */
VESKA_C_EXPORT int VESKA_journalSettle(VESKA_Journal* journal, long long id, const char* note);

/* The rest of an operation's outcome, beside its code and outputs. */
typedef struct VESKA_Outcome {
    size_t size;     /* set by the caller: sizeof(VESKA_Outcome) */
    int requestSent; /* 1 when the request reached the line */
    /* 1 when a money request went out and no final answer came: its journal entry is in
     * doubt; settle it before trying again. */
    int unknown;
    long long journalEntry; /* the operation's journal entry, 0 when none was written */
    int journalDegraded;    /* 1 when the journal could not keep the operation durably */
} VESKA_Outcome;

/* Copies the outcome of the terminal's last VESKA_terminalRun into *outcome (as far as
 * outcome->size reaches; all zeros before any). VESKA_E_ARGUMENT for NULL or a size below the
 * members above. */
VESKA_C_EXPORT int VESKA_terminalLastOutcome(VESKA_Terminal* terminal, VESKA_Outcome* outcome);

#ifdef __cplusplus
}
#endif

#endif
