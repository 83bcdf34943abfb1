// The journal through the managed class beside VESKAAPI: an entry in doubt is listed with its
// fields, settled once, and a done entry is never in doubt.
using System.Diagnostics;
using System.IO;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class JournalTests : TraceOnFailure
    {
        // A start row whose process ran in another boot: in doubt, as after a power cut.
        private static void AddEntryInDoubt(string request)
        {
            string sql = "INSERT INTO operation (started_utc, started_local, pid, process_start, boot_id,"
                         + " port, operation, function, durable, request) VALUES"
                         + " ('2026-12-18T09:00:00.000Z', '2026-12-18 10:00:00.000 +0100', 4242, 1,"
                         + " 'another boot', 'COM1', 'Payment', 'F003', 1, '" + request + "')";
            var run = Process.Start(new ProcessStartInfo("sqlite3", "Journal/veska.db \"" + sql + "\"")
            {
                UseShellExecute = false,
            });
            run.WaitForExit();
            Assert.AreEqual(0, run.ExitCode);
        }

        [Test]
        public void AnEntryInDoubtIsListedAndSettledOnce()
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00F", "respond F00F " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc2 = "", dc3 = "";
                api.EchoTest("", ref dc2, ref dc3);
                Assert.AreEqual("", term.Finish());
                Assert.IsTrue(File.Exists("Journal/veska.db"));

                var journal = new Journal();
                Assert.AreEqual(0, journal.InDoubt().Length);
                Assert.IsFalse(journal.Resolve(1, "the echo test is done, not in doubt"));

                AddEntryInDoubt("00040004 100\t");
                JournalEntry[] doubt = journal.InDoubt();
                Assert.AreEqual(1, doubt.Length);
                Assert.AreEqual(2, doubt[0].Id);
                Assert.AreEqual("Payment", doubt[0].Operation);
                Assert.AreEqual("F003", doubt[0].Function);
                Assert.AreEqual("2026-12-18T09:00:00.000Z", doubt[0].Started);
                Assert.AreEqual("COM1", doubt[0].Port);
                Assert.AreEqual(4242, doubt[0].Pid);
                Assert.AreEqual("00040004 100\t", doubt[0].Request);

                Assert.IsTrue(journal.Resolve(2, "declined: TransactStatus 1056"));
                Assert.IsFalse(journal.Resolve(2, "again"));
                Assert.AreEqual(0, journal.InDoubt().Length);
            }
        }
    }
}
