// Two terminals of one process, each on its own line: one pays while the other waits for its
// customer, each result and each trace entry its own.
using System.Linq;
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class TwoTerminalsTests
    {
        [Fact]
        public async Task ATerminalPaysWhileAnotherWaitsEachOnItsOwnLine()
        {
            using var held = new Simulator("abortable.json");
            using var sim = new Simulator();
            using var ws = new Workspace(held.PtyPath, sim.PtyPath);
            var oneLog = new ListLogger();
            var twoLog = new ListLogger();
            using Terminal one = ws.Open(1, oneLog, "One");
            using Terminal two = ws.Open(2, twoLog, "Two");
            Task<Result> waiting = one.PaymentAsync(100);
            Assert.True(held.AwaitRequests("F005", 1), held.Output());

            Result paid = await two.PaymentAsync(200);
            Assert.Equal("0000", paid.Code);
            Assert.Equal("200", paid.Response.Value("0004"));
            Assert.False(waiting.IsCompleted);

            Assert.Equal(CancelOutcome.Sent, one.Cancel());
            Result cancelled = await waiting;
            Assert.Equal("1019", cancelled.Code);
            // Each request reached its own terminal, once.
            Assert.Equal(1, held.Requests("F003  0004=\"100\""));
            Assert.Equal(0, held.Requests("F003  0004=\"200\""));
            Assert.Equal(1, sim.Requests("F003  0004=\"200\""));
            Assert.Equal(0, sim.Requests("F007"));
            Assert.All(oneLog.Snapshot(), e => Assert.Equal("One", e.Terminal));
            Assert.All(twoLog.Snapshot(), e => Assert.Equal("Two", e.Terminal));
            Assert.Contains(twoLog.Snapshot(), e => e.Text.Contains("Payment"));
            Assert.DoesNotContain(oneLog.Snapshot(), e => e.Text.Contains(sim.PtyPath));
        }
    }
}
