using System.Text;

namespace Veska
{
    /// <summary>The encodings a terminal's texts come in. Lengths in a container count bytes of
    /// its encoding.</summary>
    public static class TextEncodings
    {
        /// <summary>Code page 1252, the terminals' usual encoding, and the default.</summary>
        public static Encoding Windows1252 { get; } = Load1252();

        /// <summary>UTF-8 without a byte-order mark, for terminals that send it.</summary>
        public static Encoding Utf8 { get; } = new UTF8Encoding(false);

        /// <summary>An encoding by name as configuration gives it: "1252", "windows-1252",
        /// "utf-8"; null or empty for the default.</summary>
        public static Encoding FromName(string? name)
        {
            if (string.IsNullOrEmpty(name))
                return Windows1252;
            string n = name!.Trim().ToLowerInvariant();
            if (n == "utf-8" || n == "utf8")
                return Utf8;
            if (n == "1252" || n == "windows-1252" || n == "cp1252")
                return Windows1252;
            return Encoding.GetEncoding(name!);
        }

        private static Encoding Load1252()
        {
            Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
            return Encoding.GetEncoding(1252);
        }
    }
}
