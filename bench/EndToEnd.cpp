// End-to-end benchmark: EchoTest and Payment through the public interface against a terminal
// that answers at once, next to the line baseline that exchanges the same bytes and does
// nothing else. bench/run drives it and prints the table.
//
//   bench_e2e timing [rounds] [ops] [regex]   the cases (those whose name the regex finds),
//                                     interleaved in rounds; medians, allocations, ratios
//   bench_e2e one <case> <ops>        one case (for strace, callgrind and the resident size)
//   bench_e2e count <case> <m> <n>    for callgrind: a dump of its counts after m operations
//                                     and another after n; the second holds the n - m
//                                     operations between them and nothing of the start
//   bench_e2e wait <ack> <trc> <s>    CPU used while the terminal stays silent for s seconds
//   bench_e2e trace <case>            the trace file of one operation, time stamps masked
//   bench_e2e cases                   the case names
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/AllocCounter.h"
#include "bench/support/BenchDir.h"
#include "bench/support/Dialogue.h"
#include "bench/support/LineEcr.h"
#include "bench/support/ScriptPeer.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TcpEnd.h"
#include "veska_api.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Case {
    std::string name;
    bool line;  // the line baseline instead of the library
    bool payment;
    bool ack;
    int trc;
    bool tcp = false;  // over a TCP connection on loopback instead of a pty
    bool journal = false;
    bool floor = false;  // the line baseline plus the system calls the library's rules require
};

std::vector<Case> Cases() {
    std::vector<Case> out;
    for (bool payment : {false, true}) {
        for (bool ack : {false, true}) {
            std::string op = std::string(payment ? "payment" : "echo") + (ack ? "-ack" : "-plain");
            out.push_back({"line-" + op, true, payment, ack, 0});
            // What an operation must cost at least, whatever the library does in user space.
            if (!payment) out.push_back({"floor-" + op, true, payment, ack, 0, false, false, true});
            out.push_back({"trc1-" + op, false, payment, ack, 1});
            // 256 matches no level: the library with nothing written to the trace.
            out.push_back({"notrace-" + op, false, payment, ack, 256});
            out.push_back({"trc255-" + op, false, payment, ack, 255});
            // The transaction journal on, at the default trace mode: its cost is the step
            // from trc1.
            out.push_back({"journal-" + op, false, payment, ack, 1, false, true});
        }
    }
    // The echo test over TCP loopback, against the bare socket exchange of the same bytes.
    for (bool ack : {false, true}) {
        std::string op = std::string("echo") + (ack ? "-ack" : "-plain");
        out.push_back({"tcpline-" + op, true, false, ack, 0, true});
        out.push_back({"tcp-" + op, false, false, ack, 1, true});
    }
    return out;
}

const Case* FindCase(const std::string& name) {
    static const std::vector<Case> cases = Cases();
    for (const Case& c : cases)
        if (c.name == name) return &c;
    return nullptr;
}

int OnDisplay(std::string*) {
    return 0;
}
int OnPrint(std::string*) {
    return 0;
}

