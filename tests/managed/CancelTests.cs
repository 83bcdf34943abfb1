// Cancelling an operation under way, and starting one while another runs ("106C"), through
// Veska.Terminal and through the legacy VESKAAPI, against a terminal on a pty; a terminal in a
// working directory of its own.
using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Veska;
using VTerminal = Veska.Terminal;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class CancelTests : TraceOnFailure
    {
        private static readonly string Cancelled = Terminal.Result("1019");

        // A payment during which the terminal shows a line, then waits for the abort before it
        // takes the display's answer and refuses the payment.
        private static Terminal AbortedSale()
        {
            return new Terminal("receive F003", "send F005 00200005Carte", "expect IX F007",
                                "expect IX F005", "respond F003 " + Cancelled);
        }

        private static readonly string[] AbortedSaleFrames =
        {
            Terminal.Message("F003", "00040001" + "1"), Terminal.Message("F007", ""), Terminal.Message("F005", ""),
        };

        // The token is cancelled from another thread while the display handler waits for it: the
        // abort goes out at once, and the task completes with the terminal's answer.
        [Test]
        public void ACancelledTokenSendsTheAbortAndTheTaskCompletesWithTheTerminalsAnswer()
        {
            using (var ws = new Workspace())
            using (var term = AbortedSale())
            using (var cts = new CancellationTokenSource())
            using (var shown = new ManualResetEventSlim())
            using (var cancelled = new ManualResetEventSlim())
            {
                ws.Configure(term.Path);
                var aborts = new List<Operation>();
                using (var terminal = new VTerminal(1))
                {
                    terminal.AbortSent += (s, e) => aborts.Add(e.Operation);
                    terminal.DisplayRequested += (s, e) =>
                    {
                        shown.Set();
                        cancelled.Wait(5000);
                    };
                    Task<Result> sale = terminal.PaymentAsync(new Container().Add("0004", "1"), cts.Token);
                    Assert.IsTrue(shown.Wait(30000));
                    cts.Cancel();
                    cancelled.Set();
                    Assert.IsTrue(sale.Wait(30000));
                    Assert.IsFalse(sale.IsCanceled);
                    Assert.AreEqual("1019", sale.Result.Code);
                    Assert.AreEqual(ResultSource.Terminal, sale.Result.Source);
                    Assert.AreEqual(Cancelled, sale.Result.ResponseText);
                }
                Assert.AreEqual("", term.Finish());
                CollectionAssert.AreEqual(AbortedSaleFrames, term.Frames);
                CollectionAssert.AreEqual(new[] { Operation.Payment }, aborts);
            }
        }

        [Test]
        public void CancelFromAnEventHandlerAndWithNothingUnderWay()
        {
            using (var ws = new Workspace())
            using (var term = AbortedSale())
            {
                ws.Configure(term.Path);
                using (var terminal = new VTerminal(1))
                {
                    Assert.AreEqual(CancelOutcome.NotRunning, terminal.Cancel());
                    CancelOutcome fromHandler = CancelOutcome.NotRunning;
                    terminal.DisplayRequested += (s, e) => fromHandler = terminal.Cancel();
                    Result r = terminal.Payment(new Container().Add("0004", "1"));
                    Assert.AreEqual(CancelOutcome.Sent, fromHandler);
                    Assert.AreEqual("1019", r.Code);
                    Assert.AreEqual(CancelOutcome.NotRunning, terminal.Cancel());
                }
                Assert.AreEqual("", term.Finish());
                CollectionAssert.AreEqual(AbortedSaleFrames, term.Frames);
            }
        }

        // A token cancelled once the operation has ended changes nothing and sends nothing.
        [Test]
        public void ATokenCancelledAfterTheAnswerSendsNothing()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00F", "respond F00F " + Terminal.Result("0000"), "silence 300"))
            using (var cts = new CancellationTokenSource())
            {
                ws.Configure(term.Path);
                using (var terminal = new VTerminal(1))
                {
                    Task<Result> echo = terminal.EchoTestAsync(null, cts.Token);
                    Assert.IsTrue(echo.Wait(30000));
                    cts.Cancel();
                    Assert.IsTrue(echo.Result.Ok);
                    Assert.AreEqual("", term.Finish());
                }
                CollectionAssert.AreEqual(new[] { Terminal.Message("F00F", "") }, term.Frames);
            }
        }

        // An operation started while another runs on the same terminal, from another thread:
        // "106C" at once, nothing sent, the payment undisturbed. A second terminal has its own
        // line (here one that cannot open): it is neither refused as busy nor sent on the first.
        [Test]
        public void AnOperationDuringAnotherGets106C()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003", "request F005 00200001X",
                                           "respond F003 " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                var busy = new List<Result>();
                Result fromOther = null;
                using (var other = new VTerminal(2))
                using (var terminal = new VTerminal(1))
                {
                    terminal.DisplayRequested += (s, e) =>
                    {
                        busy.Add(Task.Run(() => terminal.EchoTest(null)).Result);
                        fromOther = Task.Run(() => other.EchoTest(null)).Result;
                    };
                    Assert.IsTrue(terminal.Payment(new Container().Add("0004", "1")).Ok);
                }
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual(1, busy.Count);
                Assert.AreEqual("106C", busy[0].Code);
                Assert.AreEqual(ResultSource.Busy, busy[0].Source);
                Assert.AreEqual("1068", fromOther.Code);
                Assert.AreEqual(ResultSource.LineFailure, fromOther.Source);
                CollectionAssert.AreEqual(new[] { Terminal.Message("F003", "000400011"), Terminal.Message("F005", "") },
                                          term.Frames);
            }
        }

        // The legacy class: Abort from another thread while Payment runs goes to the terminal at
        // once, any other operation gets "106C", and the payment gets the terminal's answer.
        [Test]
        public void TheLegacyClassAbortsARunningPaymentAndRefusesAnOverlap()
        {
            using (var ws = new Workspace())
            using (var term = AbortedSale())
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string abortOut = "stale", echo2 = "", echo3 = "old";
                VESKAAPI.dDisplay = dc =>
                {
                    Task.Run(() =>
                    {
                        api.EchoTest("", ref echo2, ref echo3);
                        api.Abort("", ref abortOut);
                    }).Wait();
                    return 0;
                };
                try
                {
                    string dc2 = "", dc3 = "";
                    Assert.AreEqual(0, api.Payment("000400011", ref dc2, ref dc3));
                    Assert.AreEqual("", term.Finish());
                    Assert.AreEqual("000800041019", dc2);
                    Assert.AreEqual(Cancelled, dc3);
                }
                finally
                {
                    VESKAAPI.dDisplay = null;
                }
                Assert.AreEqual("", abortOut, "the abort went out");
                Assert.AreEqual("00080004106C", echo2);
                Assert.AreEqual("", echo3);
                CollectionAssert.AreEqual(AbortedSaleFrames, term.Frames);
            }
        }

        // Config/, Log/ and Journal/ under a directory of the terminal's own; the current
        // directory stays as it was.
        [Test]
        public void ATerminalInAWorkingDirectory()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00F", "respond F00F " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                string shop = Path.Combine(ws.Dir, "shop");
                Directory.CreateDirectory(Path.Combine(shop, "Config"));
                Directory.CreateDirectory(Path.Combine(shop, "Log"));
                File.Move(Path.Combine(ws.Dir, "Config", "ECREFTApi.ini"), Path.Combine(shop, "Config", "ECREFTApi.ini"));
                foreach (string f in Directory.GetFiles(Path.Combine(ws.Dir, "Log")))
                    File.Delete(f);
                try
                {
                    using (var terminal = new VTerminal(1, shop))
                    {
                        Assert.IsTrue(terminal.Configured);
                        Assert.IsTrue(terminal.EchoTest(null).Ok);
                    }
                    Assert.AreEqual("", term.Finish());
                    Assert.AreEqual(ws.Dir, Environment.CurrentDirectory);
                    Assert.AreEqual(1, Directory.GetFiles(Path.Combine(shop, "Log")).Length);
                    Assert.AreEqual(0, Directory.GetFiles(Path.Combine(ws.Dir, "Log")).Length);
                    Assert.IsTrue(File.Exists(Path.Combine(shop, "Journal", "veska.db")));
                }
                finally
                {
                    // The directory is the process's: the next tests use the current one. The
                    // terminal has ended by now and its pty may already be another test's: the
                    // terminal made only to choose the directory names no line.
                    ws.Configure("/nonexistent/veska-line");
                    new VTerminal(1).Dispose();
                }
            }
        }
    }
}
