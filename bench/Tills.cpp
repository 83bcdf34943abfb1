// Many tills on one host: each till a process of its own with its own pty terminal, as a shop's
// server runs them. bench/run drives it.
//
//   bench_tills throughput <tills> <ops> [rounds] [line] [tcp]
//                                                   echo tests per second of one till
//                                                   and of <tills> at once, rounds interleaved;
//                                                   with "line", the bare line's exchange of the
//                                                   same bytes instead of the library; with
//                                                   "tcp", each till's terminal listens on a
//                                                   loopback port of its own instead of a pty
//   bench_tills versus <tills> <ops> [rounds] [tcp]  <tills> library tills at once against as many
//                                                   bare lines at once on the same transport,
//                                                   rounds interleaved: the throughput ratio,
//                                                   and the CPU per echo test of the processes
//                                                   and of the kernel's threads
//   bench_tills oneprocess <n> <ops> [rounds] [trc] n terminals of one process (veska::Terminal,
//                                                   a thread each) against n till processes,
//                                                   all over loopback TCP, rounds interleaved
//   bench_tills ceiling <pairs> <ops> [rounds]      what the host's lines allow: pairs of
//                                                   processes sending a short message back and
//                                                   forth over a pty, a pipe and loopback TCP,
//                                                   one pair against <pairs> at once
//   bench_tills neighbour <rounds> <ops>            a till's echo test alone and next to a till
//                                                   whose terminal is silent
//   bench_tills wholelines <ops>                    two tills tracing every level into one day's
//                                                   file: lines cut by the other's entries
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchDir.h"
#include "bench/support/Dialogue.h"
#include "bench/support/EchoPair.h"
#include "bench/support/LineEcr.h"
#include "bench/support/Scaling.h"
#include "bench/support/ScriptPeer.h"
#include "bench/support/Together.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TcpEnd.h"
#include "veska/Terminal.h"
#include "veska_api.h"

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The bare line's till: the same exchanges, nothing else; trc 0 stands for it.
[[noreturn]] void lineTill(int ops, bool tcp, const Signals& signals) {
    int status = 1;
    {
        std::optional<peer::Pty> pty;
        std::optional<peer::TcpEnd> listener;
        std::optional<peer::TcpEnd> client;
        std::unique_ptr<LineEcr> line;
        if (tcp) {
            listener.emplace(peer::TcpEnd::Role::Listen);
            client.emplace(peer::TcpEnd::Role::Connect, "127.0.0.1", listener->port());
            if (!client->establish(2000) || !listener->establish(2000)) {
                (void)signals.readyThenWait(false);
                _exit(3);
            }
            line = std::make_unique<LineEcr>(dup(client->fd()));
        } else {
            pty.emplace();
        }
        Operation op = EchoTest(false);
        ScriptPeer terminal(tcp ? listener->fd() : pty->master());
        terminal.start(op.script);
        if (!tcp) line = std::make_unique<LineEcr>(pty->slavePath());
        bool ok = true;
        for (int i = 0; i < 20; ++i) ok = ok && line->run(op.script);
        if (!signals.readyThenWait(ok)) _exit(4);
        for (int i = 0; i < ops; ++i) ok = ok && line->run(op.script);
        signals.finished();
        terminal.stop();
        status = ok && terminal.failure().empty() ? 0 : 2;
    }
    _exit(status);
}

