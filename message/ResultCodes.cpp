#include "message/ResultCodes.h"

#include <cstring>

namespace VeskaConsts {

namespace {
struct CodeMessage {
    const char* code;
    const char* message;
};

constexpr CodeMessage kTable[] = {
    {ResultIDs::R0000, ResultMsgs::R0000}, {ResultIDs::R1050, ResultMsgs::R1050},
    {ResultIDs::R1051, ResultMsgs::R1051}, {ResultIDs::R1052, ResultMsgs::R1052},
    {ResultIDs::R1053, ResultMsgs::R1053}, {ResultIDs::R1054, ResultMsgs::R1054},
    {ResultIDs::R1055, ResultMsgs::R1055}, {ResultIDs::R1056, ResultMsgs::R1056},
    {ResultIDs::R1057, ResultMsgs::R1057}, {ResultIDs::R1058, ResultMsgs::R1058},
    {ResultIDs::R1059, ResultMsgs::R1059}, {ResultIDs::R105A, ResultMsgs::R105A},
    {ResultIDs::R105B, ResultMsgs::R105B}, {ResultIDs::R105C, ResultMsgs::R105C},
    {ResultIDs::R105D, ResultMsgs::R105D}, {ResultIDs::R105E, ResultMsgs::R105E},
    {ResultIDs::R105F, ResultMsgs::R105F}, {ResultIDs::R1060, ResultMsgs::R1060},
    {ResultIDs::R1061, ResultMsgs::R1061}, {ResultIDs::R1062, ResultMsgs::R1062},
    {ResultIDs::R1063, ResultMsgs::R1063}, {ResultIDs::R1064, ResultMsgs::R1064},
    {ResultIDs::R1065, ResultMsgs::R1065}, {ResultIDs::R1066, ResultMsgs::R1066},
    {ResultIDs::R1067, ResultMsgs::R1067}, {ResultIDs::R1068, ResultMsgs::R1068},
    {ResultIDs::R1069, ResultMsgs::R1069}, {ResultIDs::R106A, ResultMsgs::R106A},
    {ResultIDs::R106B, ResultMsgs::R106B}, {ResultIDs::R106C, ResultMsgs::R106C},
    {ResultIDs::R106D, nullptr},           {ResultIDs::R106E, nullptr},
    {ResultIDs::R1100, ResultMsgs::R1100},
};
}  // namespace

const char* resultMessage(const char* code) {
    if (code == nullptr) return nullptr;
    for (const auto& entry : kTable)
        if (std::strcmp(entry.code, code) == 0) return entry.message;
    return nullptr;
}

}  // namespace VeskaConsts
