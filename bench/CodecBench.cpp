// Micro benchmarks of the codec and of one frame through a pty: the data-container lookup,
// the application-message round trip, and PreSend + PreReceive of a 2 KB frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/AllocCounter.h"
#include "bench/support/BenchDir.h"
#include "bench/support/Dialogue.h"
#include "bench/support/LineEcr.h"
#include "bench/support/ScriptPeer.h"
#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tools/peer/Pty.h"
#include "tracing/CTracing.h"

namespace {

// About 2 KB of items; the one looked up comes last, so the walk crosses every item.
std::string Container2K() {
    std::string dc;
    for (int i = 0; dc.size() < 2000; ++i) {
        char item[64];
        snprintf(item, sizeof item, "%04d0024VALEUR-DE-L-ITEM-%06d", 100 + i, i);
        dc += item;
    }
    dc += "00ZZ0004LAST";
    return dc;
}

std::string Data(size_t n) {
    std::string d = "FFFF006";
    while (d.size() < n) d.push_back(static_cast<char>('A' + d.size() % 26));
    return d;
}

void ReportAllocations(benchmark::State& state, long allocations) {
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_GetTagValue2K(benchmark::State& state) {
    std::string dc = Container2K();
    bench::StartCountingAllocations();
    for (auto _ : state) {
        std::string v = g_postProcess->getTagValue(&dc, "00ZZ");
        benchmark::DoNotOptimize(v);
    }
    ReportAllocations(state, bench::StopCountingAllocations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dc.size()));
}
BENCHMARK(BM_GetTagValue2K);

void BM_EmpilDepil2K(benchmark::State& state) {
    std::string dc = Container2K();
    std::string fct = "F003", msg, fctIn, dcIn;
    bench::StartCountingAllocations();
    for (auto _ : state) {
        g_postProcess->Empil(dc, &fct, 1, &msg);
        g_postProcess->Depil(msg, &fctIn, &dcIn);
        benchmark::DoNotOptimize(dcIn);
    }
    ReportAllocations(state, bench::StopCountingAllocations());
}
BENCHMARK(BM_EmpilDepil2K);

// The frame goes out through the library's port; the terminal sends back a 2 KB frame.
void BM_PreSendPreReceive2K(benchmark::State& state) {
    bench::BenchDir dir;
    peer::Pty pty;
    const std::string out = Data(2000), back = Data(2029);
    bench::ScriptPeer peer(pty.master());
    peer.start({{true, bench::Frame("IX", out)}, {false, bench::Frame("IX", back)}});
    CRS232 port("COM1", 115200, pty.slavePath());
    g_tracer->SetTraceMode(static_cast<short>(state.range(0)));
    CPreProcess pre;
    pre.port = &port;
    std::string data;
    bench::StartCountingAllocations();
    for (auto _ : state) {
        pre.PreSend(out, "IX");
        if (pre.PreReceive(&data, 2000) != 0 || data != back) {
            state.SkipWithError(("no frame back: " + peer.failure()).c_str());
            break;
        }
    }
    ReportAllocations(state, bench::StopCountingAllocations());
    peer.stop();
}
BENCHMARK(BM_PreSendPreReceive2K)->Arg(1)->Arg(255)->ArgName("trc")->UseRealTime();

// The same two frames with nothing but write, poll and read: the line's own cost.
void BM_Line2K(benchmark::State& state) {
    peer::Pty pty;
    const bench::Script script = {{true, bench::Frame("IX", Data(2000))},
                                  {false, bench::Frame("IX", Data(2029))}};
    bench::ScriptPeer peer(pty.master());
    peer.start(script);
    bench::LineEcr line(pty.slavePath());
    for (auto _ : state) {
        if (!line.run(script)) {
            state.SkipWithError(("no frame back: " + peer.failure()).c_str());
            break;
        }
    }
    peer.stop();
}
BENCHMARK(BM_Line2K)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
