// A cash register on the modern interface: a sign-on, then a sale of the amount given (in
// cents), with the terminal's screens, receipt and status shown as they come. Run it in a
// directory holding Config/ECREFTApi.ini, for example against `veska-tpe-sim --pty`.
//
//   till 1250            a sale
//   till 1250 cancel     the cashier presses "cancel" (from the key's own thread) at the
//                        first screen; the sale ends with whatever the terminal answers
//
// A sale whose outcome the terminal never gave (no answer in time, a broken exchange) may still
// have been charged: the till then shows what the journal recorded about it and asks the
// terminal for the last transaction's status.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "veska/Terminal.h"
#include "veska_journal.h"

namespace {

// The cancel key, on a thread of its own as a keyboard or a button would be.
class CancelKey {
  public:
    explicit CancelKey(veska::Terminal& terminal)
        : thread_([this, &terminal] {
              std::unique_lock<std::mutex> lock(mutex_);
              pressed_.wait(lock, [this] { return press_ || quit_; });
              if (!press_) return;
              lock.unlock();
              // A cashier's reaction: the terminal has its screen's answer and waits for the card.
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
              std::printf("cancel: %s\n", veska::toString(terminal.cancel()));
          }) {}
    ~CancelKey() { release(); }
    CancelKey(const CancelKey&) = delete;
    CancelKey& operator=(const CancelKey&) = delete;
    // Waits for a press under way to be handled, so that its lines come before the sale's.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        pressed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    void press() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            press_ = true;
        }
        pressed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable pressed_;
    bool press_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// The terminal gave no outcome of its own, after the request went out.
bool inDoubt(const veska::Result& r) {
    switch (r.source()) {
        case veska::Source::Timeout:
        case veska::Source::LineFailure:
        case veska::Source::NoResultCode:
        case veska::Source::EmptyResponse:
            return true;
        default:
            return false;
    }
}

void showJournal() {
    VESKA_ECR_INTERFACE::Journal journal;
    if (!journal.Ok()) {
        std::printf("journal: %s\n", journal.Error().c_str());
        return;
    }
    VESKA_ECR_INTERFACE::JournalQuery payments;
    payments.operation = "Payment";
    const auto entries = journal.List(payments);
    if (entries.empty()) {
        std::printf("journal: no payment recorded\n");
        return;
    }
    const auto& last = entries.back();
    std::printf("journal: %s %s result %s from the %s, %s\n", last.operation.c_str(),
                last.function.c_str(), last.result.c_str(), last.source.c_str(),
                last.state.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cents = argc > 1 ? argv[1] : "1250";
    const bool cancel = argc > 2 && std::strcmp(argv[2], "cancel") == 0;
    veska::Terminal terminal;
    CancelKey key(terminal);
    bool firstScreen = true;
    terminal.events().display = [&](const veska::Container& dc) {
        std::printf("screen: %s\n", dc.value("0020").c_str());
        if (cancel && firstScreen) key.press();
        firstScreen = false;
    };
    terminal.events().print = [](const veska::Container& dc) {
        std::printf("receipt: %s\n", dc.value("0021").c_str());
    };
    terminal.events().intermediate = [](const veska::Container& dc) {
        std::printf("status: %s\n", dc.value("0023").c_str());
    };
    terminal.events().abortSent = [](veska::Operation op) {
        std::printf("abort sent: %s\n", veska::toString(op));
    };
    if (!terminal.open(1)) {
        std::fprintf(stderr, "till: Config/ECREFTApi.ini could not be read\n");
        return 2;
    }

    veska::Result signOn = terminal.signOn();
    std::printf("sign-on: %s %s\n", signOn.code().c_str(), signOn.englishMessage().c_str());

    veska::Result sale = terminal.payment(veska::Container().add("0004", cents));
    key.release();
    const std::string message = sale.englishMessage();
    std::printf("sale: %s (%s)%s%s\n", sale.code().c_str(), veska::toString(sale.source()),
                message.empty() ? "" : " ", message.c_str());
    if (sale.ok()) {
        std::printf("authorisation: %s\n", sale.response().value("0014").c_str());
        std::printf("%s", sale.response().describe().c_str());
    } else if (inDoubt(sale)) {
        showJournal();
        veska::Result status = terminal.transactStatus();
        std::printf("status of the last transaction: %s (%s)\n", status.code().c_str(),
                    veska::toString(status.source()));
    }
    return sale.ok() ? 0 : 1;
}