// One case set up: a fresh pty, the terminal on its master, and either the library or the
// line baseline on its slave.
class Session {
  public:
    Session(BenchDir& dir, const Case& c)
        : case_(c), op_(c.payment ? Payment(c.ack) : EchoTest(c.ack)) {
        if (c.tcp) {
            // The terminal listens; the library (or the bare socket) connects to it.
            terminal_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen);
            if (c.line) {
                client_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Connect, "127.0.0.1",
                                                         terminal_->port());
                client_->establish(2000);
                line_ = std::make_unique<LineEcr>(dup(client_->fd()));
            } else {
                dir.configureTcp(terminal_->port(), c.ack, c.trc);
                api_ = VESKA_ECR_INTERFACE::newAPI(1);
                api_->setDisplayFunction(OnDisplay);
                api_->setPrintFunction(OnPrint);
            }
            terminal_->establish(2000);
            peer_ = std::make_unique<ScriptPeer>(terminal_->fd());
            peer_->start(op_.script);
            return;
        }
        peer_ = std::make_unique<ScriptPeer>(pty_.master());
        peer_->start(op_.script);
        if (c.line) {
            line_ = std::make_unique<LineEcr>(pty_.slavePath());
            if (c.floor)
                line_->followRules("Log/floor.log");  // relative, as the library names its file
        } else {
            dir.configure(pty_.slavePath(), c.ack, c.trc, 2, 2, c.journal);
            api_ = VESKA_ECR_INTERFACE::newAPI(1);
            api_->setDisplayFunction(OnDisplay);
            api_->setPrintFunction(OnPrint);
        }
    }
    ~Session() {
        if (api_ != nullptr) VESKA_ECR_INTERFACE::delAPI(api_);
        peer_->stop();
    }

    bool op() {
        if (line_) return line_->run(op_.script);
        if (case_.payment) {
            api_->Payment(op_.input, &dc2_, &dc3_);
        } else {
            api_->EchoTest(op_.input, &dc2_, &dc3_);
        }
        return dc2_ == op_.result;
    }

    std::string failure() const {
        std::string f = peer_->failure();
        if (f.empty()) f = "result " + dc2_;
        return case_.name + ": " + f;
    }

  private:
    Case case_;
    Operation op_;
    peer::Pty pty_;
    std::unique_ptr<peer::TcpEnd> terminal_;
    std::unique_ptr<peer::TcpEnd> client_;
    std::unique_ptr<ScriptPeer> peer_;
    std::unique_ptr<LineEcr> line_;
    VESKA_ECR_INTERFACE::API_Interface* api_ = nullptr;
    std::string dc2_, dc3_;
};

struct Sample {
    std::vector<double> us;
    std::vector<double> roundMedians;
    std::vector<double> roundCpuUs;  // CPU time per operation, round by round
    long allocations = 0;
    double cpuUs = 0;  // CPU time of the calling thread, all operations together
};

