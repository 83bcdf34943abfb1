/*
 * Runs a till's whole day in-process: the library's API talks to a scripted terminal, host
 * callbacks note what they are asked, and what both ends did comes back in a DayRun. Each public
 * day passes run() two lambdas, one writing the terminal's script and one calling the API; both
 * must follow the same operations in the same order. Frames are noted in sent while the script is
 * built, so sent holds the plan, and an empty verdict from finish() shows that it was carried out.
 * The callbacks find the current run through one shared pointer, so runs must not overlap.
 */
#include "tests/trace/TraceSession.h"

#include "message/CPostProcess.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "veska_api.h"

namespace tracetest {

namespace {

// Set before the API is created and cleared after it is deleted; the callbacks rely on it being
// non-null.
std::vector<std::string>* g_calls = nullptr;

int onDisplay(std::string* dc) {
    g_calls->push_back("display:" + *dc);
    return 0;
}
int onPrint(std::string* dc) {
    g_calls->push_back("print:" + *dc);
    return 0;
}
int onInput(std::string dc, std::string* answer, std::string*) {
    g_calls->push_back("input:" + dc);
    *answer = "00220002OK";
    return 0;
}

std::string codeOf(const std::string& item) {
    // A lone result item is a key, a length and four characters, so "000B00041068" gives "1068".
    // An item of another size comes back whole, and a failed comparison then shows what arrived
    // instead.
    return item.size() == 12 ? item.substr(8) : item;
}

// Sub-second waits once the configuration has been read: a time-out costs 400 ms, not seconds.
void shortWaits() {
    g_postProcess->curTrnsTimeout = 400;
    g_postProcess->curOprTimeout = 400;
    g_postProcess->curEndDayTimeout = 400;
    g_postProcess->curETopUpTimeout = 400;
    g_postProcess->curCallbackTimeout = 800;
    g_postProcess->curAckTimeout = 400;
}

template <typename Script, typename Operations>
DayRun run(int traceMode, bool ack, bool crc, Script script, Operations operations) {
    DayRun day;
    testing_support::Workspace ws;
    Terminal term(ack, crc);
    // The configuration names the peer's device, so the terminal exists first, and it must be
    // written before newAPI.
    ws.writeConfig(Configuration(term.peer.path(), traceMode, ack, crc));
    script(term);
    term.peer.start();
    g_calls = &day.hostCalls;
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    shortWaits();
    api->setDisplayFunction(onDisplay);
    api->setPrintFunction(onPrint);
    api->setECRInputFunction(onInput);
    operations(*api, day.results);
    // The trace is read only after the API is deleted, so that it includes whatever closing down
    // adds.
    day.terminalVerdict = term.peer.finish();
    VESKA_ECR_INTERFACE::delAPI(api);
    g_calls = nullptr;
    day.trace = ws.traceText();
    day.registerFrames = term.peer.frames();
    day.terminalFrames = term.sent;
    return day;
}

}  // namespace

std::string Configuration(const std::string& device, int traceMode, bool ack, bool crc) {
    testing_support::IniOptions ini;
    ini.device = device;
    ini.trcMode = traceMode;
    ini.ack = ack ? 1 : 0;
    ini.crc = crc ? 1 : 0;
    return testing_support::IniText(ini);
}

void Terminal::message(const std::string& fct, const std::string& dc, bool implied) {
    peer.sendMessage(fct, dc);
    // With acknowledgements, F009 and "00140003123" are noted as "FF1F00900140003123"; without
    // them the text starts with FFF.
    sent.push_back({"IX", std::string(ack_ ? "FF1" : "FFF") + fct + dc, implied});
}

void Terminal::ack(const std::string& fct) {
    if (!ack_) return;
    peer.sendAck(fct);
    sent.push_back({"AK", "FF1" + fct, true});
}

void Terminal::take(const std::string& fct) {
    peer.expect("IX", fct);
    ack(fct);
}

void Terminal::serve(const std::string& fct, const std::vector<peer::Request>& requests,
                     const std::string& finalDc) {
    take(fct);
    // One full exchange for each request: the register answers with the same function, and that
    // answer is acknowledged before the next request goes out.
    for (const auto& r : requests) {
        message(r.fct, r.dc);
        if (ack_) peer.expect("AK", r.fct);
        peer.expect("IX", r.fct);
        ack(r.fct);
    }
    message(fct, finalDc);
    if (ack_) peer.expect("AK", fct);
}

void Terminal::finalWithoutCode(const std::string& fct, const std::string& dc) {
    take(fct);
    // Without the register's acknowledgement nothing on its side shows that it came.
    message(fct, dc, ack_);
    if (ack_) peer.expect("AK", fct);
}

void Terminal::keepSilent(const std::string& fct) {
    // Nothing is scripted after the request, so the operation can end only by the register's own
    // time-out.
    take(fct);
}

DayRun RunStandardDay(int traceMode, bool ack, bool crc) {
    return run(
        traceMode, ack, crc,
        [](Terminal& t) {
            // F005 ends up in onDisplay, F006 in onPrint and F004 in onInput, which supplies the
            // answer the script waits for.
            t.serve("F003",
                    {{"F005", "00200005Carte"},
                     {"F005", "00200010Code PIN ?"},
                     {"F006", "00210010TICKET 1/1"},
                     {"F004", "00220008Montant?"}},
                    peer::TerminalPeer::result("0000") + "A001000000140003123");
            t.serve("F00F", {}, peer::TerminalPeer::result("0000"));
            // A final response without a result code: the library says 1068.
            t.finalWithoutCode("F009", "00140003123");
            t.keepSilent("F00E");
        },
        [](VESKA_ECR_INTERFACE::API_Interface& api, std::vector<std::string>& results) {
            std::string dc2, dc3;
            // A space pads the amount to its declared length of four.
            api.Payment("00040004 100", &dc2, &dc3);
            results.push_back(codeOf(dc2));
            api.EchoTest("", &dc2, &dc3);
            results.push_back(codeOf(dc2));
            api.CloseSession("", &dc2, &dc3);
            results.push_back(codeOf(dc2));
            api.TransactStatus("", &dc2, &dc3);
            results.push_back(codeOf(dc2));
        });
}

DayRun RunOtherTill(int traceMode, bool ack) {
    return run(
        traceMode, ack, false,
        [](Terminal& t) {
            t.serve("F001", {}, peer::TerminalPeer::result("0000"));
            t.serve("F00C", {}, peer::TerminalPeer::result("0000") + "00150003042");
            // The refusal is a complete final response, so the terminal's verdict stays empty and
            // only the operation's result shows 1059.
            t.serve("F008", {}, peer::TerminalPeer::result("1059"));
        },
        [](VESKA_ECR_INTERFACE::API_Interface& api, std::vector<std::string>& results) {
            std::string dc2, dc3;
            api.SignOn("00060001500070001500350003120", &dc2, &dc3);
            results.push_back(codeOf(dc2));
            api.TotalReceipt("", &dc2, &dc3);
            results.push_back(codeOf(dc2));
            api.Void("00040003100", &dc2, &dc3);
            results.push_back(codeOf(dc2));
        });
}

}  // namespace tracetest
