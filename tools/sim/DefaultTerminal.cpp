/*
 * Answers a register's request with a list of steps: messages to display or print, then the final
 * response. plan() picks the branch by function and reads or changes the state that ties the
 * answers together: session_, sequence_ and day_, the transactions since the last end of day.
 * Payments, refills, top-ups and voids go through record(), which adds to day_; totals,
 * duplicates, status and the log are then built from it. The small helpers above plan() format
 * values and wrap them into items and steps.
 */
#include "tools/sim/DefaultTerminal.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "link/FrameFormat.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tools/common/Container.h"

namespace sim {

namespace {

using common::Item;
using F = VeskaConsts::FunctionIDs;

// The simulator's own items (nothing in the library depends on them beyond "000B").
constexpr const char* kResult = "000B";
constexpr const char* kTerminalId = "0001";
constexpr const char* kSession = "0003";
constexpr const char* kAmount = "0004";
constexpr const char* kAuthorisation = "0014";
constexpr const char* kCard = "0015";
constexpr const char* kNumber = "0016";
constexpr const char* kWhen = "0017";
constexpr const char* kCount = "0018";
constexpr const char* kTotal = "0019";
constexpr const char* kTransactionGroup = "A001";

constexpr const char* kTerminalName = "VSKSIM01";
constexpr const char* kMaskedCard = "497010******0012";
// The TransLog branch of plan() stops adding groups at this size, so that its answer fits in one
// frame.
constexpr size_t kMaxMessageContainer = frame::kMaxContainer;

// Local time through a strftime format. The result must fit in 64 bytes with its terminator, as
// strftime leaves the buffer unspecified otherwise.
std::string Now(const char* format) {
    std::time_t t = std::time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Pads with zeros but does not cut: Digits(7, 4) is "0007", while Digits(12345, 4) keeps its five
// digits.
std::string Digits(int value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// False for an empty string, so that a missing amount is not taken for a number.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// An amount with a sign, a comma or any other character that is not a digit counts as 0 in the
// totals.
long long Cents(const std::string& amount) {
    return AllDigits(amount) ? std::atoll(amount.c_str()) : 0;
}

// "1250" (cents) as "12,50 EUR"; anything else as it came.
std::string Euros(const std::string& amount) {
    if (!AllDigits(amount)) return amount.empty() ? "0,00 EUR" : amount;
    long long cents = Cents(amount);
    char text[48];
    std::snprintf(text, sizeof text, "%lld,%02lld EUR", cents / 100, cents % 100);
    return text;
}

std::string Euros(long long cents) {
    return Euros(std::to_string(cents));
}

// The text is kept twice: plain in text, and in dc as the item that carries it under key.
Step Message(Step::Kind kind, const std::string& text, const char* key) {
    Step s;
    s.kind = kind;
    s.text = text;
    s.dc = Item(key, text);
    return s;
}

Step Display(const std::string& text) {
    return Message(Step::Kind::Display, text, "0020");
}
Step Print(const std::string& text) {
    return Message(Step::Kind::Print, text, "0021");
}
Step Intermediate(const std::string& text) {
    return Message(Step::Kind::Intermediate, text, "0023");
}

Step Final(const std::string& dc) {
    Step s;
    s.kind = Step::Kind::Final;
    s.dc = dc;
    return s;
}

// Still a step of kind Final, so a plan ends the same way; FinalForm::None marks that there is no
// response, and dc stays empty.
Step NoFinal() {
    Step s;
    s.kind = Step::Kind::Final;
    s.final = Step::FinalForm::None;
    return s;
}

std::string Result(const char* code) {
    return Item(kResult, code);
}
std::string Ok() {
    return Result(VeskaConsts::ResultIDs::R0000);
}

}  // namespace

// Numbers a transaction, stamps it and appends it to day_. The copy returned stays valid when day_
// grows or is cleared.
DefaultTerminal::Transaction DefaultTerminal::record(const std::string& kind,
                                                     const std::string& dc) {
    Transaction t;
    // sequence_ is not reset when the day is closed, so a number is not reused for a later day's
    // transaction.
    t.number = Digits(++sequence_, 6);
    t.kind = kind;
    t.amount = common::FirstValue(common::Read(dc), kAmount);
    if (t.amount.empty()) t.amount = "0";
    // Derived from the sequence, so the same run of requests gives the same codes: 107919 for the
    // first transaction, 115838 for the second. The remainder stays under 900000, which keeps the
    // code at six digits.
    t.authorisation = Digits(100000 + (sequence_ * 7919) % 900000, 6);
    t.when = Now("%Y%m%d%H%M%S");
    day_.push_back(t);
    return t;
}

std::string DefaultTerminal::transactionItems(const Transaction& t) const {
    return Item(kNumber, t.number) + Item(kAmount, t.amount) +
           Item(kAuthorisation, t.authorisation) + Item(kWhen, t.when);
}

std::string DefaultTerminal::totalsItems() const {
    long long total = 0;
    // A void is a transaction of its own with a negative effect: a payment of 1250 and its void
    // give a count of 0002 and a total of 0.
    for (const auto& t : day_) total += (t.kind == "ANNULATION" ? -1 : 1) * Cents(t.amount);
    return Item(kCount, Digits(static_cast<int>(day_.size()), 4)) +
           Item(kTotal, std::to_string(total));
}

// Runs the whole plan and keeps the last step's container, so the state changes as in plan(): a
// payment is recorded, a session opened, a day closed. Calling both for one request would record
// it twice. For Abort the result is empty.
std::string DefaultTerminal::finalResponse(const std::string& fct, const std::string& dc) {
    std::vector<Step> steps = plan(fct, dc);
    return steps.empty() ? Ok() : steps.back().dc;
}

std::vector<Step> DefaultTerminal::plan(const std::string& fct, const std::string& dc) {
    std::vector<Step> s;
    // Taken before any branch runs, so OpenSession, which raises session_, has to format the new
    // number itself.
    const std::string session = Digits(session_, 4);

    if (fct == F::Payment || fct == F::RefillCard || fct == F::ETopUp) {
        const bool payment = fct == F::Payment;
        const std::string kind = payment                ? "DEBIT"
                                 : fct == F::RefillCard ? "RECHARGEMENT"
                                                        : "RECHARGE MOBILE";
        s.push_back(Display("Inserez carte"));
        s.push_back(Display("Code ?"));
        // Recorded before the receipt is built, because its lines quote the amount, authorisation
        // and number.
        Transaction t = record(kind, dc);
        for (const std::string& line :
             {std::string("VESKA SIMULATEUR"), std::string(payment ? "CARTE BANCAIRE" : kind),
              "LE " + Now("%d/%m/%y A %H:%M:%S"), std::string("MAGASIN DEMO"),
              std::string(kMaskedCard), "MONTANT " + Euros(t.amount),
              std::string(payment ? "DEBIT" : "CREDIT"),
              "AUTO " + t.authorisation + " TRANS " + t.number,
              std::string("TICKET CLIENT A CONSERVER")})
            s.push_back(Print(line));
        // The final response is not in the list yet, so end() - 1 is the closing receipt line and
        // the code is printed just above it.
        if (fct == F::ETopUp)
            s.insert(s.end() - 1, Print("CODE " + t.authorisation + " " + t.number));
        s.push_back(
            Final(Ok() + Item(kSession, session) + transactionItems(t) + Item(kCard, kMaskedCard)));
    } else if (fct == F::Void) {
        // The transaction named by the request, or the last one of the day.
        const std::string wanted = common::FirstValue(common::Read(dc), kNumber);
        const Transaction* found = nullptr;
        // The loop runs on after a match, so the latest one wins: with no number in the request,
        // that is the day's last transaction that is not itself a void.
        for (const auto& t : day_)
            if (t.kind != "ANNULATION" && (wanted.empty() || t.number == wanted)) found = &t;
        // Nothing is recorded on this path, so a refused void leaves the totals as they were.
        if (found == nullptr) {
            s.push_back(Display("Transaction introuvable"));
            s.push_back(Final(Result(VeskaConsts::ResultIDs::R1059)));
            return s;
        }
        // Copied because record() appends to day_, which may move its elements and leave found
        // dangling.
        const Transaction original = *found;
        // record() reads the amount from a container, so the original amount is wrapped in an item
        // for it.
        Transaction t = record("ANNULATION", Item(kAmount, original.amount));
        s.push_back(Display("Annulation"));
        for (const std::string& line :
             {std::string("VESKA SIMULATEUR"), std::string("ANNULATION"),
              "TRANSACTION " + original.number, "MONTANT " + Euros(t.amount),
              "LE " + Now("%d/%m/%y A %H:%M:%S")})
            s.push_back(Print(line));
        s.push_back(Final(Ok() + transactionItems(t)));
    } else if (fct == F::SignOn || fct == F::EchoTest) {
        // The echo test sends the request's own container back after the result.
        s.push_back(
            Final(Ok() + Item(kTerminalId, kTerminalName) + (fct == F::EchoTest ? dc : "")));
    } else if (fct == F::OpenSession) {
        ++session_;
        s.push_back(Final(Ok() + Item(kSession, Digits(session_, 4))));
    } else if (fct == F::CloseSession) {
        // Neither session_ nor day_ changes here: transactions go on adding up until the end of
        // day.
        s.push_back(Final(Ok() + Item(kSession, session) + totalsItems()));
    } else if (fct == F::ManualEndOfDay || fct == F::TotalReceipt) {
        const bool endOfDay = fct == F::ManualEndOfDay;
        if (endOfDay) {
            s.push_back(Display("Telecollecte en cours"));
            s.push_back(Intermediate("Connexion au serveur"));
        }
        long long total = 0;
        for (const auto& t : day_) total += (t.kind == "ANNULATION" ? -1 : 1) * Cents(t.amount);
        for (const std::string& line :
             {std::string("VESKA SIMULATEUR"),
              std::string(endOfDay ? "TELECOLLECTE" : "TOTAL DU JOUR"),
              "LE " + Now("%d/%m/%y A %H:%M:%S"), "TRANSACTIONS " + std::to_string(day_.size()),
              "TOTAL " + Euros(total), std::string(endOfDay ? "TELECOLLECTE OK" : "FIN DU TOTAL")})
            s.push_back(Print(line));
        // The totals must be taken before day_ is cleared, or the response would report an empty
        // day. TotalReceipt shares this code but keeps the transactions.
        s.push_back(Final(Ok() + totalsItems()));
        if (endOfDay) day_.clear();
    } else if (fct == F::TransactReceiptDuplicate) {
        s.push_back(Print("DUPLICATA"));
        if (day_.empty()) {
            s.push_back(Print("AUCUNE TRANSACTION"));
        } else {
            // The last entry may be a void, in which case the duplicate shows the void and not the
            // payment it cancelled.
            const Transaction& t = day_.back();
            s.push_back(Print(t.kind + " " + t.number));
            s.push_back(Print("MONTANT " + Euros(t.amount)));
            s.push_back(Print("AUTO " + t.authorisation));
        }
        s.push_back(Final(Ok()));
    } else if (fct == F::TransactStatus || fct == F::ETopUpStatus) {
        // With no transaction in the day, the answer is the bare success result, without
        // transaction items.
        s.push_back(Final(Ok() + (day_.empty() ? "" : transactionItems(day_.back()))));
    } else if (fct == F::TransLog) {
        // The latest transactions, as many as one message holds.
        const std::string head = Ok() + Item(kCount, Digits(static_cast<int>(day_.size()), 4));
        std::string groups;
        // Walks from the newest back, so that the oldest are left out when space runs out. Putting
        // each group in front restores time order: with three transactions and room for two, the
        // answer holds the second, then the third.
        for (auto it = day_.rbegin(); it != day_.rend(); ++it) {
            std::string g = Item(kTransactionGroup, transactionItems(*it));
            if (head.size() + groups.size() + g.size() > kMaxMessageContainer) break;
            groups = g + groups;
        }
        s.push_back(Final(head + groups));
    } else if (fct == F::EligibilityCheck) {
        s.push_back(Display("Inserez carte"));
        s.push_back(Final(Ok() + Item(kCard, kMaskedCard)));
    } else if (fct == F::Abort) {
        s.push_back(NoFinal());
    } else {
        // A function without a branch of its own is answered with success and no further items.
        s.push_back(Final(Ok()));
    }
    return s;
}

}  // namespace sim
