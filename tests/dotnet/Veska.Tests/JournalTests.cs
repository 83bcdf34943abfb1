// The journal's entries in doubt, listed with their fields and settled once.
using System.Diagnostics;
using System.IO;
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class JournalTests
    {
        // A start row whose process ran in another boot: in doubt, as after a power cut.
        private static void AddEntryInDoubt(string db, string request)
        {
            string sql = "INSERT INTO operation (started_utc, started_local, pid, process_start, boot_id, port, operation,"
                         + " function, durable, request) VALUES ('2026-12-18T09:00:00.000Z', '2026-12-18 10:00:00.000 +0100',"
                         + " 4242, 1, 'another boot', 'COM1', 'Payment', 'F003', 1, '" + request + "')";
            var info = new ProcessStartInfo("sqlite3") { UseShellExecute = false };
            info.ArgumentList.Add(db);
            info.ArgumentList.Add(sql);
            using Process run = Process.Start(info)!;
            run.WaitForExit();
            Assert.Equal(0, run.ExitCode);
        }

        [Fact]
        public async Task AnEntryInDoubtIsListedWithItsFieldsAndSettledOnce()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            using (Terminal t = ws.Open())
                Assert.Equal("0000", (await t.EchoTestAsync()).Code);
            string db = Path.Combine(ws.Dir, "Journal", "veska.db");
            Assert.True(File.Exists(db));
            AddEntryInDoubt(db, "00040004 100");

            // The library's working directory is the last terminal's: its journal by default.
            using Journal journal = Journal.Open();
            var doubt = journal.InDoubt();
            Assert.Single(doubt);
            JournalEntry e = doubt[0];
            Assert.Equal(2, e.Id);
            Assert.Equal("Payment", e.Operation);
            Assert.Equal("F003", e.Function);
            Assert.Equal("2026-12-18T09:00:00.000Z", e.Started);
            Assert.Equal(new System.DateTimeOffset(2026, 12, 18, 9, 0, 0, System.TimeSpan.Zero), e.StartedUtc);
            Assert.Equal("2026-12-18 10:00:00.000 +0100", e.StartedLocal);
            Assert.Equal("COM1", e.Port);
            Assert.Equal(4242, e.ProcessId);
            Assert.Equal(" 100", e.Request.Value("0004"));

            Assert.False(journal.Resolve(1, "the echo test is done, not in doubt"));
            Assert.True(journal.Resolve(2, "refunded at the desk"));
            Assert.False(journal.Resolve(2, "twice"));
            Assert.Empty(journal.InDoubt());
            using Journal byPath = Journal.Open(db);
            Assert.Empty(byPath.InDoubt());
            Assert.Throws<System.InvalidOperationException>(() => Journal.Open(Path.Combine(ws.Dir, "no", "such", "j.db")));
        }
    }
}
