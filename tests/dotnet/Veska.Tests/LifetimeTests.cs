// Disposing a terminal while it runs: the operation under way is cancelled and still gets the
// terminal's answer, the queued ones never run, and the line is closed when Dispose returns.
using System;
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class LifetimeTests
    {
        [Fact]
        public async Task DisposeDuringAnOperationCancelsItAndClosesTheLineAfterIt()
        {
            using var sim = new Simulator("abortable.json");
            using var ws = new Workspace(sim.PtyPath);
            Terminal t = ws.Open();
            Task<Result> pay = t.PaymentAsync(1250);
            Task<Result> queued = t.EchoTestAsync();
            Assert.True(sim.AwaitRequests("F005", 1), sim.Output());
            t.Dispose();
            Assert.True(t.Closed.IsCompleted);
            Result r = await pay;
            Assert.Equal("1019", r.Code);
            await Assert.ThrowsAsync<ObjectDisposedException>(() => queued);
            Assert.Throws<ObjectDisposedException>(() => { _ = t.RunAsync(Operation.EchoTest); });
            Assert.Equal(CancelOutcome.NotRunning, t.Cancel());
            t.Dispose();
            Assert.Equal(0, sim.Requests("F00F"));
            Assert.Equal(1, sim.Requests("F007"));

            // The port is free again for a terminal of its own.
            using Terminal next = ws.Open();
            Assert.Equal("0000", (await next.EchoTestAsync()).Code);
        }

        [Fact]
        public async Task ATerminalDisposedFromItsOwnEventClosesAfterTheOperation()
        {
            using var sim = new Simulator("abortable.json");
            using var ws = new Workspace { PaymentTimeout = 1 };
            ws.Configure(sim.PtyPath);
            Terminal t = ws.Open();
            t.DisplayRequested += (_, _) => t.Dispose();
            // Whatever the simulator makes of an abort in the middle of its display.
            Assert.NotEqual(ResultSource.Busy, (await t.PaymentAsync(1250)).Source);
            await t.Closed.WaitAsync(Simulator.Patience);
#if !VESKA_NETSTANDARD
            await t.DisposeAsync();
#endif
            Assert.Equal(1, sim.Requests("F007"));
        }

        // A terminal nobody keeps, and what tells that its line is closed.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static Task Abandoned(Workspace ws)
        {
            Terminal t = ws.Open();
            return t.Closed;
        }

        [Fact]
        public async Task ATerminalNobodyDisposedIsClosedByTheRuntime()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            Task closed = Abandoned(ws);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            await closed.WaitAsync(Simulator.Patience);
            using Terminal next = ws.Open();
            Assert.Equal("0000", (await next.EchoTestAsync()).Code);
        }
    }
}
