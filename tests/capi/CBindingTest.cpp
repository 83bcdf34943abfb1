// The parts of the flat C interface made for bindings: the run-time version, a status of its
// own for a bad container, containers built in C, structs read and written by their size, the
// journal's entries in doubt as fields, and the outcome of a terminal's last operation.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "tests/capi/FirstNames.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska/Container.h"
#include "veska_api_c.h"
#include "veska_version.h"

using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

// These tests call the C interface as a foreign program would and check status codes, written-back
// fields and exact container bytes. Those that need a terminal script a TerminalPeer first, start
// it, open port 1 on the line that the Workspace configures, run operations in the scripted order
// and then expect an empty text from finish. Terminal and journal handles meet in the workspace's
// journal file: what an operation records there is later listed and settled through the journal
// calls. Lists, containers and handles obtained from the library are given back by the test.
TEST(CBinding, TheVersionIsTheLibrarysOwn) {
    EXPECT_STREQ(VESKA_version(), VESKA_API_VERSION_STRING);
    EXPECT_EQ(VESKA_versionNumber(), VESKA_API_VERSION);
    EXPECT_GE(VESKA_versionNumber(), VESKA_API_VERSION_CHECK(1, 2, 0));
}

TEST(CBinding, EveryStatusHasANumberOfItsOwn) {
    const std::vector<int> all = {VESKA_OK,          VESKA_E_ARGUMENT,  VESKA_E_HANDLE,
                                  VESKA_E_OPERATION, VESKA_E_MEMORY,    VESKA_E_INTERNAL,
                                  VESKA_E_JOURNAL,   VESKA_E_NOT_FOUND, VESKA_E_FORMAT};
    // A set drops duplicates, so two equal codes would make it smaller than the list.
    // VESKA_E_FORMAT_V1 is left out on purpose: it shares -6 with VESKA_E_JOURNAL, as checked
    // below, and would break this count.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
    // The numbers that foreign callers compiled in: never renumbered.
    EXPECT_EQ(VESKA_E_JOURNAL, -6);
    EXPECT_EQ(VESKA_E_FORMAT_V1, -6);
}

// Runs the same two broken containers through three entry points. They must agree on the offset
// and on the items read, and may differ only in the status they return.
TEST(CBinding, ABadContainerGetsTheNewStatusAndTheFirstEntryPointTheOldOne) {
    const std::string cut = "000400051";      // says 5 bytes, has 1
    const std::string after = "00040002123";  // an item, then a length cut short
    struct Case {
        const char* what;
        int (*parse)(const char*, size_t, VESKA_Items**, size_t*);
        int status;
    };
    const Case cases[] = {
        {"the new reader", &VESKA_containerParse, VESKA_E_FORMAT},
        // A C source built with this header calls the new reader through the old name.
        {"the old name in a new source", &VESKA_parseContainer, VESKA_E_FORMAT},
        {"the first entry point", &first_parseContainer, VESKA_E_FORMAT_V1},
    };
    for (const Case& c : cases) {
        VESKA_Items* items = nullptr;
        // A value that no case expects, so the 0 checked below must have been written by the call.
        size_t offset = 99;
        EXPECT_EQ(c.parse(cut.data(), cut.size(), &items, &offset), c.status) << c.what;
        EXPECT_EQ(offset, 0u) << c.what;
        EXPECT_EQ(VESKA_itemCount(items), 0u) << c.what;
        VESKA_freeItems(items);
        items = nullptr;
        EXPECT_EQ(c.parse(after.data(), after.size(), &items, &offset), c.status) << c.what;
        // The first item, 0004 0002 12, fills ten bytes, so the bad place is offset 10, where the
        // lone 3 starts. The item before it is still handed out although the call fails, and the
        // caller has to free it.
        EXPECT_EQ(offset, 10u) << c.what;
        EXPECT_EQ(VESKA_itemCount(items), 1u) << c.what;
        VESKA_freeItems(items);
        items = nullptr;
        // With the length cut to 10 the trailing 3 is out of reach and the same text is valid. The
        // offset may be NULL when the caller does not want it.
        EXPECT_EQ(c.parse(after.data(), 10, &items, nullptr), VESKA_OK) << c.what;
        VESKA_freeItems(items);
    }
}

