// A payment terminal on one port: the modern face of the library, on the same core as the
// binary interface (veska_api.h), which it leaves as it is.
//
//   veska::Terminal terminal;
//   terminal.events().display = [](const veska::Container& dc) { screen(dc.value("0020")); };
//   terminal.events().input = [](const veska::Container& request) {
//       return veska::Container().add("0030", askCashier(request));   // the answer sent
//   };
//   terminal.open(1);                        // Config/ECREFTApi.ini, port 1
//   veska::Result r = terminal.payment(veska::Container().add("0004", "1250"));
//
// Threads:
//   - An operation runs on the thread that calls it and returns when the terminal's final
//     response has been handled or the exchange has failed. The events run on that same thread,
//     in the middle of the operation, before the terminal is answered; an event must not start
//     another operation (it would get "106C").
//   - Each Terminal has its own line and dialogue: Terminals run their operations at the same
//     time, each one at a time. An operation started while another of the same Terminal runs
//     (from any thread) returns at once with "106C" (Source::Busy) and sends nothing.
//   - cancel() may come from any thread, an event of the running operation included, and
//     never waits for the operation: it sends the abort request at once and the operation then
//     ends with whatever the terminal answers (often its refusal, but an approval that was
//     already on its way stays an approval). Without an operation of this Terminal under way it
//     sends nothing and says so. The abortSent event runs on the thread that called cancel().
//     A cancel made before the operation's request is on the line (while it is being readied)
//     is held and written right after the request, on the operation's thread, where
//     abortSent then runs: cancel() says Pending. An abort never precedes its request.
//   - open(), close() and the destructor must not run while an operation of the same Terminal
//     runs, nor while another thread is in its cancel(); events() may be changed only between
//     operations.
//   - An exception thrown by an event is caught and traced; the terminal is answered as if the
//     event had returned (an input event that throws answers with an empty container).
//   - runAsync() runs the operation on a thread of its own: its events, and then its completion
//     callback, run on that thread. The destructor waits for the operations still running.
#ifndef VESKA_TERMINAL_H
#define VESKA_TERMINAL_H

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "veska/Container.h"
#include "veska/Export.h"
#include "veska/Result.h"

namespace veska {

// The operations, by the names of the binary interface.
enum class Operation {
    SignOn,
    OpenSession,
    Payment,
    RefillCard,
    Abort,
    CloseSession,
    SignOff,
    ManualEndOfDay,
    TotalReceipt,
    TransactReceiptDuplicate,
    TransactStatus,
    EchoTest,
    TransLog,
    Void,
    ETopUp,
    ETopUpStatus,
    EligibilityCheck,
    RecordDiscount,
};

// "Payment", ...
VESKA_MODERN_EXPORT const char* toString(Operation operation) noexcept;

// What the terminal asks for during an operation. Each receives the request's container (read
// as far as it is well formed). An event left empty is skipped; the terminal is answered all
// the same.
struct Events {
    std::function<void(const Container&)> display;  // a line to show (F005)
    std::function<void(const Container&)> print;    // a receipt line (F006)
    // The cash register's answer (F004): the container returned is sent to the terminal.
    std::function<Container(const Container&)> input;
    // A status message ("Connexion...", F016); nothing is answered but its acknowledgement.
    std::function<void(const Container&)> intermediate;
    // An abort request went out: from cancel(), with the operation it cancels, or from
    // abort(), with Operation::Abort. Runs on the thread that sent it (the operation's own
    // for a cancel that waited for the request, see CancelOutcome::Pending).
    std::function<void(Operation)> abortSent;
    // The terminal's final response to an earlier operation that had ended without it (its wait
    // ran out, or its line went down), read during a later one: never that operation's answer.
    // The earlier operation's journal entry is settled from it. Runs on the thread of the
    // operation that read it.
    std::function<void(Operation, const Container&)> lateAnswer;
};

// What cancel() did.
enum class CancelOutcome {
    Sent,        // the abort request went out; the operation ends with the terminal's answer
    NotRunning,  // no operation of this Terminal was under way: nothing was sent
    LineDown,    // the line is down or closed: nothing was sent, the operation ends as it would
    // The operation's request was not yet on the line: the abort goes out right after it, on
    // the operation's thread (abortSent then runs there), or not at all if the operation ends
    // without sending its request.
    Pending,
};

// "Sent", "NotRunning", "LineDown", "Pending"
VESKA_MODERN_EXPORT const char* toString(CancelOutcome outcome) noexcept;

// Where the library keeps its files, for a host that is not run from a working directory of
// its own (a service: /etc/veska, /var/log/veska, /var/lib/veska). Each folder left "" takes
// its place under `working` ("" is the current directory): Config/, Log/, Journal/.
struct VESKA_MODERN_EXPORT Directories {
    std::string working;
    std::string config;   // holds ECREFTApi.ini
    std::string log;      // the day's trace files
    std::string journal;  // the journal file, when the configuration names a relative path
                          // ("Journal/veska.db", the default, is then <journal>/veska.db)

