// Veska.Container, Veska.Result and the text encodings, on the native readers.
using System;
using System.Linq;
using System.Text;
using NUnit.Framework;
using Veska;

namespace VESKA_CLIB_45.Tests
{
    [TestFixture]
    public class ModernValuesTests : TraceOnFailure
    {
        private static byte[] Bytes(string ascii)
        {
            return Encoding.ASCII.GetBytes(ascii);
        }

        private static string Shape(Container c)
        {
            return string.Join(" ", c.Select(i => i.Depth + (i.IsGroup ? i.Tag + "/" : i.Tag + "=" + i.Value)).ToArray());
        }

        [Test]
        public void BuildsGroupsWithTheirByteLengths()
        {
            var c = new Container().Add("0004", "1250").Group("A001", new Container().Add("000B", "0000").Add("0002", ""));
            Assert.AreEqual("000400041250A0010020000B0004000000020000", c.ToString());
            Assert.AreEqual("00004=1250 0A001/ 1000B=0000 10002=", Shape(c));
            Assert.AreEqual("0000", c.Find("000B"));
            Assert.IsNull(c.Find("A001"), "group tags are never values");
            Assert.IsNull(c.Find("0009"));
            Assert.AreEqual("", c.Value("0009"));
            Assert.AreEqual(4, c.Count);
        }

        [TestCase("000B0010abc", 0)]
        [TestCase("000800041068000B00", 12)]
        [TestCase("0001-004000B00040000", 0)]
        public void RefusesBadInputWithItsOffset(string text, long offset)
        {
            var e = Assert.Throws<ContainerFormatException>(() => Container.Parse(Bytes(text), TextEncoding.CodePage1252));
            Assert.AreEqual(offset, e.Offset);
            Assert.IsInstanceOf<FormatException>(e);
        }

        [Test]
        public void ReadsWhatTheNativeLookupReads()
        {
            // A group whose length is no number: readers step over it.
            Container c = Container.Parse("000800041068A001ZZZZ000B00021X");
            Assert.AreEqual("1X", c.Find("000B"));
            Assert.AreEqual("00008=1068 0A001/ 1000B=1X", Shape(c));
            Assert.AreEqual("000800041068A001ZZZZ000B00021X", c.ToString(), "parsed bytes come back unchanged");
        }

        [Test]
        public void RefusesTagsOfTheWrongShapeAndOverlongValues()
        {
            Assert.Throws<ArgumentException>(() => new Container().Add("000", "x"));
            Assert.Throws<ArgumentException>(() => new Container().Add("A001", "x"));
            Assert.Throws<ArgumentException>(() => new Container().Group("0001", new Container()));
            Assert.Throws<ArgumentException>(() => new Container().Add("0001", new string('v', 10000)));
            Assert.DoesNotThrow(() => new Container().Add("0001", new string('v', 9999)));
            // 5000 characters of two bytes each do not fit in UTF-8.
            Assert.Throws<ArgumentException>(() => new Container(TextEncoding.Utf8).Add("0001", new string('\u00e9', 5000)));
        }

        [Test]
        public void TheEncodingDecidesCharactersAndLengths()
        {
            // "12,50 €" as the terminal sends it in each encoding.
            byte[] cp1252 = { (byte)'0', (byte)'0', (byte)'1', (byte)'0', (byte)'0', (byte)'0', (byte)'0', (byte)'7',
                              (byte)'1', (byte)'2', (byte)',', (byte)'5', (byte)'0', (byte)' ', 0x80 };
            byte[] utf8 = Bytes("00100009").Concat(new byte[] { (byte)'1', (byte)'2', (byte)',', (byte)'5', (byte)'0', (byte)' ', 0xE2, 0x82, 0xAC }).ToArray();
            Assert.AreEqual("12,50 \u20ac", Container.Parse(cp1252, TextEncoding.CodePage1252).Find("0010"));
            Assert.AreEqual("12,50 \u20ac", Container.Parse(utf8, TextEncoding.Utf8).Find("0010"));
            // The default reads UTF-8 as three characters: the setting is what makes it right.
            Assert.AreNotEqual("12,50 \u20ac", Container.Parse(utf8, TextEncoding.CodePage1252).Find("0010"));

            CollectionAssert.AreEqual(cp1252, new Container().Add("0010", "12,50 \u20ac").ToBytes());
            CollectionAssert.AreEqual(utf8, new Container(TextEncoding.Utf8).Add("0010", "12,50 \u20ac").ToBytes());
            CollectionAssert.AreEqual(utf8, new Container().Add("0010", "12,50 \u20ac").ToBytes(TextEncoding.Utf8));
        }

        [Test]
        public void DescribeMasksCardNumbers()
        {
            var c = new Container().Add("0021", "4111111111111111").Group("A001", new Container().Add("0010", "OK\r\n"));
            Assert.AreEqual("0021 = \"411111******1111\"\nA001 (group)\n  0010 = \"OK\\x0D\\x0A\"\n", c.Describe());
            Assert.AreEqual("4111111111111111", c.Find("0021"));
        }

        [TestCase("000800040000", "000B00040000", false, "0000", ResultSource.Terminal, true)]
        [TestCase("000800041056", "000B00041056", false, "1056", ResultSource.Terminal, false)]
        [TestCase("00080004106B", "", false, "106B", ResultSource.Timeout, false)]
        [TestCase("000800041068", "", false, "1068", ResultSource.LineFailure, false)]
        [TestCase("000800041068", "00100003abc", false, "1068", ResultSource.NoResultCode, false)]
        [TestCase("000800041100", "", false, "1100", ResultSource.EmptyResponse, false)]
        [TestCase("00080004106C", "", false, "106C", ResultSource.Busy, false)]
        [TestCase("", "", true, "", ResultSource.AbortSent, true)]
        public void AResultTellsItsCodeAndSource(string dc2, string dc3, bool abort, string code, ResultSource source, bool ok)
        {
            Result r = Result.FromOutputs(dc2, dc3, abort);
            Assert.AreEqual(code, r.Code);
            Assert.AreEqual(source, r.Source);
            Assert.AreEqual(ok, r.Ok);
            Assert.AreEqual(dc3, r.ResponseText);
            Assert.AreEqual(dc2, r.ResultItem);
        }

        [Test]
        public void AResultCarriesBothMessagesAndTheResponse()
        {
            Result r = Result.FromOutputs("00080004106C", "");
            Assert.AreEqual("Op\u00e9ration impossible : TPE occup\u00e9", r.FrenchMessage);
            Assert.AreEqual("Operation not possible: terminal busy", r.EnglishMessage);
            Result approved = Result.FromOutputs("000800040000", "000B0004000000100005TOTAL");
            Assert.AreEqual("TOTAL", approved.Response.Find("0010"));
            Assert.AreEqual("Processus bien execute.", approved.FrenchMessage);
            Result odd = Result.FromOutputs("000800040000", "000B0004000000");
            Assert.IsFalse(odd.ResponseWellFormed);
            Assert.AreEqual("000B0004000000", odd.ResponseText);
            Assert.AreEqual("", Result.FromOutputs("00080004106D", "000B0004106D").FrenchMessage);
        }

        [Test]
        public void TheXmlDocumentationLiesBesideTheAssembly()
        {
            string dll = typeof(Container).Assembly.Location;
            string xml = System.IO.Path.ChangeExtension(dll, ".xml");
            Assert.IsTrue(System.IO.File.Exists(xml), xml);
            string text = System.IO.File.ReadAllText(xml);
            StringAssert.Contains("T:Veska.Container", text);
            StringAssert.Contains("T:Veska.Result", text);
        }
    }
}
