// Cancelling at every moment of an operation: a token cancelled before it, while it waits its
// turn, while it runs (from another thread or by Cancel), and after it.
using System;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class CancelTests
    {
        // A payment the simulator holds after its display until an abort comes; the register has
        // answered the display when this returns.
        private static Task<Result> HeldPayment(Simulator sim, Terminal t, CancellationToken token = default)
        {
            Task<Result> pay = t.PaymentAsync(1250, token);
            Assert.True(sim.AwaitRequests("F005", 1), sim.Output());
            return pay;
        }

        [Fact]
        public async Task ATokenCancelledBeforeSendsNothing()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open();
            var cts = new CancellationTokenSource();
            cts.Cancel();
            Task<Result> pay = t.PaymentAsync(1250, cts.Token);
            Assert.True(pay.IsCanceled);
            await Assert.ThrowsAnyAsync<OperationCanceledException>(() => pay);
            Assert.Equal("0000", (await t.EchoTestAsync()).Code);
            Assert.Equal(0, sim.Requests("F003"));
        }

        [Fact]
        public async Task ATokenCancelledWhileItWaitsItsTurnSendsNothing()
        {
            using var sim = new Simulator("abortable.json");
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open();
            Task<Result> first = HeldPayment(sim, t);
            var cts = new CancellationTokenSource();
            Task<Result> second = t.PaymentAsync(99, cts.Token);
            cts.Cancel();
            await Assert.ThrowsAnyAsync<OperationCanceledException>(() => second);
            Assert.Equal(CancelOutcome.Sent, t.Cancel());
            Assert.Equal("1019", (await first).Code);
            Assert.Equal(1, sim.Requests("F003"));
            Assert.Equal(0, sim.Requests("F003  0004=\"99\""));
        }

        public static TheoryData<string> WaysDuring => new TheoryData<string> { "token", "Cancel" };

        [Theory]
        [MemberData(nameof(WaysDuring))]
        public async Task ACancelWhileItRunsSendsTheAbortAndTheTaskGetsTheTerminalsAnswer(string how)
        {
            using var sim = new Simulator("abortable.json");
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open(name: "Lane");
            string? abortThread = null;
            Operation? aborted = null;
            t.AbortSent += (_, e) =>
            {
                aborted = e.Operation;
                abortThread = Thread.CurrentThread.Name;
            };
            var cts = new CancellationTokenSource();
            Task<Result> pay = HeldPayment(sim, t, cts.Token);
            Thread.CurrentThread.Name ??= "test";
            if (how == "token")
                cts.Cancel();
            else
                Assert.Equal(CancelOutcome.Sent, t.Cancel());
            Result r = await pay;
            Assert.False(pay.IsCanceled);
            Assert.Equal("1019", r.Code);
            Assert.Equal(ResultSource.Terminal, r.Source);
            Assert.Equal(Operation.Payment, aborted);
            Assert.NotEqual("Veska Lane", abortThread);
            Assert.Equal(1, sim.Requests("F007"));
            Assert.Equal(1, sim.Requests("F003"));
        }

        [Fact]
        public async Task ATokenCancelledAfterSendsNothing()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open();
            int aborts = 0;
            t.AbortSent += (_, _) => Interlocked.Increment(ref aborts);
            var cts = new CancellationTokenSource();
            Result r = await t.PaymentAsync(1250, cts.Token);
            cts.Cancel();
            Assert.Equal("0000", r.Code);
            Assert.Equal(CancelOutcome.NotRunning, t.Cancel());
            Assert.Equal("0000", (await t.EchoTestAsync()).Code);
            Assert.Equal(0, sim.Requests("F007"));
            Assert.Equal(0, aborts);
        }
    }
}
