// A bank of lanes for the tests of several terminals in one process: each lane a terminal peer
// on a pty of its own, scripted for a number of payments whose final responses name the lane,
// and a configuration folder whose port 1 leads to that pty.
#ifndef VESKA_TESTS_SESSIONS_LANES_H
#define VESKA_TESTS_SESSIONS_LANES_H

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"

namespace sessions_test {

// The lane's own mark in its terminal's final responses.
inline std::string LaneMark(size_t lane) {
    return "lane" + std::to_string(lane);
}

// The request of payment k on a lane: an amount no other lane's payment has, whose digits
// appear in no other item of the dialogue.
inline std::string Amount(size_t lane, int k) {
    char amount[48];
    snprintf(amount, sizeof amount, "7%02zu%03d", lane, k);
    return amount;
}

inline std::string Item(const std::string& tag, const std::string& value) {
    char length[8];
    snprintf(length, sizeof length, "%04zu", value.size());
    return tag + length + value;
}

struct Lane {
    explicit Lane(bool ack) : peer(ack) {}
    peer::TerminalPeer peer;
    std::string configDir;  // holds Config/ECREFTApi.ini for port 1 on the peer's pty
};

class Lanes {
  public:
    // count lanes under ws, each scripted for `payments` sales.
    Lanes(const testing_support::Workspace& ws, size_t count, int payments, bool ack = false) {
        for (size_t i = 0; i < count; ++i) {
            auto lane = std::make_unique<Lane>(ack);
            lane->configDir = ws.dir() + "/" + LaneMark(i);
            mkdir(lane->configDir.c_str(), 0755);
            mkdir((lane->configDir + "/Config").c_str(), 0755);
            testing_support::IniOptions ini;
            ini.device = lane->peer.path();
            ini.ack = ack ? 1 : 0;
            ini.oprTimeout = ini.trnsTimeout = 5;
            testing_support::WriteFile(lane->configDir + "/Config/ECREFTApi.ini",
                                       testing_support::IniText(ini));
            for (int k = 0; k < payments; ++k)
                lane->peer.serve("F003", {{"F005", Item("0020", LaneMark(i))}},
                                 peer::TerminalPeer::result("0000") + Item("0010", LaneMark(i)));
            lanes_.push_back(std::move(lane));
        }
    }
    void start() {
        for (auto& lane : lanes_) lane->peer.start();
    }
    Lane& operator[](size_t i) { return *lanes_[i]; }
    size_t size() const { return lanes_.size(); }

    // The amounts of the payment requests lane i's terminal received, in order.
    std::vector<std::string> amountsReceived(size_t i) const {
        std::vector<std::string> amounts;
        for (const peer::Frame& f : lanes_[i]->peer.frames()) {
            const size_t at = f.data.find("F003" + std::string("0004"));
            if (f.type != "IX" || at == std::string::npos) continue;
            const std::string dc = f.data.substr(at + 4);
            const size_t length = std::stoul(dc.substr(4, 4));
            amounts.push_back(dc.substr(8, length));
        }
        return amounts;
    }

  private:
    std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace sessions_test

#endif