// One till: its own directory, terminal and library; ops echo tests, their times in us
// written to out (one per line) when out is given. The exit status says whether all passed.
// Over tcp the terminal listens on a loopback port of its own and the till connects to it.
[[noreturn]] void till(int ops, int trc, bool tcp, const char* out, const char* logDir,
                       const Signals& signals) {
    if (trc == 0) lineTill(ops, tcp, signals);
    int status = 1;
    {
        BenchDir dir;
        std::optional<peer::Pty> pty;
        std::optional<peer::TcpEnd> listener;
        Operation op = EchoTest(false);
        std::optional<ScriptPeer> terminal;
        if (tcp) {
            listener.emplace(peer::TcpEnd::Role::Listen);
            dir.configureTcp(listener->port(), false, trc);
        } else {
            pty.emplace();
            terminal.emplace(pty->master());
            terminal->start(op.script);
            dir.configure(pty->slavePath(), false, trc);
        }
        if (logDir != nullptr) {
            rmdir((dir.path() + "/Log").c_str());
            if (symlink(logDir, (dir.path() + "/Log").c_str()) != 0) {
                (void)signals.readyThenWait(false);
                _exit(3);
            }
        }
        auto* api = VESKA_ECR_INTERFACE::newAPI(1);
        if (tcp) {
            // The library has connected by now; the terminal takes the connection.
            if (!listener->establish(2000)) {
                (void)signals.readyThenWait(false);
                _exit(3);
            }
            terminal.emplace(listener->fd());
            terminal->start(op.script);
        }
        std::string dc2, dc3;
        for (int i = 0; i < 20; ++i) api->EchoTest(op.input, &dc2, &dc3);
        if (!signals.readyThenWait()) _exit(4);
        std::vector<double> us;
        us.reserve(static_cast<size_t>(ops));
        bool ok = true;
        for (int i = 0; i < ops; ++i) {
            auto t0 = Clock::now();
            api->EchoTest(op.input, &dc2, &dc3);
            us.push_back(secondsSince(t0) * 1e6);
            ok = ok && dc2 == op.result;
        }
        signals.finished();
        VESKA_ECR_INTERFACE::delAPI(api);
        terminal->stop();
        if (out != nullptr) {
            std::ofstream f(out);
            for (double u : us) f << u << "\n";
        }
        status = ok && terminal->failure().empty() ? 0 : 2;
    }
    _exit(status);
}

Run runTills(int tills, int ops, int trc, bool tcp, const char* logDir) {
    return RunTogether(
        tills, [&](const Signals& signals) { till(ops, trc, tcp, nullptr, logDir, signals); });
}

int throughput(int tills, int ops, int rounds, bool line, bool tcp) {
    if (tills < 1 || ops < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_tills throughput <tills> <ops> [rounds] [line] [tcp]\n");
        return 2;
    }
    const int trc = line ? 0 : 1;
    Scaling scaling(tills, ops);
    for (int r = 0; r < rounds; ++r) {
        const Run one = runTills(1, ops, trc, tcp, nullptr);
        const Run all = runTills(tills, ops, trc, tcp, nullptr);
        if (!one.ok || !all.ok) {
            fprintf(stderr, "a till failed\n");
            return 1;
        }
        scaling.add(one, all);
    }
    printf("%s tills=%d ops=%d rounds=%d %s\n",
           tcp ? (line ? "tcp-line" : "tcp-library") : (line ? "line" : "library"), tills, ops,
           rounds, scaling.fields().c_str());
    return 0;
}

// What n processes at once cost per operation: their own CPU time (their whole lives) and
// the kernel's threads' during the timed window.
struct PerOp {
    double perSecond, cpuUs, kernelUs;
};

PerOp perOp(const Run& run, int n, int ops) {
    const double all = static_cast<double>(n) * ops;
    return {all / run.seconds, run.cpuSeconds * 1e6 / all, run.kernelCpuSeconds * 1e6 / all};
}

int versus(int tills, int ops, int rounds, bool tcp) {
    if (tills < 1 || ops < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_tills versus <tills> <ops> [rounds] [tcp]\n");
        return 2;
    }
    std::vector<double> ratio, linePerS, tillPerS, lineCpu, tillCpu, lineKernel, tillKernel;
    for (int r = 0; r < rounds; ++r) {
        // Which goes first alternates, so that a change of the host's load between the two
        // runs of a round does not always favour the same side.
        Run line, lib;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0))
                line = runTills(tills, ops, 0, tcp, nullptr);
            else
                lib = runTills(tills, ops, 1, tcp, nullptr);
        }
        if (!line.ok || !lib.ok) {
            fprintf(stderr, "a till failed\n");
            return 1;
        }
        const PerOp l = perOp(line, tills, ops), t = perOp(lib, tills, ops);
        ratio.push_back(t.perSecond / l.perSecond);
        linePerS.push_back(l.perSecond);
        tillPerS.push_back(t.perSecond);
        lineCpu.push_back(l.cpuUs);
        tillCpu.push_back(t.cpuUs);
        lineKernel.push_back(l.kernelUs);
        tillKernel.push_back(t.kernelUs);
    }
    printf(
        "versus transport=%s tills=%d ops=%d rounds=%d lines_per_s=%.0f tills_per_s=%.0f "
        "ratio=%.3f min=%.3f max=%.3f line_cpu_us=%.1f line_kernel_us=%.1f till_cpu_us=%.1f "
        "till_kernel_us=%.1f\n",
        tcp ? "tcp" : "pty", tills, ops, rounds, median(linePerS), median(tillPerS), median(ratio),
        *std::min_element(ratio.begin(), ratio.end()),
        *std::max_element(ratio.begin(), ratio.end()), median(lineCpu), median(lineKernel),
        median(tillCpu), median(tillKernel));
    return 0;
}