    // VESKA_WORKING_DIR, VESKA_CONFIG_DIR, VESKA_LOG_DIR and VESKA_JOURNAL_DIR; an unset or
    // empty variable leaves its folder "".
    static Directories fromEnvironment();
};

class VESKA_MODERN_EXPORT Terminal {
  public:
    Terminal();
    ~Terminal();  // closes the port
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads Config/ECREFTApi.ini under the current directory and opens the port configured
    // for `port`. False when the configuration could not be read or names an unsupported
    // connection; a port that fails to open still gives true, and its operations then end
    // with "1068" (the trace file says why). Opening again closes the port first.
    bool open(int port);
    // The same with Config/, Log/ and Journal/ under workingDirectory instead of the current
    // directory ("" is the current directory), which stays what it was; a relative directory
    // is taken from the current directory at the time of the call. The library has one
    // configuration, one trace and one journal for the process: each open() chooses that
    // directory for all of it, other Terminals and the binary interface included, until the
    // next open(). Paths the configuration gives in full (a journal's Path) stay as they are.
    bool open(int port, const std::string& workingDirectory);
    // The same with each folder named on its own (relative ones taken from the current
    // directory at the time of the call); process-wide as above. The veska_journal.h reader
    // made afterwards finds the journal there too.
    bool open(int port, const Directories& directories);
    bool isOpen() const noexcept;
    void close();

    // The terminal's name in the trace and the journal, for a process that drives several: every
    // line of its work in the shared trace file starts with "[name] " (veska-trace --terminal
    // reads it back). Letters, digits, '-', '_' and '.', at most 32; other characters become '_'.
    // Set it between operations; "" (the default) adds nothing.
    void setName(const std::string& name);
    std::string name() const;

    Events& events() noexcept;

    // Asks the terminal to abort the operation this Terminal runs (see the thread rules):
    // sends its abort request without waiting for the operation, which then ends with the
    // terminal's answer.
    CancelOutcome cancel();

    Result run(Operation operation, const Container& request = Container());
    // The same with the exact bytes of a request, for a host that keeps its own.
    Result run(Operation operation, std::string_view rawRequest);

    // The operation on a thread of its own; the future gets its result.
    std::future<Result> runAsync(Operation operation, Container request = Container());
    // The same, calling done with the result on that thread when the operation ends.
    void runAsync(Operation operation, Container request, std::function<void(Result)> done);
    std::future<Result> paymentAsync(Container request) {
        return runAsync(Operation::Payment, std::move(request));
    }
    void paymentAsync(Container request, std::function<void(Result)> done) {
        runAsync(Operation::Payment, std::move(request), std::move(done));
    }

    Result signOn(const Container& request = Container()) {
        return run(Operation::SignOn, request);
    }
    Result openSession(const Container& request = Container()) {
        return run(Operation::OpenSession, request);
    }
    Result payment(const Container& request) { return run(Operation::Payment, request); }
    Result refillCard(const Container& request) { return run(Operation::RefillCard, request); }
    // Sends the abort request as an operation of its own, between operations; succeeds
    // (Source::AbortSent) when it went out. While an operation runs, cancel() is the call.
    Result abort(const Container& request = Container()) { return run(Operation::Abort, request); }
    Result closeSession(const Container& request = Container()) {
        return run(Operation::CloseSession, request);
    }
    // Sends an empty container. The code is the terminal's "000B" when its response has one.
    Result signOff() { return run(Operation::SignOff, Container()); }
    Result manualEndOfDay(const Container& request = Container()) {
        return run(Operation::ManualEndOfDay, request);
    }
    Result totalReceipt(const Container& request = Container()) {
        return run(Operation::TotalReceipt, request);
    }
    Result transactReceiptDuplicate(const Container& request = Container()) {
        return run(Operation::TransactReceiptDuplicate, request);
    }
    Result transactStatus(const Container& request = Container()) {
        return run(Operation::TransactStatus, request);
    }
    Result echoTest(const Container& request = Container()) {
        return run(Operation::EchoTest, request);
    }
    Result transLog(const Container& request = Container()) {
        return run(Operation::TransLog, request);
    }
    Result voidTransaction(const Container& request) { return run(Operation::Void, request); }
    Result eTopUp(const Container& request) { return run(Operation::ETopUp, request); }
    Result eTopUpStatus(const Container& request = Container()) {
        return run(Operation::ETopUpStatus, request);
    }
    Result eligibilityCheck(const Container& request = Container()) {
        return run(Operation::EligibilityCheck, request);
    }
    Result recordDiscount(const Container& request) {
        return run(Operation::RecordDiscount, request);
    }

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Receives every trace entry that the trace mode lets through, with its level and its text
// (without the time stamp), besides the trace file; card numbers are masked as in the file.
// Process-wide, like the trace: one sink for all terminals. It runs on the thread that traced,
// often in the middle of an operation: keep it short and never call into the library from it.
// An empty function removes it.
using LogSink = std::function<void(int level, std::string_view text)>;
VESKA_MODERN_EXPORT void setLogSink(LogSink sink);

}  // namespace veska

#endif
