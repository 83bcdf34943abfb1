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
            VeskaLogging.DefaultLogger = other;
            Result r;
            using (Terminal t = ws.Open(1, log, "Lane 2"))
                r = await t.PaymentAsync(new Container().Add("0004", "4321").Add("0030", "4111111111111111"));
            VeskaLogging.DefaultLogger = null;
            Assert.True(r.Code == "0000", r + "\n" + sim.Output());
            var entries = log.Snapshot();
            Assert.NotEmpty(entries);
            Assert.All(entries, e => Assert.Equal("Lane 2", e.Terminal));
            Assert.All(entries, e => Assert.Equal(VeskaLogging.LevelOf(e.TraceLevel), e.Level));
            Assert.Contains(entries, e => e.Level == LogLevel.Information && e.Text.Contains("Payment"));
            Assert.Contains(entries, e => e.Level == LogLevel.Trace);
            Assert.DoesNotContain(entries, e => e.Text.Contains("4111111111111111"));
            Assert.Contains(entries, e => e.Text.Contains("411111******1111"));
            // The terminal's open, operation and close: none of it went to the default logger.
            Assert.Contains(entries, e => e.Text.Contains("OpenPort"));
            Assert.Contains(entries, e => e.Text.Contains("ClosePort"));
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