// One process with n terminals, each a veska::Terminal on a thread of its own, each with its own
// terminal listening on a loopback port; the trace (mode 1) is the process's one file.
[[noreturn]] void terminalsOfOneProcess(int n, int ops, int trc, const Signals& signals) {
    int status = 1;
    {
        BenchDir dir;
        Operation op = EchoTest(false);
        std::vector<std::unique_ptr<peer::TcpEnd>> listeners;
        std::vector<std::unique_ptr<veska::Terminal>> terminals;
        std::vector<std::unique_ptr<ScriptPeer>> peers;
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            listeners.push_back(std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen));
            const std::string own = dir.path() + "/t" + std::to_string(i);
            mkdir(own.c_str(), 0755);
            mkdir((own + "/Config").c_str(), 0755);
            mkdir((own + "/Log").c_str(), 0755);
            std::ofstream ini(own + "/Config/ECREFTApi.ini");
            ini << "[TIMEOUTS]\nACKTIMEOUT = 2\nOPRTIMEOUT = 2\nTRNSTIMEOUT = 2\n"
                << "[NETWORK]\nSupport = TCP\nRole = client\nHost = 127.0.0.1\nPort = "
                << listeners.back()->port() << "\nConnectTimeout = 2\n"
                << "[PARAM]\nTRCMODE = " << trc
                << "\nACK = 0\nCRC = 0\nCBCK = 0\n[JOURNAL]\nEnabled = 0\n";
            ini.close();
            terminals.push_back(std::make_unique<veska::Terminal>());
            ok = terminals.back()->open(1, own) && listeners.back()->establish(2000);
            if (!ok) break;
            peers.push_back(std::make_unique<ScriptPeer>(listeners.back()->fd()));
            peers.back()->start(op.script);
        }
        const veska::Container request = veska::Container::parse(op.input);
        auto echo = [&](int i) {
            return terminals[static_cast<size_t>(i)]->echoTest(request).ok();
        };
        for (int i = 0; i < n && ok; ++i)
            for (int k = 0; k < 20 && ok; ++k) ok = echo(i);
        if (!signals.readyThenWait(ok)) _exit(4);
        std::vector<int> passed(static_cast<size_t>(n), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                int good = 0;
                for (int k = 0; k < ops; ++k) good += echo(i) ? 1 : 0;
                passed[static_cast<size_t>(i)] = good;
            });
        for (std::thread& t : threads) t.join();
        signals.finished();
        for (int i = 0; i < n; ++i) ok = ok && passed[static_cast<size_t>(i)] == ops;
        terminals.clear();
        for (auto& p : peers) {
            p->stop();
            ok = ok && p->failure().empty();
        }
        status = ok ? 0 : 2;
    }
    _exit(status);
}

