// Every operation against a terminal: its function reaches the line with the input, it returns
// 0, and the outcome arrives in DC2/DC3.
using System.Collections.Generic;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class OperationsTests : TraceOnFailure
    {
        public delegate int Operation(VESKAAPI api, string DC1, ref string DC2, ref string DC3);

        private static IEnumerable<TestCaseData> ThreeArgumentOperations()
        {
            var table = new Dictionary<string, KeyValuePair<string, Operation>>
            {
                { "SignOn", Entry("F001", (VESKAAPI a, string i, ref string o2, ref string o3) => a.SignOn(i, ref o2, ref o3)) },
                { "OpenSession", Entry("F002", (VESKAAPI a, string i, ref string o2, ref string o3) => a.OpenSession(i, ref o2, ref o3)) },
                { "Payment", Entry("F003", (VESKAAPI a, string i, ref string o2, ref string o3) => a.Payment(i, ref o2, ref o3)) },
                { "RefillCard", Entry("F031", (VESKAAPI a, string i, ref string o2, ref string o3) => a.RefillCard(i, ref o2, ref o3)) },
                { "CloseSession", Entry("F009", (VESKAAPI a, string i, ref string o2, ref string o3) => a.CloseSession(i, ref o2, ref o3)) },
                { "ManualEndOfDay", Entry("F00B", (VESKAAPI a, string i, ref string o2, ref string o3) => a.ManualEndOfDay(i, ref o2, ref o3)) },
                { "TotalReceipt", Entry("F00C", (VESKAAPI a, string i, ref string o2, ref string o3) => a.TotalReceipt(i, ref o2, ref o3)) },
                { "TransactReceiptDuplicate", Entry("F00D", (VESKAAPI a, string i, ref string o2, ref string o3) => a.TransactReceiptDuplicate(i, ref o2, ref o3)) },
                { "TransactStatus", Entry("F00E", (VESKAAPI a, string i, ref string o2, ref string o3) => a.TransactStatus(i, ref o2, ref o3)) },
                { "EchoTest", Entry("F00F", (VESKAAPI a, string i, ref string o2, ref string o3) => a.EchoTest(i, ref o2, ref o3)) },
                { "TransLog", Entry("F010", (VESKAAPI a, string i, ref string o2, ref string o3) => a.TransLog(i, ref o2, ref o3)) },
                { "Void", Entry("F008", (VESKAAPI a, string i, ref string o2, ref string o3) => a.Void(i, ref o2, ref o3)) },
                { "ETopUp", Entry("F017", (VESKAAPI a, string i, ref string o2, ref string o3) => a.ETopUp(i, ref o2, ref o3)) },
                { "ETopUpStatus", Entry("F018", (VESKAAPI a, string i, ref string o2, ref string o3) => a.ETopUpStatus(i, ref o2, ref o3)) },
                { "EligibilityCheck", Entry("F019", (VESKAAPI a, string i, ref string o2, ref string o3) => a.EligibilityCheck(i, ref o2, ref o3)) },
                { "RecordDiscount", Entry("F020", (VESKAAPI a, string i, ref string o2, ref string o3) => a.RecordDiscount(i, ref o2, ref o3)) },
            };
            int n = 0;
            foreach (var row in table)
            {
                // A code of its own per operation: each result must come from its own run.
                string code = "9" + (n++).ToString("D3");
                yield return new TestCaseData(row.Value.Key, row.Value.Value, code).SetName(row.Key);
            }
        }

        private static KeyValuePair<string, Operation> Entry(string fct, Operation op)
        {
            return new KeyValuePair<string, Operation>(fct, op);
        }

        [TestCaseSource("ThreeArgumentOperations")]
        public void SendsItsFunctionAndReturnsTheTerminalsAnswer(string fct, Operation operation, string code)
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive " + fct, "respond " + fct + " " + Terminal.Result(code) + "00140003123"))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc2 = "old", dc3 = "old";
                Assert.AreEqual(0, operation(api, "00040004 100", ref dc2, ref dc3));
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual("00080004" + code, dc2);
                Assert.AreEqual(Terminal.Result(code) + "00140003123", dc3);
                CollectionAssert.AreEqual(new[] { Terminal.Message(fct, "00040004 100") }, term.Frames);
            }
        }

        [Test]
        public void AFailedExchangeStillReturnsZeroWithItsCode()
        {
            using (var ws = new Workspace())
            {
                ws.Configure("/nonexistent/veska-line");
                var api = new VESKAAPI();
                string dc2 = "old", dc3 = "old";
                Assert.AreEqual(0, api.Payment("00040004 100", ref dc2, ref dc3));
                Assert.AreEqual("000800041068", dc2);
                Assert.AreEqual("", dc3, "an empty output is an empty string, never null");
            }
        }

        [Test]
        public void AbortWritesOnlyDC2AndAwaitsNoAnswer()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("expect IX F007"))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc2 = "old";
                Assert.AreEqual(0, api.Abort("00040001X", ref dc2));
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual("", dc2);
                CollectionAssert.AreEqual(new[] { Terminal.Message("F007", "00040001X") }, term.Frames);
            }
        }

        [Test]
        public void AbortOnADeadLineReportsItsCode()
        {
            using (var ws = new Workspace())
            {
                ws.Configure("/nonexistent/veska-line");
                var api = new VESKAAPI();
                string dc2 = "old";
                Assert.AreEqual(0, api.Abort("", ref dc2));
                Assert.AreEqual("000800041068", dc2);
            }
        }

        [Test]
        public void SignOffSendsNoInputAndWritesOnlyDC3()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00A", "respond F00A " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc3 = "old";
                Assert.AreEqual(0, api.SignOff(ref dc3));
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual(Terminal.Result("0000"), dc3);
                CollectionAssert.AreEqual(new[] { Terminal.Message("F00A", "") }, term.Frames);
            }
        }

        [Test]
        public void ANullInputFailsBeforeAnythingIsSent()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("silence 200"))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc2 = "old", dc3 = "old";
                Assert.Throws<System.NullReferenceException>(() => api.Payment(null, ref dc2, ref dc3));
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual("old", dc2);
                Assert.AreEqual("old", dc3);
            }
        }
    }
}
