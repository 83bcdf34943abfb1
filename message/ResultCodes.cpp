/*
 * Looks codes up by scanning kResults from the top; the message and library queries all go through
 * resultRow, so a null or unknown code ends as nullptr or false.
 */
#include "message/ResultCodes.h"

#include <cstring>

namespace VeskaConsts {

const ResultRow* resultRow(const char* code) {
    if (code == nullptr) return nullptr;
    for (const ResultRow& row : kResults)
        if (std::strcmp(row.code, code) == 0) return &row;
    return nullptr;
}

const char* resultMessage(const char* code) {
    const ResultRow* row = resultRow(code);
    // Codes "106D" and "106E" have a row, yet still give nullptr here.
    return row != nullptr ? row->french : nullptr;
}

const char* resultMessageEnglish(const char* code) {
    const ResultRow* row = resultRow(code);
    return row != nullptr ? row->english : nullptr;
}

bool madeByLibrary(const char* code) {
    const ResultRow* row = resultRow(code);
    return row != nullptr && row->library;
}

}  // namespace VeskaConsts