double ThreadCpuUs() {
    struct timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Runs ops operations, timing each; false (with the reason on stderr) when one failed.
bool Run(Session& s, int ops, Sample& sample) {
    sample.us.reserve(sample.us.size() + static_cast<size_t>(ops));
    const double cpu0 = ThreadCpuUs();
    StartCountingAllocations();
    for (int i = 0; i < ops; ++i) {
        auto t0 = Clock::now();
        bool ok = s.op();
        auto t1 = Clock::now();
        if (!ok) {
            StopCountingAllocations();
            fprintf(stderr, "%s\n", s.failure().c_str());
            return false;
        }
        sample.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    sample.allocations += StopCountingAllocations();
    sample.cpuUs += ThreadCpuUs() - cpu0;
    return true;
}

bool Warm(Session& s, int ops) {
    for (int i = 0; i < ops; ++i)
        if (!s.op()) {
            fprintf(stderr, "%s\n", s.failure().c_str());
            return false;
        }
    return true;
}

// The value below which the fraction q of the samples lie.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    auto at = v.begin() + static_cast<long>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

double Median(const std::vector<double>& v) {
    return Quantile(v, 0.5);
}

// Anonymous resident memory (heap, stacks): code pages met for the first time are not growth.
// Read without stdio, so that the reading itself allocates nothing.
long ResidentKb() {
    char text[4096] = {};
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const char* at = n > 0 ? strstr(text, "RssAnon:") : nullptr;
    return at != nullptr ? std::atol(at + 8) : 0;
}

// The system calls of the measured operations are found between two markers that strace shows.
void Marker(const char* text) {
    (void)!write(-1, text, strlen(text));
}

// The ratios the targets are stated in: a case against its reference, as the median of the
// ratios of the two cases' medians round by round, so that a change of the machine's load
// between rounds cancels out.
struct Ratio {
    const char* of;
    const char* to;
};
constexpr Ratio kRatios[] = {
    {"trc1-echo-plain", "line-echo-plain"},         {"trc1-echo-ack", "line-echo-ack"},
    {"trc255-echo-plain", "trc1-echo-plain"},       {"trc255-echo-ack", "trc1-echo-ack"},
    {"notrace-echo-plain", "line-echo-plain"},      {"notrace-echo-ack", "line-echo-ack"},
    {"floor-echo-plain", "line-echo-plain"},        {"floor-echo-ack", "line-echo-ack"},
    {"trc1-echo-plain", "floor-echo-plain"},        {"trc1-echo-ack", "floor-echo-ack"},
    {"trc1-payment-plain", "line-payment-plain"},   {"trc1-payment-ack", "line-payment-ack"},
    {"trc255-payment-plain", "trc1-payment-plain"}, {"trc255-payment-ack", "trc1-payment-ack"},
};

int Timing(int rounds, int ops, const std::string& only) {
    BenchDir dir;
    std::map<std::string, Sample> samples;
    std::vector<Case> cases;
    const std::regex wanted(only.empty() ? ".*" : only);
    for (const Case& c : Cases())
        if (std::regex_search(c.name, wanted)) cases.push_back(c);
    for (int r = 0; r < rounds; ++r) {
        for (const Case& c : cases) {
            Session s(dir, c);
            Sample& sample = samples[c.name];
            const size_t before = sample.us.size();
            const double cpuBefore = sample.cpuUs;
            if (!Warm(s, 20) || !Run(s, ops, sample)) return 1;
            sample.roundCpuUs.push_back((sample.cpuUs - cpuBefore) / ops);
            sample.roundMedians.push_back(Median(std::vector<double>(
                sample.us.begin() + static_cast<long>(before), sample.us.end())));
            dir.clearLog();
        }
    }
    for (const Case& c : cases) {
        const Sample& s = samples[c.name];
        const double n = static_cast<double>(s.us.size());
        // cpu_us: the median over the rounds of each round's CPU time per operation.
        printf(
            "%s median_us=%.2f p10_us=%.2f p90_us=%.2f cpu_us=%.2f cpu_mean_us=%.2f "
            "allocs_per_op=%.1f ops=%zu\n",
            c.name.c_str(), Median(s.us), Quantile(s.us, 0.1), Quantile(s.us, 0.9),
            Median(s.roundCpuUs), s.cpuUs / n, static_cast<double>(s.allocations) / n, s.us.size());
    }
    for (const Ratio& ratio : kRatios) {
        auto a = samples.find(ratio.of), b = samples.find(ratio.to);
        if (a == samples.end() || b == samples.end()) continue;
        std::vector<double> perRound, cpuAdded;
        for (size_t r = 0; r < a->second.roundMedians.size(); ++r) {
            perRound.push_back(a->second.roundMedians[r] / b->second.roundMedians[r]);
            cpuAdded.push_back(a->second.roundCpuUs[r] - b->second.roundCpuUs[r]);
        }
        // cpu_added_us: the CPU time per operation the case adds to its reference, as the
        // median of the round by round differences.
        printf(
            "ratio %s/%s median=%.3f min=%.3f max=%.3f rounds=%zu cpu_added_us=%.2f "
            "cpu_added_min=%.2f cpu_added_max=%.2f\n",
            ratio.of, ratio.to, Median(perRound),
            *std::min_element(perRound.begin(), perRound.end()),
            *std::max_element(perRound.begin(), perRound.end()), perRound.size(), Median(cpuAdded),
            *std::min_element(cpuAdded.begin(), cpuAdded.end()),
            *std::max_element(cpuAdded.begin(), cpuAdded.end()));
    }
    return 0;
}

int One(const Case& c, int ops) {
    BenchDir dir;
    Session s(dir, c);
    if (!Warm(s, 100)) return 1;
    Sample sample;
    // The samples' own memory is in place before the first reading.
    sample.us.assign(static_cast<size_t>(ops), 0.0);
    sample.us.clear();
    long rssStart = ResidentKb();
    Marker("bench-begin");
    CALLGRIND_TOGGLE_COLLECT;
    bool ok = Run(s, ops, sample);
    CALLGRIND_TOGGLE_COLLECT;
    Marker("bench-end");
    if (!ok) return 1;
    long rssEnd = ResidentKb();
    printf("%s median_us=%.2f allocs_per_op=%.1f ops=%d rss_kb_start=%ld rss_kb_end=%ld\n",
           c.name.c_str(), Median(sample.us), static_cast<double>(sample.allocations) / ops, ops,
           rssStart, rssEnd);
    return 0;
}

// Under callgrind with --collect-atstart=yes and --separate-threads=yes: the first dump holds
// the start and m operations, the second the n - m that follow (a dump zeroes the counts). The
// difference of the two totals, over n - m, is what one operation costs once warm.
int Count(const Case& c, int m, int n) {
    if (m < 0 || n <= m) {
        fprintf(stderr, "count needs 0 <= m < n\n");
        return 2;
    }
    BenchDir dir;
    Session s(dir, c);
    Sample sample;
    sample.us.reserve(static_cast<size_t>(n));
    if (!Run(s, m, sample)) return 1;
    CALLGRIND_DUMP_STATS_AT("after-m");
    if (!Run(s, n - m, sample)) return 1;
    CALLGRIND_DUMP_STATS_AT("after-n");
    printf("%s m=%d n=%d\n", c.name.c_str(), m, n);
    return 0;
}

double ThreadCpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The terminal takes the request (and acknowledges it) and says nothing more: the library
// waits out its response time-out.
int Wait(bool ack, int trc, int seconds) {
    BenchDir dir;
    peer::Pty pty;
    ScriptPeer peer(pty.master());
    Operation op = EchoTest(ack);
    peer.start(UpToTheWait(op, ack), false);
    dir.configure(pty.slavePath(), ack, trc, seconds, seconds);
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    double cpu0 = ThreadCpuSeconds();
    auto t0 = Clock::now();
    api->EchoTest(op.input, &dc2, &dc3);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = ThreadCpuSeconds() - cpu0;
    VESKA_ECR_INTERFACE::delAPI(api);
    peer.stop();
    printf("wait ack=%d trc=%d wall_s=%.2f cpu_ms=%.2f cpu_percent=%.4f result=%s\n", ack ? 1 : 0,
           trc, wall, cpu * 1000, 100 * cpu / wall, dc2.c_str());
    return dc2 == "00080004106B" ? 0 : 1;
}

int Trace(const Case& c) {
    std::string text;
    {
        BenchDir dir;
        {
            Session s(dir, c);
            if (!Warm(s, 1)) return 1;
        }
        text = dir.traceText();
    }
    static const std::regex stamp(R"(\r\n\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d - )");
    fputs(std::regex_replace(text, stamp, "\r\nDD/MM hh:mm:ss.mmm - ").c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "timing";
    auto arg = [&](int i, int dflt) { return argc > i ? std::atoi(argv[i]) : dflt; };
    if (mode == "timing") return Timing(arg(2, 10), arg(3, 500), argc > 4 ? argv[4] : "");
    if (mode == "cases") {
        for (const Case& c : Cases()) printf("%s\n", c.name.c_str());
        return 0;
    }
    if (mode == "wait") return Wait(arg(2, 0) != 0, arg(3, 1), arg(4, 5));
    const Case* c = argc > 2 ? FindCase(argv[2]) : nullptr;
    if (c == nullptr) {
        fprintf(stderr,
                "usage: bench_e2e timing|cases|one <case> <ops>|count <case> <m> <n>|wait|trace "
                "<case>\n");
        return 2;
    }
    if (mode == "one") return One(*c, arg(3, 1000));
    if (mode == "trace") return Trace(*c);
    if (mode == "count") return Count(*c, arg(3, 100), arg(4, 300));
    fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