// A builder that frees itself.
struct Built {
    // Owned from construction to destruction. Built must not be copied, as both copies would free
    // the same container.
    VESKA_Container* c = VESKA_containerNew();
    ~Built() { VESKA_containerFree(c); }
    std::string text() const {
        // Values may hold zero bytes, so the text is taken by its size; reading up to the first
        // zero byte would cut it short.
        size_t size = 0;
        const char* t = VESKA_containerText(c, &size);
        return std::string(t, size);
    }
};

TEST(CBinding, AContainerBuiltInCIsTheOneTheModernInterfaceBuilds) {
    Built inner;
    ASSERT_EQ(VESKA_containerAdd(inner.c, "0016", "1", 1), VESKA_OK);
    ASSERT_EQ(VESKA_containerAdd(inner.c, "0004", "99", 2), VESKA_OK);
    Built outer;
    // The explicit 3 keeps the zero byte; without it the string would end after the a.
    const std::string withNul("a\0b", 3);
    ASSERT_EQ(VESKA_containerAdd(outer.c, "0004", "1250", 4), VESKA_OK);
    ASSERT_EQ(VESKA_containerAdd(outer.c, "0021", withNul.data(), withNul.size()), VESKA_OK);
    // NULL is accepted together with length 0 and makes an empty item, the same as adding "" on
    // the C++ side.
    ASSERT_EQ(VESKA_containerAdd(outer.c, "0022", nullptr, 0), VESKA_OK);
    ASSERT_EQ(VESKA_containerAddGroup(outer.c, "A001", inner.c), VESKA_OK);
    const veska::Container expected = veska::Container()
                                          .add("0004", "1250")
                                          .add("0021", withNul)
                                          .add("0022", "")
                                          .group("A001", {{"0016", "1"}, {"0004", "99"}});
    EXPECT_EQ(outer.text(), expected.raw());
    // A group of itself holds the items it had.
    ASSERT_EQ(VESKA_containerAddGroup(inner.c, "A002", inner.c), VESKA_OK);
    // The items held before were 0016 0001 1 (9 bytes) and 0004 0002 99 (10 bytes), so the group's
    // length is 0019. It covers neither the group's own header nor the group itself, which would
    // otherwise have no end.
    EXPECT_EQ(inner.text(),
              "00160001100040002"
              "99"
              "A002001900160001100040002"
              "99");
}

