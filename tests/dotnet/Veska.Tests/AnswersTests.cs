// The terminal's final answer goes to the operation it belongs to, whatever an earlier terminal
// of the process left unanswered.
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class AnswersTests
    {
        // Once the terminal has asked for the tip, its final is this payment's, though its amount
        // is the earlier one's.
        [Fact]
        public async Task AFinalWithATipIsNeverTakenForAnEarlierPaymentOfThatAmount()
        {
            using (var silent = new Simulator("unanswered.json"))
            using (var ws = new Workspace(silent.PtyPath) { PaymentTimeout = 1 })
            {
                ws.Configure(silent.PtyPath);
                using Terminal first = ws.Open();
                Assert.Equal("106B", (await first.PaymentAsync(1400)).Code);
            }
            using var sim = new Simulator("events.json");
            using var next = new Workspace(sim.PtyPath);
            using Terminal second = next.Open();
            second.InputRequested += (_, e) => e.Answer = new Container().Add("0022", "150");
            Result r = await second.PaymentAsync(1250);
            Assert.True(r.Code == "0000", r + "\n" + sim.Output());
            Assert.Equal("1400", r.Response.Value("0004"));
        }

        [Fact]
        public async Task ALateFinalIsToldForTheOperationItAnswersAndNeverGivenToTheNext()
        {
            using var sim = new Simulator("late.json");
            using var ws = new Workspace { PaymentTimeout = 1 };
            ws.Configure(sim.PtyPath);
            using Terminal t = ws.Open(name: "Lane");
            var late = new TaskCompletionSource<(LateAnswerReceivedEventArgs, string?)>();
            t.LateAnswerReceived += (_, e) => late.TrySetResult((e, System.Threading.Thread.CurrentThread.Name));
            Assert.Equal("106B", (await t.PaymentAsync(1250)).Code);
            // The next operation reads the payment's final on its way to its own.
            Result echo = await t.EchoTestAsync();
            Assert.Equal("0000", echo.Code);
            Assert.False(echo.Response.Contains("0004"));
            (LateAnswerReceivedEventArgs e, string? thread) = await late.Task.WaitAsync(Simulator.Patience);
            Assert.Equal(Operation.Payment, e.Operation);
            Assert.Equal("0000", e.Code);
            Assert.Equal("1250", e.Response.Value("0004"));
            Assert.Equal("Veska Lane", thread);
        }
    }
}
