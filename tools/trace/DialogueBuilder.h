// Turns the classified entries of a day into operations. One frame is usually traced several
// times (by the message layer, the frame layer and the serial port, each at its own level);
// the builder merges what each line says into one frame, and gives every line to the
// operation it belongs to when several processes wrote into the same file.
//
// DialogueLines.cpp holds add(): the table of line kinds and a handler for each;
// DialogueBuilder.cpp the rest (frames merged, operations opened, picked and closed).
#ifndef VESKA_TOOLS_TRACE_DIALOGUEBUILDER_H
#define VESKA_TOOLS_TRACE_DIALOGUEBUILDER_H

#include <string>
#include <vector>

#include "tools/trace/EntryReader.h"
#include "tools/trace/LineKinds.h"
#include "tools/trace/TraceModel.h"

namespace trace {

class DialogueBuilder {
  public:
    explicit DialogueBuilder(Day& day) : day_(day) {}

    void add(const Entry& entry, const Line& line);
    // Closes what the file left open; operations are then ready for DialogueInference.
    void finish();

  private:
    // Which line told what about a frame; a frame is told in this order on each side.
    enum Source {
        kAnnounce = 1,    // message layer, before sending
        kPreSend = 2,     // frame layer
        kSent = 3,        // serial port
        kHeader = 1,      // serial port, header received
        kBody = 2,        // serial port, body received
        kPreReceive = 3,  // frame layer, whole frame
        kType = 4,        // frame layer, type of the frame
        kData = 5,        // message layer, the message taken
    };

    struct Open {
        size_t op = 0;          // index in day_.operations
        bool finished = false;  // its result line has been seen
        int64_t lastActivity = 0;
        int lastFrame = -1;     // step index of its last frame
        int lastRank = 0;       // highest source that told about that frame
        int ackStatus = 1;      // status of the last acknowledgement wait (1: none)
        long lastTimeout = -1;  // time-out of the last wait, from the timing lines
        std::string runnerOut;  // function the runner sends next, from its own lines
        std::string pieces;     // the frame layer's send line, while it lacks pieces
        LineKind lastKind = LineKind::Unknown;  // the kind of its last line
        std::string style;  // "FFF" (plain) or "FF1" (acknowledged), once a header shows it
    };

    // A result line that the file cannot give to one operation yet: several were waiting for
    // theirs. The end line that follows it in the same process names the operation.
    struct PendingResult {
        Result result;
        size_t line = 0;
        int64_t at = 0;
        std::vector<size_t> candidates;  // indexes in day_.operations
        std::vector<int> scores;         // how well each candidate's dialogue fits it
    };

    struct FramePart {
        Direction dir = Direction::ToTerminal;
        Source source = kAnnounce;
        std::string type;
        bool hasData = false;
        std::string data;
        std::string raw;
        bool appendRaw = false;  // the raw text continues the frame's
    };

    void giveResult(Open& o, const Result& r, size_t line, int64_t at);
    void settlePending(Open& ending);

    Open* pick(const Line& line, const FramePart* part);
    int score(const Open& o, const Line& line, const FramePart* part) const;
    Open& implicitOperation(const Entry& e);
    Operation& op(Open& o) { return day_.operations[o.op]; }
    const Operation& op(const Open& o) const { return day_.operations[o.op]; }
    Frame* lastFrame(Open& o);
    bool canMerge(const Open& o, const FramePart& part) const;

    // The frame the line told about, or nullptr when it was dropped.
    Frame* frameLine(const Entry& e, const Line& line, FramePart part, Open** where = nullptr);
    void stray(const Entry& e, const std::string& text);
    void presendPieces(Open& o, Frame& f, const std::string& pieces);
    void mergeInto(Open& o, Frame& f, const FramePart& part);
    void applyRaw(Frame& f, const std::string& raw);
    void event(Open& o, const Entry& e, EventKind kind, const std::string& text);
    void outside(const Entry& e, EventKind kind, const std::string& text);
    void noteLevels(Open* o, const Entry& e, const Line& line);

    // One handler per kind of line (DialogueBuilder.cpp holds the table, ruleOf).
    struct LineRule;
    using Handler = void (DialogueBuilder::*)(const Entry&, const Line&, const LineRule&);
    static const LineRule* ruleOf(LineKind kind);
    void start(const Entry& e, const Line& line, const LineRule& rule);
    void end(const Entry& e, const Line& line, const LineRule& rule);
    void result(const Entry& e, const Line& line, const LineRule& rule);
    void outsideLine(const Entry& e, const Line& line, const LineRule& rule);
    void announce(const Entry& e, const Line& line, const LineRule& rule);
    void preSend(const Entry& e, const Line& line, const LineRule& rule);
    void sent(const Entry& e, const Line& line, const LineRule& rule);
    void receiveRaw(const Entry& e, const Line& line, const LineRule& rule);
    void preReceiveFrame(const Entry& e, const Line& line, const LineRule& rule);
    void receivedType(const Entry& e, const Line& line, const LineRule& rule);
    void receivedData(const Entry& e, const Line& line, const LineRule& rule);
    void ackWaitResult(const Entry& e, const Line& line, const LineRule& rule);
    void sendResult(const Entry& e, const Line& line, const LineRule& rule);
    void waitFailure(const Entry& e, const Line& line, const LineRule& rule);
    void receiveFault(const Entry& e, const Line& line, const LineRule& rule);
    void lineDown(const Entry& e, const Line& line, const LineRule& rule);
    void elapsed(const Entry& e, const Line& line, const LineRule& rule);
    void runner(const Entry& e, const Line& line, const LineRule& rule);
    void operationEvent(const Entry& e, const Line& line, const LineRule& rule);
    void signOnTimeout(const Entry& e, const Line& line, const LineRule& rule);
    void levelsOnly(const Entry& e, const Line& line, const LineRule& rule);
    void unknownLine(const Entry& e, const Line& line, const LineRule& rule);
    // A terminal frame given to one operation while another was waiting too, moved once its
    // function shows where it belongs.
    Frame* settle(Open*& o, Frame* f);

    Day& day_;
    std::vector<Open> open_;
    std::vector<PendingResult> pending_;
    std::vector<std::string> unknown_;
    size_t unknownCount_ = 0;
};

}  // namespace trace

#endif
