// A frame with a pause inside it, at each part of it (marker, type, length, body, trailer), on a
// pty and over TCP: the frame is read whole within the operation's wait. A terminal that stops
// and sends the frame anew is read from the new frame's start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/FrameFormat.h"
#include "link/FrameVocabulary.h"
#include "link/PortKinds.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TcpEnd.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kMessage = "FFFF003000B0004000000100016Merci de votre visite";
const std::string kFrame = frame::Build("IX", kMessage, true);
// Where each part starts in kFrame.
constexpr size_t kType = frame::kMarkerLength;
constexpr size_t kLength = kType + 2;
constexpr size_t kBody = frame::kHeaderLength;
const size_t kTrailer = kFrame.size() - frame::kTrailerLength;

struct PauseCase {
    const char* name;
    size_t at;  // bytes sent before the pause
    int pauseMs;
    bool tcp;
    bool anew;  // after the pause, the whole frame again instead of its rest
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}

// The till's port on a pty, or as a TCP client of the terminal listening on loopback.
struct Link {
    testing_support::Workspace ws;
    peer::Pty pty;
    std::unique_ptr<peer::TcpEnd> tcp;
    std::unique_ptr<CRS232> port;
    CPreProcess pre;

    explicit Link(bool overTcp) {
        if (overTcp) {
            tcp = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen, "127.0.0.1");
            platform::TcpSettings s;
            s.host = "127.0.0.1";
            s.port = tcp->port();
            s.connectTimeoutMs = 1000;
            port = NewNetworkPort(s);
            tcp->establish(1000);
        } else {
            port = std::make_unique<CRS232>("COM1", 115200, pty.slavePath());
        }
        port->crcFlag = 1;
        pre.port = port.get();
    }
    int terminal() const { return tcp ? tcp->fd() : pty.master(); }
};

class FramePauses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(FramePauses, TheFrameIsReadWhole) {
    const PauseCase& c = GetParam();
    Link link(c.tcp);
    ASSERT_TRUE(link.port->IsOpen());
    std::thread terminal([&] {
        peer::WriteAll(link.terminal(), kFrame.substr(0, c.at));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        peer::WriteAll(link.terminal(), c.anew ? kFrame : kFrame.substr(c.at));
    });
    std::string data;
    const auto start = Clock::now();
    const short result = link.pre.PreReceive(&data, c.pauseMs + 3000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    terminal.join();
    EXPECT_EQ(result, VeskaConsts::Responses::OK);
    EXPECT_EQ(data, kMessage);
    EXPECT_LT(ms, c.pauseMs + 1000) << "the frame waited for more than its pause";
    // Nothing of it is left on the line.
    EXPECT_EQ(link.pre.PreReceive(&data, 0), VeskaConsts::Responses::TIMEOUT);
}

std::vector<PauseCase> cases() {
    const PauseCase positions[] = {
        {"Marker150ms", 5, 150, false, false},
        {"Marker2s", 5, 2000, false, false},
        {"Type500ms", kType + 1, 500, false, false},
        {"Length1s", kLength + 2, 1000, false, false},
        {"BodyStart100ms", kBody, 100, false, false},
        {"Body500ms", kBody + 20, 500, false, false},
        {"Body2s", kBody + 20, 2000, false, false},
        {"Trailer700ms", kTrailer + 2, 700, false, false},
        {"AnewAfterTheLength", kLength + 2, 300, false, true},
        {"AnewInTheBody", kBody + 20, 600, false, true},
    };
    std::vector<PauseCase> out;
    for (bool tcp : {false, true})
        for (PauseCase c : positions) {
            c.tcp = tcp;
            out.push_back(c);
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Positions, FramePauses, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PauseCase>& i) {
                             return std::string(i.param.name) + (i.param.tcp ? "Tcp" : "Pty");
                         });

}  // namespace
