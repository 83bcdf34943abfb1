// Result codes of the operations and the message that goes with each, as the system names them
// (ResultIDs, ResultMsgs), made from the one table in message/ResultTable.h. The messages are
// UTF-8 byte strings; two codes have none.
#ifndef VESKA_MESSAGE_RESULTCODES_H
#define VESKA_MESSAGE_RESULTCODES_H

#include <cstddef>

#include "message/ResultTable.h"

namespace VeskaConsts {

class ResultIDs {
  public:
    virtual ~ResultIDs() = default;
#define VESKA_RESULT_ID(id, code, french, english, library) static constexpr const char* id = code;
    VESKA_RESULTS(VESKA_RESULT_ID)
#undef VESKA_RESULT_ID
};

// nullptr for the two codes without a message.
class ResultMsgs {
  public:
    virtual ~ResultMsgs() = default;
#define VESKA_RESULT_MSG(id, code, french, english, library) \
    static constexpr const char* id = french;
    VESKA_RESULTS(VESKA_RESULT_MSG)
#undef VESKA_RESULT_MSG
};

struct ResultRow {
    const char* code;
    const char* french;   // nullptr: none
    const char* english;  // nullptr: none
    bool library;         // the library makes this code when it could not complete an operation
};

#define VESKA_RESULT_ROW(id, code, french, english, library) {code, french, english, library},
inline constexpr ResultRow kResults[] = {VESKA_RESULTS(VESKA_RESULT_ROW)};
#undef VESKA_RESULT_ROW
inline constexpr size_t kResultCount = sizeof kResults / sizeof kResults[0];

// The row of a code, or nullptr for an unknown code.
const ResultRow* resultRow(const char* code);
// The message of a code, or nullptr for a code without one (unknown codes included).
const char* resultMessage(const char* code);
const char* resultMessageEnglish(const char* code);
// Whether the library itself makes the code (failed, time-out, busy, empty response).
bool madeByLibrary(const char* code);

}  // namespace VeskaConsts

#endif