int oneProcess(int n, int ops, int rounds, int trc) {
    if (n < 1 || ops < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_tills oneprocess <n> <ops> [rounds] [trc]\n");
        return 2;
    }
    std::vector<double> ratio, procPerS, onePerS, procCpu, oneCpu;
    for (int r = 0; r < rounds; ++r) {
        Run procs, one;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0))
                procs = runTills(n, ops, trc, true, nullptr);
            else
                one = RunTogether(1, [&](const Signals& signals) {
                    terminalsOfOneProcess(n, ops, trc, signals);
                });
        }
        if (!procs.ok || !one.ok) {
            fprintf(stderr, "a till failed\n");
            return 1;
        }
        const PerOp p = perOp(procs, n, ops), o = perOp(one, n, ops);
        ratio.push_back(o.perSecond / p.perSecond);
        procPerS.push_back(p.perSecond);
        onePerS.push_back(o.perSecond);
        procCpu.push_back(p.cpuUs);
        oneCpu.push_back(o.cpuUs);
    }
    printf(
        "oneprocess transport=tcp trc=%d terminals=%d ops=%d rounds=%d processes_per_s=%.0f "
        "one_process_per_s=%.0f ratio=%.3f min=%.3f max=%.3f processes_cpu_us=%.1f "
        "one_process_cpu_us=%.1f\n",
        trc, n, ops, rounds, median(procPerS), median(onePerS), median(ratio),
        *std::min_element(ratio.begin(), ratio.end()),
        *std::max_element(ratio.begin(), ratio.end()), median(procCpu), median(oneCpu));
    return 0;
}

// One pair of the ceiling: this process is the near end, a child of its own the far end.
// The exit status says whether every message came back whole.
[[noreturn]] void echoPair(EchoPair::Kind kind, int ops, const Signals& signals) {
    constexpr int kWarm = 20;
    EchoPair pair(kind);
    pid_t far = pair.ok() ? fork() : -1;
    if (far == 0) {
        signals.closeAll();
        const long bytes = static_cast<long>(kWarm + ops) * static_cast<long>(EchoPair::kBytes);
        _exit(pair.echo(bytes) ? 0 : 2);
    }
    bool ok = far > 0;
    for (int i = 0; i < kWarm && ok; ++i) ok = pair.exchange();
    if (!signals.readyThenWait(ok)) ok = false;
    for (int i = 0; i < ops && ok; ++i) ok = pair.exchange();
    signals.finished();
    int status = 0;
    if (far > 0) {
        if (!ok) kill(far, SIGKILL);
        waitpid(far, &status, 0);
    }
    _exit(ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2);
}

Run runPairs(EchoPair::Kind kind, int pairs, int ops) {
    return RunTogether(pairs, [&](const Signals& signals) { echoPair(kind, ops, signals); });
}

// The host's own ceiling: the same measurement as the tills' throughput for bare pairs of
// processes over each kind of line, the kinds interleaved round by round.
int ceiling(int pairs, int ops, int rounds) {
    if (pairs < 1 || ops < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_tills ceiling <pairs> <ops> [rounds]\n");
        return 2;
    }
    constexpr EchoPair::Kind kinds[] = {EchoPair::Kind::Pty, EchoPair::Kind::Pipe,
                                        EchoPair::Kind::Tcp};
    std::vector<Scaling> scaling(std::size(kinds), Scaling(pairs, ops));
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < std::size(kinds); ++k) {
            const Run one = runPairs(kinds[k], 1, ops);
            const Run all = runPairs(kinds[k], pairs, ops);
            if (!one.ok || !all.ok) {
                fprintf(stderr, "a %s pair failed\n", EchoPair::name(kinds[k]));
                return 1;
            }
            scaling[k].add(one, all);
        }
    }
    for (size_t k = 0; k < std::size(kinds); ++k) {
        printf("ceiling transport=%s pairs=%d ops=%d rounds=%d bytes=%zu %s\n",
               EchoPair::name(kinds[k]), pairs, ops, rounds, EchoPair::kBytes,
               scaling[k].fields().c_str());
    }
    return 0;
}

// A till whose terminal takes every request and never answers: it waits out each time-out.
pid_t silentNeighbour() {
    pid_t pid = fork();
    if (pid != 0) return pid;
    BenchDir dir;
    peer::Pty pty;
    Operation op = EchoTest(false);
    ScriptPeer terminal(pty.master());
    terminal.start(UpToTheWait(op, false), false);
    dir.configure(pty.slavePath(), false, 1, 1, 1);
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    for (;;) api->EchoTest(op.input, &dc2, &dc3);
}

