using System;
using System.Text;

namespace Veska
{
    /// <summary>How the terminal's text bytes become .NET strings and back.</summary>
    /// <remarks>Data items carry bytes: their lengths count bytes, so the setting decides both
    /// the characters an application sees and the lengths written when it builds a
    /// container.</remarks>
    public enum TextEncoding
    {
        /// <summary>Windows code page 1252, the code page of the cash-register hosts the
        /// terminals were made for. The default.</summary>
        CodePage1252 = 0,

        /// <summary>UTF-8, for terminals that send it.</summary>
        Utf8 = 1,
    }

    internal static class Encodings
    {
        private static readonly Encoding cp1252 = CodePage1252();
        private static readonly Encoding utf8 = new UTF8Encoding(false, false);

        // Mono keeps code page 1252 in I18N.West; Latin-1 agrees with it everywhere but
        // 0x80-0x9F, should it be missing.
        private static Encoding CodePage1252()
        {
            try
            {
                return Encoding.GetEncoding(1252);
            }
            catch (NotSupportedException)
            {
                return Encoding.GetEncoding(28591);
            }
            catch (ArgumentException)
            {
                return Encoding.GetEncoding(28591);
            }
        }

        internal static Encoding Of(TextEncoding encoding)
        {
            return encoding == TextEncoding.Utf8 ? utf8 : cp1252;
        }
    }
}
