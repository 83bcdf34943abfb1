// Text going out as ASCII bytes (cut at U+0000), and bytes coming back in code page 1252.
using System.Collections.Generic;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class EncodingsTests : TraceOnFailure
    {
        // Managed input -> what the terminal receives (\xHH as the scripted terminal shows it).
        [TestCase("00040003123", "00040003123")]
        [TestCase("00040003é2€", "00040003?2?")]
        [TestCase("00040003\u00A0\u007F\u0080", "00040003?\\x7F?")]
        [TestCase("00040003123\u0000\u00E9tail", "00040003123")]
        [TestCase("\u0000", "")]
        public void InputGoesOutAsAsciiUpToTheFirstNul(string input, string sent)
        {
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F00F", "respond F00F " + Terminal.Result("0000")))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                string dc2 = "", dc3 = "";
                api.EchoTest(input, ref dc2, ref dc3);
                Assert.AreEqual("", term.Finish(), "the echo test returned " + dc2);
                Assert.AreEqual(Terminal.Message("F00F", sent), term.Frames[0]);
            }
        }

        [Test]
        public void OutputsAndCallbacksAreReadInCodePage1252()
        {
            var shown = new List<string>();
            using (var ws = new Workspace())
            using (var term = new Terminal("receive F003",
                                           "request F005 00200006R\\xE9gl\\xE9",
                                           "request F006 00210003\\x80\\xA3\\xFF",
                                           "respond F003 " + Terminal.Result("0000") + "00140004caf\\xE9"))
            {
                ws.Configure(term.Path);
                var api = new VESKAAPI();
                VESKAAPI.dDisplay = dc => { shown.Add(dc); return 0; };
                VESKAAPI.dPrint = dc => { shown.Add(dc); return 0; };
                string dc2 = null, dc3 = null;
                api.Payment("00040004 100", ref dc2, ref dc3);
                Assert.AreEqual("", term.Finish());
                Assert.AreEqual(Terminal.Result("0000") + "00140004café", dc3);
                CollectionAssert.AreEqual(new[] { "00200006Réglé", "00210003€£ÿ" }, shown);
            }
        }
    }
}
