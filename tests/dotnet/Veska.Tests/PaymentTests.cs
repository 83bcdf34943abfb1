// A payment against the simulator: every event, on the terminal's own thread, and the result as
// the library returned it.
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class PaymentTests
    {
        [Fact]
        public async Task APaymentRaisesEachEventOnTheTerminalsThreadAndGetsTheTerminalsAnswer()
        {
            using var sim = new Simulator("events.json");
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open(name: "Till1");
            Assert.True(t.IsConfigured);
            Assert.Equal("Till1", t.Name);
            var seen = new List<string>();
            var threads = new HashSet<string?>();
            Result? nested = null;
            void Note(object? sender, string what)
            {
                Assert.Same(t, sender);
                seen.Add(what);
                threads.Add(Thread.CurrentThread.Name);
            }
            t.DisplayRequested += (s, e) =>
            {
                Note(s, "display " + e.Text + " " + e.Operation);
                // An operation from an event would wait for itself: it ends at once instead.
                nested = t.Run(Operation.EchoTest);
            };
            t.InputRequested += (s, e) =>
            {
                Note(s, "input " + e.Prompt);
                e.Answer = new Container().Add("0022", "150");
            };
            t.IntermediateMessageReceived += (s, e) => Note(s, "intermediate " + e.Text);
            t.PrintRequested += (s, e) => Note(s, "print " + e.Text);

            Result r = await t.PaymentAsync(1250);
            // The continuation is not on the terminal's thread, which has other operations to run.
            Assert.NotEqual("Veska Till1", Thread.CurrentThread.Name);

            Assert.Equal(new[] { "display Inserez carte Payment", "input Pourboire ?", "intermediate Connexion...", "print MONTANT 12,50 EUR" }, seen);
            Assert.Equal(new[] { "Veska Till1" }, threads);
            Assert.Equal("0000", r.Code);
            Assert.Equal(ResultSource.Terminal, r.Source);
            Assert.True(r.IsSuccess);
            Assert.Equal("Completed successfully.", r.EnglishMessage);
            Assert.Equal("000800040000", r.ResultItem);
            Assert.Equal("1400", r.Response.Value("0004"));
            Assert.True(r.ResponseWellFormed);
            Assert.Equal(Operation.Payment, r.Operation);
            Assert.True(r.RequestSent);
            Assert.False(r.Unknown);
            Assert.True(r.JournalEntry > 0);
            Assert.False(r.JournalDegraded);
            Assert.Equal("106C", nested!.Code);
            Assert.False(nested.RequestSent);
            Assert.Equal(ResultSource.Busy, nested.Source);
            // The request and the answer went out once each, as given; the nested echo test never did.
            Assert.Equal(1, sim.Requests("F003  0004=\"1250\""));
            Assert.Equal(1, sim.Requests("F004  0022=\"150\""));
            Assert.Equal(0, sim.Requests("F00F"));
        }

        // The assembly under test is the one run.sh means: the .NET 8 one or the .NET Standard 2.0 one.
        [Fact]
        public void TheAssemblyIsTheOneAskedFor()
        {
            string? expected = System.Environment.GetEnvironmentVariable("VESKA_ASSET");
            var framework = (System.Runtime.Versioning.TargetFrameworkAttribute?)System.Attribute.GetCustomAttribute(
                typeof(Terminal).Assembly, typeof(System.Runtime.Versioning.TargetFrameworkAttribute));
            Assert.NotNull(framework);
            if (expected == "netstandard2.0")
                Assert.StartsWith(".NETStandard,Version=v2.0", framework!.FrameworkName);
            else
                Assert.StartsWith(".NETCoreApp,Version=v8.0", framework!.FrameworkName);
        }

        [Fact]
        public async Task OperationsRunInTheOrderTheyWereAskedFor()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            using Terminal t = ws.Open();
            Task<Result> signOn = t.SignOnAsync();
            Task<Result> pay = t.PaymentAsync(new Container().Add("0004", "700"));
            Task<Result> close = t.CloseSessionAsync();
            Result[] all = await Task.WhenAll(signOn, pay, close);
            Assert.All(all, r => Assert.Equal("0000", r.Code));
            Assert.Equal(new[] { Operation.SignOn, Operation.Payment, Operation.CloseSession }, new[] { all[0].Operation, all[1].Operation, all[2].Operation });
            string frames = sim.Output();
            Assert.True(frames.IndexOf("FFF F001", System.StringComparison.Ordinal) < frames.IndexOf("FFF F003", System.StringComparison.Ordinal), frames);
            Assert.True(frames.IndexOf("FFF F003", System.StringComparison.Ordinal) < frames.IndexOf("FFF F009", System.StringComparison.Ordinal), frames);
            Assert.Equal("700", all[1].Response.Value("0004"));
        }

        [Fact]
        public async Task ALineThatIsNotConfiguredEndsOperationsWith1068()
        {
            using var ws = new Workspace();
            using Terminal t = ws.Open();
            Assert.False(t.IsConfigured);
            Result r = await t.EchoTestAsync();
            Assert.Equal("1068", r.Code);
            Assert.False(r.IsSuccess);
        }
    }
}