std::vector<double> readTimes(const std::string& path) {
    std::vector<double> v;
    std::ifstream f(path);
    double x;
    while (f >> x) v.push_back(x);
    return v;
}

int neighbour(int rounds, int ops) {
    char templ[] = "/tmp/veska-tills-XXXXXX";
    if (mkdtemp(templ) == nullptr) return 1;
    const std::string out = std::string(templ) + "/times";
    std::vector<double> alone, beside, ratio;
    for (int r = 0; r < rounds; ++r) {
        for (bool withNeighbour : {false, true}) {
            pid_t other = withNeighbour ? silentNeighbour() : -1;
            if (withNeighbour) usleep(200 * 1000);  // it is waiting by now
            pid_t pid = fork();
            if (pid == 0) till(ops, 1, false, out.c_str(), nullptr, Signals{});
            int status = 0;
            waitpid(pid, &status, 0);
            if (other > 0) {
                kill(other, SIGKILL);
                waitpid(other, nullptr, 0);
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "the till failed\n");
                return 1;
            }
            (withNeighbour ? beside : alone).push_back(median(readTimes(out)));
        }
        ratio.push_back(beside.back() / alone.back());
    }
    unlink(out.c_str());
    rmdir(templ);
    printf(
        "neighbour rounds=%d ops=%d alone_us=%.1f beside_silent_us=%.1f ratio=%.2f min=%.2f "
        "max=%.2f\n",
        rounds, ops, median(alone), median(beside), median(ratio),
        *std::min_element(ratio.begin(), ratio.end()),
        *std::max_element(ratio.begin(), ratio.end()));
    return 0;
}

// A line is whole when it starts with its time stamp and holds no other one.
int wholeLines(int ops) {
    BenchDir shared;
    const std::string logDir = shared.path() + "/Log";
    if (!runTills(2, ops, 255, false, logDir.c_str()).ok) {
        fprintf(stderr, "a till failed\n");
        return 1;
    }
    std::string text;
    {
        std::ifstream in(
            shared.path() + "/Log/" +
                [] {
                    char day[16];
                    time_t now = time(nullptr);
                    struct tm local {};
                    localtime_r(&now, &local);
                    strftime(day, sizeof day, "%Y_%m_%d", &local);
                    return std::string(day);
                }() +
                ".log",
            std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    static const std::regex stamp(R"(\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d - )");
    size_t lines = 0, noStamp = 0, cut = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        ++lines;
        std::smatch m;
        const bool starts = std::regex_search(line, m, stamp) && m.position(0) == 0;
        if (!starts) ++noStamp;
        const std::string rest = starts ? line.substr(static_cast<size_t>(m.length(0))) : line;
        if (std::regex_search(rest, stamp)) ++cut;
    }
    printf("wholelines ops=%d lines=%zu without_stamp=%zu with_another_stamp=%zu\n", ops, lines,
           noStamp, cut);
    return noStamp == 0 && cut == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    auto arg = [&](int i, int dflt) { return argc > i ? std::atoi(argv[i]) : dflt; };
    if (mode == "throughput") {
        bool line = false, tcp = false;
        for (int i = 5; i < argc; ++i) {
            line = line || std::string(argv[i]) == "line";
            tcp = tcp || std::string(argv[i]) == "tcp";
        }
        return throughput(arg(2, 16), arg(3, 2000), arg(4, 3), line, tcp);
    }
    if (mode == "versus")
        return versus(arg(2, 16), arg(3, 2000), arg(4, 3),
                      argc > 5 && std::string(argv[5]) == "tcp");
    if (mode == "oneprocess") return oneProcess(arg(2, 16), arg(3, 2000), arg(4, 3), arg(5, 1));
    if (mode == "ceiling") return ceiling(arg(2, 16), arg(3, 10000), arg(4, 3));
    if (mode == "neighbour") return neighbour(arg(2, 3), arg(3, 1000));
    if (mode == "wholelines") return wholeLines(arg(2, 3000));
    fprintf(stderr,
            "usage: bench_tills throughput|versus|oneprocess|ceiling|neighbour|wholelines ...\n");
    return 2;
}
