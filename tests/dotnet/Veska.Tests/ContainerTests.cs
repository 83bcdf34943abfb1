// Containers built in .NET read back as the library reads them; lengths count bytes of the
// encoding; the text form masks card numbers.
using System;
using System.Text;
using Xunit;

namespace Veska.Tests
{
    public class ContainerTests
    {
        [Fact]
        public void ABuiltContainerReadsBackItemByItem()
        {
            Container c = new Container().Add("0004", 1250).AddGroup("A001", new Container().Add("0016", "1")).Add("0020", "é");
            Assert.Equal("000400041250A001000900160001100200001é", Encoding.GetEncoding(1252).GetString(c.ToArray()));
            Container back = Container.Parse(c.ToArray());
            Assert.Equal(c, back);
            Assert.Equal(new[] { ("0004", "1250", false, 0), ("A001", "", true, 0), ("0016", "1", false, 1), ("0020", "é", false, 0) },
                         Array.ConvertAll(back.Items is ContainerItem[] a ? a : new System.Collections.Generic.List<ContainerItem>(back.Items).ToArray(),
                                          i => (i.Tag, i.Value, i.IsGroup, i.Depth)));
            Assert.Equal("1", back.Value("0016"));
            Assert.Null(back.Find("A001"));
            Assert.Equal("00200002é", Encoding.UTF8.GetString(new Container(TextEncodings.Utf8).Add("0020", "é").ToArray()));
        }

        [Theory]
        [InlineData("000400051", 0, 0)]
        [InlineData("00040002123", 1, 10)]
        [InlineData("0004x0021", 0, 0)]
        public void ABadContainerSaysWhere(string text, int itemsBefore, int offset)
        {
            var e = Assert.Throws<ContainerFormatException>(() => Container.Parse(text));
            Assert.Equal(offset, e.Offset);
            Assert.False(Container.TryParse(Encoding.ASCII.GetBytes(text), out Container part, out int at));
            Assert.Equal(itemsBefore, part.Count);
            Assert.Equal(offset, at);
        }

        [Theory]
        [InlineData("000")]
        [InlineData("00045")]
        [InlineData("A001")]
        public void ABadTagIsRefused(string tag)
        {
            Assert.Throws<ArgumentException>(() => new Container().Add(tag, "x"));
        }

        [Fact]
        public void TheTextFormMasksCardNumbers()
        {
            Container c = new Container().Add("0015", "4111111111111111");
            Assert.Contains("411111******1111", c.ToString());
            Assert.DoesNotContain("4111111111111111", c.ToString());
            Assert.Throws<ArgumentException>(() => c.Add("0020", new string('x', Container.MaxLength + 1)));
            Assert.Equal(1, c.Count);
        }
    }
}