TEST(CBinding, ARefusedItemLeavesTheContainerAsItWas) {
    // The length field has four decimal digits, so 9999 bytes is the longest value it can state
    // and 10000 is the first that does not fit.
    const std::string longest(9999, 'x');
    const std::string tooLong(10000, 'x');
    struct Case {
        const char* tag;
        const char* value;
        size_t length;
        int status;
    };
    const Case cases[] = {
        {"000", "x", 1, VESKA_E_ARGUMENT},       // a tag of 3 characters
        {"00045", "x", 1, VESKA_E_ARGUMENT},     // of 5
        {"A001", "x", 1, VESKA_E_ARGUMENT},      // a group tag for an item
        {nullptr, "x", 1, VESKA_E_ARGUMENT},     // no tag
        {"0004", nullptr, 1, VESKA_E_ARGUMENT},  // bytes promised, none given
        {"0004", tooLong.data(), tooLong.size(), VESKA_E_FORMAT},
        {"0004", longest.data(), longest.size(), VESKA_OK},
    };
    // Each case gets a new container with one item already in it, so a refused call that wrote
    // part of a header or removed something would show in the text.
    for (const Case& c : cases) {
        Built b;
        ASSERT_EQ(VESKA_containerAdd(b.c, "0001", "1", 1), VESKA_OK);
        EXPECT_EQ(VESKA_containerAdd(b.c, c.tag, c.value, c.length), c.status)
            << (c.tag != nullptr ? c.tag : "NULL") << " " << c.length;
        // The adjacent literals join first, then longest is appended, and only then does the
        // conditional choose. Success gives 0001 0001 1 followed by 0004 9999 and the value; a
        // refusal leaves the first nine characters alone.
        const std::string expected = c.status == VESKA_OK ? "000100011"
                                                            "0004"
                                                            "9999" +
                                                                longest
                                                          : "000100011";
        EXPECT_EQ(b.text(), expected) << (c.tag != nullptr ? c.tag : "NULL");
    }
    Built group, big;
    ASSERT_EQ(VESKA_containerAdd(big.c, "0004", longest.data(), longest.size()), VESKA_OK);
    // The value fits, but inside a group its tag and length count too: 4 + 4 + 9999 is 10007
    // bytes, more than four digits can state.
    EXPECT_EQ(VESKA_containerAddGroup(group.c, "A001", big.c), VESKA_E_FORMAT);
    EXPECT_EQ(VESKA_containerAddGroup(group.c, "0001", group.c), VESKA_E_ARGUMENT);
    EXPECT_EQ(group.text(), "");
    EXPECT_EQ(VESKA_containerAdd(nullptr, "0001", "", 0), VESKA_E_ARGUMENT);
    // Starts at 7 so that the 0 below proves the call sets the size even when it has no container
    // to read.
    size_t size = 7;
    EXPECT_EQ(VESKA_containerText(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    VESKA_containerFree(nullptr);
}

// Both callbacks add to one list, so the comparison checks their order as well as their content.
// It is handed over as the user pointer and has to live as long as the callbacks are set.
struct Seen {
    std::vector<std::string> calls;
};

void onDisplay(void* user, const char* dc, size_t size) {
    static_cast<Seen*>(user)->calls.push_back("display " + std::string(dc, size));
}

void onAbortSent(void* user, int operation) {
    static_cast<Seen*>(user)->calls.push_back("abort " + std::to_string(operation));
}

TEST(CBinding, CallbacksAndOptionsAreReadAsFarAsTheirSizeSays) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    // The script is played in this order: a payment that shows one display text before its result,
    // then the abort's request. The operations run below must follow it.
    term.serve("F003", {{"F005", "00200005Carte"}}, TerminalPeer::result("0000"));
    term.receiveRequest("F007");
    term.start();

    VESKA_TerminalOptions options{};
    options.port = 1;
    VESKA_Terminal* t = nullptr;
    // A size below the first version's is refused, and nothing is opened.
    options.size = sizeof options - 1;
    EXPECT_EQ(VESKA_terminalOpenWith(&options, &t, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(VESKA_terminalOpenWith(nullptr, &t, nullptr), VESKA_E_ARGUMENT);
    // A caller built with a later, longer struct: the members this library knows are read.
    struct Later {
        VESKA_TerminalOptions known;
        int more;
    } later{};
    // The size covers the extra member too. The library must accept a size larger than its own and
    // leave what lies beyond its last known member alone.
    later.known.size = sizeof later;
    later.known.port = 1;
    later.more = 42;
    int configured = 0;
    ASSERT_EQ(VESKA_terminalOpenWith(&later.known, &t, &configured), VESKA_OK);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(configured, 1);

    Seen seen;
    VESKA_TerminalCallbacks callbacks{};
    // The size ends just before abortSent. The display callback would fit, yet the call is refused
    // as a whole, so the later list can only come from the second registration.
    callbacks.size = offsetof(VESKA_TerminalCallbacks, abortSent);
    callbacks.display = onDisplay;
    EXPECT_EQ(VESKA_terminalSetCallbacks(t, &callbacks, &seen), VESKA_E_ARGUMENT);
    callbacks.size = sizeof callbacks;
    callbacks.abortSent = onAbortSent;
    ASSERT_EQ(VESKA_terminalSetCallbacks(t, &callbacks, &seen), VESKA_OK);
    // Four digits and the closing zero byte.
    char code[5];
    ASSERT_EQ(
        VESKA_terminalRun(t, VESKA_OP_PAYMENT, "000400011", 9, code, nullptr, nullptr, nullptr),
        VESKA_OK);
    EXPECT_STREQ(code, "0000");
    ASSERT_EQ(VESKA_terminalRun(t, VESKA_OP_ABORT, "", 0, code, nullptr, nullptr, nullptr),
              VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"display 00200005Carte",
                                                    "abort " + std::to_string(VESKA_OP_ABORT)}));
    // NULL removes them all, the abort-sent one included.
    EXPECT_EQ(VESKA_terminalSetCallbacks(t, nullptr, nullptr), VESKA_OK);
    VESKA_terminalClose(t);
}

// A start row whose process ran in another boot: in doubt, as after a power cut.
void addEntryInDoubt(const std::string& path, const std::string& request) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO operation (started_utc, started_local, pid,"
                                 " process_start, boot_id, port, operation, function, durable,"
                                 " request) VALUES ('2026-12-18T09:00:00.000Z',"
                                 " '2026-12-18 10:00:00.000 +0100', 4242, 1, 'another boot',"
                                 " 'COM1', 'Payment', 'F003', 1, ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // The request is bound with its size, so tabs and line feeds need no quoting. SQLITE_TRANSIENT
    // makes SQLite take its own copy at once.
    sqlite3_bind_text(st, 1, request.data(), static_cast<int>(request.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(CBinding, TheEntriesInDoubtAreFieldsToWalkAndSettle) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    VESKA_Terminal* t = VESKA_terminalOpen(1, nullptr);
    char code[5];
    // The echo test creates the journal that addEntryInDoubt writes to, and takes id 1 in it. The
    // inserted payment therefore gets id 2, checked below.
    ASSERT_EQ(VESKA_terminalRun(t, VESKA_OP_ECHO_TEST, nullptr, 0, code, nullptr, nullptr, nullptr),
              VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    VESKA_terminalClose(t);
    // Tabs and line feeds, which the text list escapes, come back as they are.
    const std::string request = "00040004 100\t0021000a\n";
    addEntryInDoubt(ws.dir() + "/Journal/veska.db", request);

    VESKA_Journal* j = nullptr;
    EXPECT_EQ(VESKA_journalOpen((ws.dir() + "/no/such/dir/j.db").c_str(), &j), VESKA_E_JOURNAL);
    EXPECT_EQ(j, nullptr);
    ASSERT_EQ(VESKA_journalOpen(nullptr, &j), VESKA_OK);
    VESKA_JournalEntries* list = nullptr;
    ASSERT_EQ(VESKA_journalListInDoubt(j, &list), VESKA_OK);
    ASSERT_EQ(VESKA_journalEntryCount(list), 1u);
    VESKA_JournalEntry e{};
    // The struct's size has to be set before each read; one byte too few is refused, and the same
    // struct is then used again with the right size.
    e.size = sizeof e - 1;
    EXPECT_EQ(VESKA_journalEntryAt(list, 0, &e), VESKA_E_ARGUMENT);
    e.size = sizeof e;
    EXPECT_EQ(VESKA_journalEntryAt(list, 1, &e), VESKA_E_ARGUMENT);
    ASSERT_EQ(VESKA_journalEntryAt(list, 0, &e), VESKA_OK);
    EXPECT_EQ(e.size, sizeof e);
    EXPECT_EQ(e.id, 2);
    EXPECT_STREQ(e.operation, "Payment");
    EXPECT_STREQ(e.function, "F003");
    EXPECT_STREQ(e.started, "2026-12-18T09:00:00.000Z");
    EXPECT_STREQ(e.startedLocal, "2026-12-18 10:00:00.000 +0100");
    EXPECT_STREQ(e.port, "COM1");
    EXPECT_EQ(e.pid, 4242);
    // The request is compared by its size, while the other texts are read as C strings. All of
    // them are read before the list is freed; afterwards only the number e.id is used.
    EXPECT_EQ(std::string(e.request, e.requestSize), request);
    VESKA_journalFreeEntries(list);

    // Settling works once and only on an entry in doubt. A finished entry and one already settled
    // both give NOT_FOUND, while a missing note is an argument error and leaves the entry open for
    // the next call.
    EXPECT_EQ(VESKA_journalSettle(j, 1, "the echo test is done, not in doubt"), VESKA_E_NOT_FOUND);
    EXPECT_EQ(VESKA_journalSettle(j, e.id, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_journalSettle(j, e.id, "refunded at the desk"), VESKA_OK);
    EXPECT_EQ(VESKA_journalSettle(j, e.id, "twice"), VESKA_E_NOT_FOUND);
    ASSERT_EQ(VESKA_journalListInDoubt(j, &list), VESKA_OK);
    EXPECT_EQ(VESKA_journalEntryCount(list), 0u);
    VESKA_journalFreeEntries(list);
    VESKA_journalClose(j);
    // list still holds the pointer freed above, so finding NULL afterwards shows that a refused
    // call clears it.
    EXPECT_EQ(VESKA_journalListInDoubt(nullptr, &list), VESKA_E_ARGUMENT);
    EXPECT_EQ(list, nullptr);
}

TEST(CBinding, TheLastOutcomeSaysWhetherTheRequestWentOutAndWhatIsInDoubt) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    // The payment goes out and the terminal never answers: the transaction time-out ends it.
    term.expect("IX", "F003");
    term.start();
    VESKA_Terminal* t = VESKA_terminalOpen(1, nullptr);
    ASSERT_NE(t, nullptr);

    VESKA_Outcome o{};
    EXPECT_EQ(VESKA_terminalLastOutcome(t, nullptr), VESKA_E_ARGUMENT);
    o.size = sizeof o - 1;
    EXPECT_EQ(VESKA_terminalLastOutcome(t, &o), VESKA_E_ARGUMENT);
    o.size = sizeof o;
    // Sevens in the fields, so the zeros expected before the first operation must have been
    // written by the call.
    o.requestSent = o.unknown = o.journalDegraded = 7;
    o.journalEntry = 7;
    ASSERT_EQ(VESKA_terminalLastOutcome(t, &o), VESKA_OK);
    EXPECT_EQ(o.size, sizeof o);
    EXPECT_EQ(o.requestSent, 0);
    EXPECT_EQ(o.unknown, 0);
    EXPECT_EQ(o.journalEntry, 0);
    EXPECT_EQ(o.journalDegraded, 0);

    char code[5];
    ASSERT_EQ(VESKA_terminalRun(t, VESKA_OP_ECHO_TEST, nullptr, 0, code, nullptr, nullptr, nullptr),
              VESKA_OK);
    EXPECT_STREQ(code, "0000");
    ASSERT_EQ(VESKA_terminalLastOutcome(t, &o), VESKA_OK);
    EXPECT_EQ(o.requestSent, 1);
    EXPECT_EQ(o.unknown, 0);
    EXPECT_GT(o.journalEntry, 0);
    EXPECT_EQ(o.journalDegraded, 0);
    // Kept to show later that the payment got a journal entry of its own.
    const long long echo = o.journalEntry;

    // The call returns VESKA_OK although no answer came: the status speaks for the call, and only
    // the outcome's unknown field says that the payment's result is not known.
    ASSERT_EQ(
        VESKA_terminalRun(t, VESKA_OP_PAYMENT, "000400011", 9, code, nullptr, nullptr, nullptr),
        VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    // A caller built with a later, longer struct: the members this library knows are written.
    struct Later {
        VESKA_Outcome known;
        int more;
    } later{};
    // The size given is the longer struct's. It must come back unchanged, and more must keep its
    // 42, since the library fills only the members it knows.
    later.known.size = sizeof later;
    later.more = 42;
    ASSERT_EQ(VESKA_terminalLastOutcome(t, &later.known), VESKA_OK);
    EXPECT_EQ(later.known.size, sizeof later);
    EXPECT_EQ(later.more, 42);
    EXPECT_EQ(later.known.requestSent, 1);
    EXPECT_EQ(later.known.unknown, 1) << code;
    EXPECT_EQ(later.known.journalDegraded, 0);
    EXPECT_NE(later.known.journalEntry, echo);
    VESKA_terminalClose(t);
    // A closed terminal's handle is recognised and refused with a status of its own, so the test
    // may still pass the old value here.
    EXPECT_EQ(VESKA_terminalLastOutcome(t, &o), VESKA_E_HANDLE);

    // The entry the outcome names is the one the journal lists in doubt.
    VESKA_Journal* j = nullptr;
    ASSERT_EQ(VESKA_journalOpen(nullptr, &j), VESKA_OK);
    VESKA_JournalEntries* list = nullptr;
    ASSERT_EQ(VESKA_journalListInDoubt(j, &list), VESKA_OK);
    // The echo test got its result and is not in doubt, which leaves the unanswered payment as the
    // single entry.
    ASSERT_EQ(VESKA_journalEntryCount(list), 1u);
    VESKA_JournalEntry e{};
    e.size = sizeof e;
    ASSERT_EQ(VESKA_journalEntryAt(list, 0, &e), VESKA_OK);
    EXPECT_EQ(e.id, later.known.journalEntry);
    EXPECT_STREQ(e.function, "F003");
    VESKA_journalFreeEntries(list);
    VESKA_journalClose(j);
}

}  // namespace
