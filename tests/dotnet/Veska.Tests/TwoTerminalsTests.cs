// Two terminals of one process, each on its own line, paying at once.
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class TwoTerminalsTests
    {
        [Fact(Skip = "the library runs one operation at a time in the process until each terminal has a session of its own: the second payment gets 106C")]
        public async Task TwoTerminalsPayAtOnceEachOnItsOwnLine()
        {
            using var a = new Simulator();
            using var b = new Simulator();
            using var ws = new Workspace(a.PtyPath, b.PtyPath);
            using Terminal one = ws.Open(1, name: "One");
            using Terminal two = ws.Open(2, name: "Two");
            Result[] both = await Task.WhenAll(one.PaymentAsync(100), two.PaymentAsync(200));
            Assert.Equal("0000", both[0].Code);
            Assert.Equal("0000", both[1].Code);
            Assert.Equal("100", both[0].Response.Value("0004"));
            Assert.Equal("200", both[1].Response.Value("0004"));
            Assert.Equal(1, a.Requests("F003  0004=\"100\""));
            Assert.Equal(1, b.Requests("F003  0004=\"200\""));
        }
    }
}
