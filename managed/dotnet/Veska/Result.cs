using System.Text;

namespace Veska
{
    /// <summary>The outcome of one operation: its 4-character code, where the code came from,
    /// the texts that go with it and the terminal's final response, as the library returned
    /// them.</summary>
    public sealed class Result
    {
        internal Result(Operation operation, string code, ResultSource source, byte[] resultItem, byte[] response, Encoding encoding)
        {
            Operation = operation;
            Code = code;
            Source = source;
            ResultItem = encoding.GetString(resultItem);
            ResponseBytes = response;
            Response = Container.FromNative(response, encoding);
            ResponseWellFormed = Container.TryParse(response, out _, out _, encoding);
        }

        /// <summary>The operation this is the outcome of.</summary>
        public Operation Operation { get; }

        /// <summary>The code: the terminal's whenever its final response carried one ("0000",
        /// "1019", ...), otherwise the library's ("106B", "1068", "1100", "106C"); "" for an
        /// abort request, which has none.</summary>
        public string Code { get; }

        /// <summary>Where the code came from.</summary>
        public ResultSource Source { get; }

        /// <summary>"0000" from the terminal, or an abort request that went out.</summary>
        public bool IsSuccess => Source == ResultSource.AbortSent || (Source == ResultSource.Terminal && Code == "0000");

        /// <summary>The message of the result table for the code, in French; "" for a code
        /// without one.</summary>
        public string FrenchMessage => Message(NativeMethods.VESKA_resultMessage(Native.CString(Code, Encoding.ASCII)));

        /// <summary>The same in English ("Abort request sent." for an abort that went out).</summary>
        public string EnglishMessage => Source == ResultSource.AbortSent
            ? "Abort request sent."
            : Message(NativeMethods.VESKA_resultMessageEnglish(Native.CString(Code, Encoding.ASCII)));

        /// <summary>The final response, item by item (as far as it is well formed).</summary>
        public Container Response { get; }

        /// <summary>The final response's exact bytes.</summary>
        public byte[] ResponseBytes { get; }

        /// <summary>Whether the final response is a well-formed container.</summary>
        public bool ResponseWellFormed { get; }

        /// <summary>The result item ("0008" "0004" and the code) as the legacy interface
        /// returns it.</summary>
        public string ResultItem { get; }

        /// <summary>Whether the operation's request reached the terminal's line.</summary>
        public bool RequestSent { get; internal set; }

        /// <summary>A request that moves money or closes the day went out and no final answer
        /// came: what the terminal did is not known, and the journal entry
        /// <see cref="JournalEntry"/> is in doubt; settle it before trying again.</summary>
        public bool Unknown { get; internal set; }

        /// <summary>The operation's journal entry (0 when it has none).</summary>
        public long JournalEntry { get; internal set; }

        /// <summary>Whether the journal could not record the operation as it should have.</summary>
        public bool JournalDegraded { get; internal set; }

        /// <summary>"Payment: 0000 (Terminal)".</summary>
        public override string ToString() => Operation + ": " + (Code.Length > 0 ? Code : "-") + " (" + Source + ")";

        private static string Message(System.IntPtr text) => text == System.IntPtr.Zero ? "" : Native.Utf8At(text);
    }
}
