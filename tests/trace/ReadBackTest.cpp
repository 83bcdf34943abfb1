// The library's own trace files, read back: the reader's dialogue must be the one the terminal
// saw, at every trace mode, as far as the mode logs it.
#include <gtest/gtest.h>

#include "tests/trace/TraceSession.h"
#include "tools/trace/TraceParser.h"

using trace::Direction;
using trace::StepKind;
using tracetest::DayRun;

namespace {

struct Sent {
    std::string type;
    std::string data;
    bool operator==(const Sent& o) const { return type == o.type && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.type << " " << s.data;
}

std::vector<const trace::Frame*> framesOf(const trace::Day& day, Direction dir) {
    std::vector<const trace::Frame*> out;
    for (const auto& op : day.operations)
        for (const auto& s : op.steps)
            if (s.kind == StepKind::Frame && s.frame.dir == dir) out.push_back(&s.frame);
    return out;
}

struct Mode {
    int trace;
    bool ack;
    bool crc;
};

class ReadBack : public ::testing::TestWithParam<Mode> {};

TEST_P(ReadBack, GivesTheDialogueTheTerminalHad) {
    const auto [mode, ack, crc] = GetParam();
    DayRun run = tracetest::RunStandardDay(mode, ack, crc);
    ASSERT_EQ(run.terminalVerdict, "");
    ASSERT_EQ(run.results, (std::vector<std::string>{"0000", "0000", "1068", "106B"}));
    trace::Day day = trace::ParseTrace(run.trace, "day.log");
    // Every line the library writes is one the reader knows.
    EXPECT_TRUE(day.warnings.empty()) << day.warnings.front();

    // The operations, their functions and results.
    ASSERT_EQ(day.operations.size(), 4u);
    const char* names[] = {"Payment", "EchoTest", "CloseSession", "TransactStatus"};
    const char* fcts[] = {"F003", "F00F", "F009", "F00E"};
    for (size_t i = 0; i < 4; ++i) {
        const trace::Operation& op = day.operations[i];
        EXPECT_EQ(op.name, names[i]);
        EXPECT_EQ(op.fct, fcts[i]);
        EXPECT_TRUE(op.hasStart && op.hasEnd);
        ASSERT_TRUE(op.result.has_value());
        EXPECT_EQ(op.result->code, run.results[i]);
        EXPECT_EQ(op.acknowledged, ack);
        // The checksum shows in the register's frames wherever its bytes or pieces are logged.
        EXPECT_EQ(op.crc, crc);
        EXPECT_GE(op.durationMs(), 0);
    }
    EXPECT_EQ(day.operations[3].result->message,
              "Op\xC3\xA9ration \xC3\xA9"
              "chou\xC3\xA9"
              "e : Timeout");
    EXPECT_GE(day.operations[3].durationMs(), 350);

    // Every frame the register wrote, with its type, whatever the mode.
    std::vector<Sent> expected, got;
    for (const auto& f : run.registerFrames) expected.push_back({f.type, f.data});
    for (const trace::Frame* f : framesOf(day, Direction::ToTerminal)) {
        EXPECT_FALSE(f->inferred);
        got.push_back({f->type, f->data.value_or("<not logged>")});
    }
    EXPECT_EQ(got, expected);

    // The terminal's frames: exact where the mode logs them, implied by the register's where
    // it does not.
    auto theirs = framesOf(day, Direction::FromTerminal);
    ASSERT_EQ(theirs.size(), run.terminalFrames.size());
    const bool logged = (mode & (8 | 16 | 32)) != 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const auto& sent = run.terminalFrames[i];
        SCOPED_TRACE("terminal frame " + std::to_string(i) + ": " + sent.type + " " + sent.data);
        EXPECT_EQ(theirs[i]->inferred, !logged);
        if (logged) {
            EXPECT_EQ(theirs[i]->type, sent.type);
            EXPECT_EQ(theirs[i]->data.value_or("<not logged>"), sent.data);
        } else if (sent.implied) {
            EXPECT_EQ(theirs[i]->type, sent.type);
            EXPECT_EQ(theirs[i]->fct(), sent.data.substr(3, 4));
            EXPECT_FALSE(theirs[i]->hasData());
        } else {
            EXPECT_EQ(theirs[i]->type, "");
        }
    }
    if (!logged) {
        // The payment's final response: only its result code is known.
        const trace::Frame* final = nullptr;
        for (const auto& s : day.operations[0].steps)
            if (s.kind == StepKind::Frame && s.frame.dir == Direction::FromTerminal)
                final = &s.frame;
        ASSERT_NE(final, nullptr);
        EXPECT_EQ(final->dc(), "000B00040000");
    }

    // The host callbacks, in order, with their containers where the mode logs them.
    std::vector<std::string> callbacks;
    for (const auto& s : day.operations[0].steps)
        if (s.kind == StepKind::Callback)
            callbacks.push_back(s.what + ":" + (s.dcKnown ? s.dc : std::string("?")));
    std::vector<std::string> host = run.hostCalls;
    if (!logged)
        for (auto& h : host) h = h.substr(0, h.find(':') + 1) + "?";
    EXPECT_EQ(callbacks, host);
    for (const auto& s : day.operations[0].steps)
        if (s.kind == StepKind::Callback && s.what == "input") {
            EXPECT_EQ(s.answer, "00220002OK");
        }

    // The unanswered operation ends on a marked time-out.
    const auto& last = day.operations[3].steps.back();
    EXPECT_EQ(last.kind, StepKind::Event);
    EXPECT_EQ(last.event, trace::EventKind::ResponseTimeout);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadBack,
                         ::testing::Values(Mode{1, false, false}, Mode{1, true, false},
                                           Mode{16, false, false}, Mode{16, true, false},
                                           Mode{32, false, false}, Mode{32, true, false},
                                           Mode{255, false, false}, Mode{255, true, false},
                                           Mode{1, true, true}, Mode{255, true, true}),
                         [](const auto& test) {
                             return "Mode" + std::to_string(test.param.trace) +
                                    (test.param.ack ? "Acknowledged" : "Plain") +
                                    (test.param.crc ? "Checksum" : "");
                         });

}  // namespace
