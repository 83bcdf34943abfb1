// What a day's trace file says, once read: the operations, each as the frames that crossed the
// line, the host callbacks and the failures, in the order they happened.
#ifndef VESKA_TOOLS_TRACE_TRACEMODEL_H
#define VESKA_TOOLS_TRACE_TRACEMODEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trace {

// A time stamp of the trace: day/month hour:minute:second.millisecond (no year).
struct Stamp {
    int day = 0, month = 0, hour = 0, minute = 0, second = 0, milli = 0;

    bool valid() const { return month != 0; }
    // Milliseconds on a common scale, for durations and ordering within one year.
    int64_t ms() const;
    std::string text() const;      // "23/10 16:51:07.045"
    std::string timeText() const;  // "16:51:07.045"
    // ISO 8601 in local time, "2017-10-23T16:51:07.045", in the year of the file's day (the
    // year before or after for a December or January stamp in a file of the other month);
    // "--10-23T16:51:07.045" when the year is not known (0).
    std::string isoText(int fileYear, int fileMonth) const;
};

enum class Direction { ToTerminal, FromTerminal };

// What went wrong with a frame on the line, as the receiving side saw it.
enum class Fault {
    None,
    BadMarker,      // no start marker: the line was drained
    Overlong,       // length field above 2050
    Cut,            // the body stopped arriving
    BadTrailer,     // checksum trailer did not match
    OtherType,      // a frame type the register does not know
    PartialHeader,  // the header stalled for 120 ms and was dropped
};

struct Frame {
    Direction dir = Direction::ToTerminal;
    std::string type;                 // "IX", "AK", "NK", "OT", other letters, or "" unknown
    std::optional<std::string> data;  // the message (frame data without trailer), when logged
    std::string raw;                  // the bytes as the serial port logged them, when it did
    std::string fctHint;              // function identifier known without the data
    std::string knownDc;              // part of the container known without the data
    bool typeInferred = false;        // the type was worked out, not logged
    bool inferred = false;            // the frame itself was not logged: the dialogue implies it
    bool crc = false;                 // a trailer was seen on it
    Fault fault = Fault::None;
    std::vector<std::string> notes;

    std::string header() const;  // first 3 characters of the message
    std::string fct() const;     // function identifier (from the data or the hint)
    std::string dc() const;      // the container ("" when unknown)
    bool hasData() const { return data.has_value(); }
};

enum class StepKind { Frame, Callback, Event };

// Things the register did or suffered besides frames.
enum class EventKind {
    AckTimeout,       // no acknowledgement: the message is sent again
    ResponseTimeout,  // no message within the response time-out
    WaitFailure,      // the wait for the terminal's message ended without one
    LineDown,         // the serial line hung up
    Port,             // port opened or closed
    PortFailure,      // the port could not be opened or configured
    Failure,          // any other failure the library traced
    Info,
};

struct Step {
    StepKind kind = StepKind::Event;
    Stamp at;
    size_t line = 0;  // line of the trace file where it was first seen
    Frame frame;      // kind == Frame
    // kind == Callback: "display", "print", "input" or "intermediate"; kind == Event: a text.
    std::string what;
    std::string dc;       // Callback: the container handed to the host
    bool dcKnown = true;  // Callback: false when the trace mode left it out
    std::string answer;   // Callback "input": the container the register answered with
    EventKind event = EventKind::Info;
    long timeoutMs = -1;  // Event: the time-out of the wait, when the trace shows it
};

struct Result {
    std::string item;     // as traced: "000800040000", "" for an abort
    std::string code;     // the code inside the item
    std::string message;  // its message ("" when the code has none)
};

struct Operation {
    int index = 0;     // 1-based, in order of start
    std::string name;  // "Payment"; "?" when the start line is not in the file
    std::string fct;   // "F003"
    Stamp start, end;
    size_t startLine = 0;
    bool hasStart = false;
    bool hasEnd = false;
    std::optional<Result> result;
    std::vector<Step> steps;
    // What the trace mode let through, as far as the lines show it.
    bool acknowledged = false;   // headers FF1/FF2/FF3: the acknowledged dialogue
    bool dialogueKnown = false;  // at least one register message was seen
    bool crc = false;
    bool terminalLogged = false;  // the terminal's frames are in the trace
    unsigned levels = 0;          // bits of the trace levels seen in the operation
    std::vector<std::string> warnings;

    int64_t durationMs() const;
    size_t frameCount() const;
    // Its result line and its end line are both in the file: without the end line, the
    // operation was cut short and nothing tells how it ended.
    bool OutcomeKnown() const { return hasEnd && result.has_value(); }
};

struct Day {
    std::string file;
    int year = 0, month = 0;  // from the file's name (yyyy_mm_dd.log), 0 when it has none
    bool banner = false;
    bool crlf = true;
    size_t entries = 0;
    std::vector<Operation> operations;
    std::vector<Step> outside;  // port and configuration lines outside any operation
    std::vector<std::string> warnings;
};

// The text of a wait for a message that ended without one, before anything tells why.
inline constexpr const char* kWaitEnded = "the wait for the terminal's message ended without one";

// A terminal request that the register serves before the final response.
bool IsTerminalRequest(const std::string& fct);

}  // namespace trace

#endif
