// The terminal's display, print and input requests reaching the application's handlers, and
// handlers that misbehave without breaking the sale.
using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class CallbacksTests : TraceOnFailure
    {
        private const string Input = "00040004 100";
        private static readonly string Final = Terminal.Result("0000") + "00140003123";

        // A payment during which the terminal sends the given requests ("FCT DC" each).
        private static string[] Sale(params string[] requests)
        {
            var script = new List<string> { "receive F003" };
            foreach (string r in requests)
                script.Add("request " + r);
            script.Add("respond F003 " + Final);
            return script.ToArray();
        }

        private static void Pay(VESKAAPI api, Terminal term)
        {
            string dc2 = "", dc3 = "";
            Assert.AreEqual(0, api.Payment(Input, ref dc2, ref dc3));
            Assert.AreEqual("", term.Finish());
            Assert.AreEqual("000800040000", dc2, "the sale ended normally");
            Assert.AreEqual(Final, dc3);
        }

        [Test]
        public void DisplayAndPrintRequestsReachTheHandlersInOrder()
        {
            var calls = new List<string>();
            using (var ws = new Workspace())
            using (var term = new Terminal(Sale("F005 00200005Carte", "F006 00210006Ticket", "F005 00200004Code")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                // A non-zero result changes nothing: the native side always gets 0.
                VESKAAPI.dDisplay = dc => { calls.Add("display:" + dc); return 42; };
                VESKAAPI.dPrint = dc => { calls.Add("print:" + dc); return -1; };
                Pay(api, term);
                CollectionAssert.AreEqual(new[] { "display:00200005Carte", "print:00210006Ticket", "display:00200004Code" }, calls);
                // Every request is answered with its own function and an empty container.
                CollectionAssert.AreEqual(new[]
                {
                    Terminal.Message("F003", Input), Terminal.Message("F005", ""),
                    Terminal.Message("F006", ""), Terminal.Message("F005", ""),
                }, term.Frames);
            }
        }

        [Test]
        public void TheInputHandlerGetsTheRequestAndTheTerminalAnEmptyAnswer()
        {
            var calls = new List<string>();
            using (var ws = new Workspace())
            using (var term = new Terminal(Sale("F004 00220009Montant ?")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                VESKAAPI.dECRInput = (dc1, dc2, dc3) =>
                {
                    calls.Add(dc1 + "|" + (dc2 == null) + "|" + (dc3 == null));
                    return 0;
                };
                Pay(api, term);
                CollectionAssert.AreEqual(new[] { "00220009Montant ?|True|True" }, calls);
                Assert.AreEqual(Terminal.Message("F004", ""), term.Frames[1]);
            }
        }

        [Test]
        public void ThrowingOrMissingHandlersDoNotBreakTheSale()
        {
            var calls = new List<string>();
            using (var ws = new Workspace())
            using (var term = new Terminal(Sale("F005 00200005Carte", "F004 00220004Code", "F006 00210006Ticket", "F005 00200002OK")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                VESKAAPI.dDisplay = dc =>
                {
                    calls.Add("display:" + dc);
                    throw new InvalidOperationException("the application's display is broken");
                };
                VESKAAPI.dECRInput = (dc1, dc2, dc3) => { throw new NullReferenceException(); };
                VESKAAPI.dPrint = null;
                Pay(api, term);
                CollectionAssert.AreEqual(new[] { "display:00200005Carte", "display:00200002OK" }, calls);
                Assert.AreEqual(Terminal.Message("F004", ""), term.Frames[2]);
            }
        }

        [Test]
        public void ANewConstructionResetsTheHandlers()
        {
            var calls = new List<string>();
            using (var ws = new Workspace())
            using (var term = new Terminal(Sale("F005 00200005Carte", "F006 00210006Ticket", "F004 00220004Code")))
            {
                ws.Configure(term.Path);
                new VESKAAPI();
                VESKAAPI.dDisplay = dc => { calls.Add("display"); return 0; };
                VESKAAPI.dPrint = dc => { calls.Add("print"); return 0; };
                VESKAAPI.dECRInput = (dc1, dc2, dc3) => { calls.Add("input"); return 0; };
                // The same port again: the line passes to the new native object.
                var api = new VESKAAPI();
                foreach (Delegate handler in new Delegate[] { VESKAAPI.dDisplay, VESKAAPI.dPrint, VESKAAPI.dECRInput })
                {
                    Assert.IsNotNull(handler);
                    StringAssert.StartsWith("m", handler.Method.Name, "a default handler");
                }
                Pay(api, term);
                CollectionAssert.IsEmpty(calls);
            }
        }
    }
}
