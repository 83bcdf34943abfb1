// Which native object, and so which port, the managed objects drive.
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class ObjectsTests : TraceOnFailure
    {
        private static readonly string Echo = Terminal.Result("0000");
        // A terminal that answers nothing: an operation sent to it would not end with "0000".
        private static readonly string[] Idle = { "pause 100" };

        // Port 1 and port 2 each have a terminal; the one a construction opens answers.
        [TestCase(0, 1, TestName = "TheDefaultConstructorTakesPort1")]
        [TestCase(1, 1, TestName = "Port1")]
        [TestCase(2, 2, TestName = "Port2")]
        [TestCase(65538, 2, TestName = "Port65538IsPort2")]
        public void AConstructionOpensThePortOfItsNumber(int port, int expected)
        {
            using (var ws = new Workspace())
            using (var one = new Terminal(expected == 1 ? new[] { "receive F00F", "respond F00F " + Echo } : Idle))
            using (var two = new Terminal(expected == 2 ? new[] { "receive F00F", "respond F00F " + Echo } : Idle))
            {
                ws.Configure(one.Path, two.Path);
                VESKAAPI api = port == 0 ? new VESKAAPI() : new VESKAAPI(port);
                string dc2 = "", dc3 = "";
                api.EchoTest("", ref dc2, ref dc3);
                Assert.AreEqual("000800040000", dc2);
                Assert.AreEqual("", one.Finish());
                Assert.AreEqual("", two.Finish());
            }
        }

        [Test]
        public void TwoObjectsBothDriveTheNewestNativeObject()
        {
            using (var ws = new Workspace())
            using (var one = new Terminal(Idle))
            using (var two = new Terminal("receive F00F", "respond F00F " + Echo + "00140001a",
                                          "receive F00F", "respond F00F " + Echo + "00140001b"))
            {
                ws.Configure(one.Path, two.Path);
                var first = new VESKAAPI(1);
                var second = new VESKAAPI(2);
                string dc2 = "", dc3 = "";
                first.EchoTest("", ref dc2, ref dc3);
                Assert.AreEqual(Echo + "00140001a", dc3);
                second.EchoTest("", ref dc2, ref dc3);
                Assert.AreEqual(Echo + "00140001b", dc3);
                Assert.AreEqual("", one.Finish());
                Assert.AreEqual("", two.Finish());
            }
        }
    }
}
