// Veska.Terminal against a terminal on a pty: instance events, the input answer, async tasks,
// the text encodings and Dispose.
using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Veska;
using VTerminal = Veska.Terminal;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class ModernTerminalTests : TraceOnFailure
    {
        [Test]
        public void EventsReachTheirTerminalAndTheInputIsAnswered()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003",
                                           "request F016 00230012Connexion...",
                                           "request F005 00200005Carte",
                                           "request F004 00220005Code?",
                                           "request F006 00210006TICKET",
                                           "respond F003 " + Terminal.Result("0000") + "00140003123"))
            {
                ws.Configure(term.Path);
                var seen = new List<string>();
                using (var terminal = new VTerminal(1))
                {
                    Assert.IsTrue(terminal.Configured);
                    terminal.IntermediateMessage += (s, e) => seen.Add("intermediate " + e.Request.Value("0023"));
                    terminal.DisplayRequested += (s, e) => seen.Add("display " + e.Request.Value("0020"));
                    terminal.PrintRequested += (s, e) => seen.Add("print " + e.Request.Value("0021"));
                    terminal.InputRequested += (s, e) =>
                    {
                        seen.Add("input " + e.Request.Value("0022"));
                        e.Answer = new Container().Add("0030", "42");
                    };
                    Result r = terminal.Payment(new Container().Add("0004", "1250"));
                    Assert.AreEqual("", term.Finish());
                    Assert.IsTrue(r.Ok);
                    Assert.AreEqual(ResultSource.Terminal, r.Source);
                    Assert.AreEqual("123", r.Response.Value("0014"));
                }
                CollectionAssert.AreEqual(new[] { "intermediate Connexion...", "display Carte", "input Code?", "print TICKET" }, seen);
                CollectionAssert.AreEqual(new[]
                {
                    Terminal.Message("F003", "000400041250"), Terminal.Message("F016", ""),
                    Terminal.Message("F005", ""), Terminal.Message("F004", "003000" + "0242"),
                    Terminal.Message("F006", ""),
                }, term.Frames);
            }
        }

        // Unlike the legacy class's static delegates, each terminal has its own handlers: the
        // requests of an operation reach the terminal that runs it, and no other.
        [Test]
        public void EachTerminalHasItsOwnHandlers()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003", "request F005 00200001X",
                                           "respond F003 " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                int mine = 0, others = 0;
                // The newest object holds the process's one line: the other is made first.
                using (var other = new VTerminal(2))
                using (var terminal = new VTerminal(1))
                {
                    other.DisplayRequested += (s, e) => ++others;
                    terminal.DisplayRequested += (s, e) => ++mine;
                    Assert.IsTrue(terminal.Payment(new Container().Add("0004", "1")).Ok);
                }
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual(1, mine);
                Assert.AreEqual(0, others);
            }
        }

        [Test]
        public void AnAsyncPaymentCompletesWithTheTerminalsAnswerAndRaisesItsEventsOffTheCaller()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003", "request F005 00200001X",
                                           "respond F003 " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                using (var terminal = new VTerminal(1))
                {
                    int eventThread = -1;
                    terminal.DisplayRequested += (s, e) => eventThread = Thread.CurrentThread.ManagedThreadId;
                    Task<Result> sale = terminal.PaymentAsync(125, CancellationToken.None);
                    Assert.IsTrue(sale.Wait(30000));
                    string why = sale.Result.Ok ? "" : sale.Result.Code + " " + sale.Result.Source + " " + sale.Result.ResponseText + "\n" + term.Finish();
                    Assert.IsTrue(sale.Result.Ok, why);
                    Assert.AreNotEqual(Thread.CurrentThread.ManagedThreadId, eventThread);
                    Assert.AreNotEqual(-1, eventThread);
                }
                Assert.AreEqual("", term.Finish());
                CollectionAssert.AreEqual(new[] { Terminal.Message("F003", "00040003125"), Terminal.Message("F005", "") }, term.Frames);
            }
        }

        [Test]
        public void ACancelledTokenSendsNothing()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("silence 300"))
            {
                ws.Configure(term.Path);
                using (var terminal = new VTerminal(1))
                using (var cancelled = new CancellationTokenSource())
                {
                    cancelled.Cancel();
                    Task<Result> sale = terminal.PaymentAsync(new Container().Add("0004", "1"), cancelled.Token);
                    var e = Assert.Throws<AggregateException>(() => sale.Wait(5000));
                    Assert.IsInstanceOf<TaskCanceledException>(e.InnerException);
                    Assert.IsTrue(sale.IsCanceled);
                }
                Assert.AreEqual("", term.Finish());
            }
        }

        [TestCase(TextEncoding.CodePage1252, "00200005\\xC9t\\xE9 \\x80", "\u00c9t\u00e9 \u20ac")]
        [TestCase(TextEncoding.Utf8, "00200009\\xC3\\x89t\\xC3\\xA9 \\xE2\\x82\\xAC", "\u00c9t\u00e9 \u20ac")]
        public void TheTerminalsTextIsReadInTheChosenEncoding(TextEncoding encoding, string sent, string shown)
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003", "request F005 " + sent,
                                           "respond F003 " + Terminal.Result("0000") + sent.Replace("0020", "0021")))
            {
                ws.Configure(term.Path);
                string display = null;
                using (var terminal = new VTerminal(1, encoding))
                {
                    terminal.DisplayRequested += (s, e) => display = e.Request.Value("0020");
                    Result r = terminal.Payment(new Container(encoding).Add("0004", "1"));
                    Assert.AreEqual("", term.Finish());
                    Assert.AreEqual(shown, display);
                    Assert.AreEqual(shown, r.Response.Value("0021"));
                }
            }
        }

        [Test]
        public void AnInputAnswerIsWrittenInTheChosenEncoding()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003", "request F004 00220001?",
                                           "respond F003 " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                using (var terminal = new VTerminal(1, TextEncoding.Utf8))
                {
                    terminal.InputRequested += (s, e) => e.Answer = new Container().Add("0030", "\u00e9");
                    Assert.IsTrue(terminal.Payment(new Container().Add("0004", "1")).Ok);
                }
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual(Terminal.Message("F004", "00300002\\xC3\\xA9"), term.Frames[1]);
            }
        }

        [Test]
        public void DisposeClosesTheLineAndLaterCallsFail()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00F", "respond F00F " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                var terminal = new VTerminal(1);
                Assert.IsTrue(terminal.EchoTest(null).Ok);
                terminal.Dispose();
                terminal.Dispose();
                Assert.Throws<ObjectDisposedException>(() => terminal.EchoTest(null));
                Assert.AreEqual("", term.Finish());
            }
        }

        [Test]
        public void WithoutAConfigurationEveryOperationEndsWith1068()
        {
            using (var ws = new Workspace())
            using (var terminal = new VTerminal(1))
            {
                Assert.IsFalse(terminal.Configured);
                Result r = terminal.Payment(new Container().Add("0004", "1"));
                Assert.AreEqual("1068", r.Code);
                Assert.AreEqual(ResultSource.LineFailure, r.Source);
                Assert.AreEqual("The operation failed.", r.EnglishMessage);
            }
        }
    }
}
