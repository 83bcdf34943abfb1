// Every text the library can write is one the trace reader knows: the list of texts itself, and
// trace files the library wrote on a pty for the line events behind its rarer lines. A text
// changed at its call site instead of in the list shows in the second.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialogue/Rig.h"
#include "tools/trace/EntryReader.h"
#include "tools/trace/LineKinds.h"
#include "tools/trace/TraceParser.h"
#include "tracing/TraceTexts.h"

namespace text = tracing::text;
using trace::LineKind;

namespace {

trace::Line classify(const std::string& s) {
    trace::Entry e;
    e.text = s;
    return trace::Classify(e);
}

TEST(LibraryTexts, EveryEntryTextIsOfAKindTheReaderKnows) {
    for (const char* t : text::kEntryTexts) {
        const trace::Line line = classify(std::string(t) + "1");
        EXPECT_NE(line.kind, LineKind::Unknown) << '"' << t << '"';
        EXPECT_NE(line.kind, LineKind::OpStart) << '"' << t << '"';
    }
}

TEST(LibraryTexts, OperationLinesAreReadFromTheirPieces) {
    const trace::Line start =
        classify(std::string(text::kStartHead) + "Payment" + text::kStartTail);
    EXPECT_EQ(start.kind, LineKind::OpStart);
    EXPECT_EQ(start.detail, "Payment");
    const trace::Line signOn =
        classify(std::string(text::kStartHead) + text::kSignOnName + text::kStartTail);
    EXPECT_EQ(signOn.kind, LineKind::OpStart);
    EXPECT_EQ(signOn.detail, "SignOn");
    const trace::Line end =
        classify(std::string(text::kEndHead) + "Payment" + text::kEndTail + "\n");
    EXPECT_EQ(end.kind, LineKind::OpEnd);
    EXPECT_EQ(end.detail, "Payment");
    EXPECT_EQ(end.surplus, "");
}

// The texts the reader knows by a shared head.
TEST(LibraryTexts, SharedHeadsStartTheirTexts) {
    for (const char* t :
         {text::kSignOnTransTimeout, text::kSignOnOperTimeout, text::kSignOnEndDayTimeout}) {
        EXPECT_EQ(std::string(t).rfind(text::kSignOnTimeoutHead, 0), 0u) << t;
        EXPECT_EQ(classify(std::string(t) + "5000").kind, LineKind::SignOnTimeout) << t;
    }
    for (const char* t : {text::kPortNoSettings, text::kPortNoDcb, text::kPortNoCfg}) {
        EXPECT_EQ(std::string(t).rfind(text::kPortErrorHead, 0), 0u) << t;
        EXPECT_EQ(classify(t).kind, LineKind::PortError) << t;
    }
}

TEST(LibraryTexts, EveryPrefixIsTakenOffItsEntry) {
    for (const char* prefix : text::kPrefixes) {
        const std::string bytes =
            std::string("\r\n18/12 10:00:00.000 - ") + prefix + text::kLineDown + "/dev/pts/9";
        trace::EntryFile file = trace::ReadEntries(bytes);
        ASSERT_EQ(file.entries.size(), 1u) << prefix;
        EXPECT_EQ(file.entries[0].prefix, prefix);
        EXPECT_EQ(file.entries[0].text, std::string(text::kLineDown) + "/dev/pts/9");
    }
}

// What reaches the line before the final response, sent by the scripted terminal.
struct LineEvent {
    const char* name;
    bool ack;
    std::string before;  // bytes sent just before the final response
    bool hangUp;         // the terminal hangs up instead of answering
};

void PrintTo(const LineEvent& e, std::ostream* os) {
    *os << e.name;
}

class WrittenByTheLibrary : public ::testing::TestWithParam<LineEvent> {};

// The library's own trace, at mode 255, holds no entry of a kind the reader does not know.
TEST_P(WrittenByTheLibrary, HoldsNoUnknownEntry) {
    const LineEvent& e = GetParam();
    dialogue::Rig rig(e.ack);
    auto& script = rig.term.receiveRequest("F003");
    if (e.hangUp) {
        script.pause(50).hangUp();
    } else {
        script.sendRaw(e.before + rig.ix("F003", dialogue::kApproved));
        if (e.ack) rig.term.expect("AK", "F003");
    }
    auto& api = rig.open();
    rig.setWaits(1500, 400);
    std::string dc2, dc3;
    api.Payment(dialogue::kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    const trace::Day day = trace::ParseTrace(rig.trace(), "day.log");
    for (const auto& w : day.warnings) EXPECT_EQ(w.find("unknown kind"), std::string::npos) << w;
    ASSERT_EQ(day.operations.size(), 1u);
    EXPECT_EQ(day.operations[0].name, "Payment");
}

const LineEvent kEvents[] = {
    {"Plain", false, "", false},
    {"Acknowledged", true, "", false},
    {"Noise", false, "\x01\x02", false},
    {"EmptyFrames", false, dialogue::Frame("AK", "") + dialogue::Frame("OT", ""), false},
    {"OverLong", false, "DLEDLEDLEDLEDLEIX2051" + std::string(2030, '0'), false},
    {"HangUp", false, "", true},
    {"AcknowledgedHangUp", true, "", true},
};

INSTANTIATE_TEST_SUITE_P(LineEvents, WrittenByTheLibrary, ::testing::ValuesIn(kEvents),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
