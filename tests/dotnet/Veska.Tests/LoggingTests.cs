// The library's trace entries reach the terminal's logger, at their level, with its name, and
// card numbers masked.
using System.Linq;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging;
using Xunit;

namespace Veska.Tests
{
    public class LoggingTests
    {
        [Fact]
        public async Task TraceEntriesReachTheTerminalsLoggerWithItsNameAndLevel()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            var log = new ListLogger();
            var other = new ListLogger();
            using Terminal quiet = ws.Open(logger: other, name: "Idle");
            using Terminal t = ws.Open(logger: log, name: "Lane 2");
            other.Entries.Clear();
            Result r = await t.PaymentAsync(new Container().Add("0004", "1250").Add("0015", "4111111111111111"));
            Assert.Equal("0000", r.Code);
            var entries = log.Snapshot();
            Assert.NotEmpty(entries);
            Assert.All(entries, e => Assert.Equal("Lane 2", e.Terminal));
            Assert.All(entries, e => Assert.Equal(VeskaLogging.LevelOf(e.TraceLevel), e.Level));
            Assert.Contains(entries, e => e.Level == LogLevel.Information && e.Text.Contains("Payment"));
            Assert.Contains(entries, e => e.Level == LogLevel.Trace);
            Assert.DoesNotContain(entries, e => e.Text.Contains("4111111111111111"));
            Assert.Contains(entries, e => e.Text.Contains("411111******1111"));
            // Another terminal's logger hears nothing of this one's operation.
            Assert.Empty(other.Snapshot());
        }

        [Theory]
        [InlineData(1, LogLevel.Warning)]
        [InlineData(255, LogLevel.Information)]
        [InlineData(128, LogLevel.Debug)]
        [InlineData(32, LogLevel.Debug)]
        [InlineData(16, LogLevel.Trace)]
        [InlineData(8, LogLevel.Trace)]
        public void EachTraceLevelHasItsLogLevel(int traceLevel, LogLevel expected)
        {
            Assert.Equal(expected, VeskaLogging.LevelOf(traceLevel));
        }
    }
}
