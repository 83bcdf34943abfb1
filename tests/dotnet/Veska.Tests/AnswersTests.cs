// The terminal's final answer goes to the operation it belongs to, whatever an earlier terminal
// of the process left unanswered.
using System.Threading.Tasks;
using Xunit;

namespace Veska.Tests
{
    public class AnswersTests
    {
        private const string Reason = "fails today: with an earlier payment of 14,00 left unanswered, this payment's final"
                                      + " (its amount raised to 14,00 by a tip) is traced as that payment's late answer"
                                      + " (\"Reponse tardive de l'operation precedente : F003\") and this one ends with 106B";

        [Fact(Skip = Reason)]
        public async Task AFinalWithATipIsNeverTakenForAnEarlierPaymentOfThatAmount()
        {
            using (var silent = new Simulator("unanswered.json"))
            using (var ws = new Workspace(silent.PtyPath) { PaymentTimeout = 1 })
            {
                ws.Configure(silent.PtyPath);
                using Terminal first = ws.Open();
                Assert.Equal("106B", (await first.PaymentAsync(1400)).Code);
            }
            using var sim = new Simulator("events.json");
            using var next = new Workspace(sim.PtyPath);
            using Terminal second = next.Open();
            second.InputRequested += (_, e) => e.Answer = new Container().Add("0022", "150");
            Result r = await second.PaymentAsync(1250);
            Assert.True(r.Code == "0000", r + "\n" + sim.Output());
            Assert.Equal("1400", r.Response.Value("0004"));
        }
    }
}
