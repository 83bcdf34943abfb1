using System;
using System.Text;

namespace Veska
{
    /// <summary>Where a result code came from.</summary>
    public enum ResultSource
    {
        /// <summary>The code of the terminal's final response.</summary>
        Terminal = 0,
        /// <summary>"106B": the terminal did not answer in time.</summary>
        Timeout = 1,
        /// <summary>"1068": no usable line, a refused or malformed exchange, or an unexpected
        /// reply.</summary>
        LineFailure = 2,
        /// <summary>"1068": a final response without a result code; <see cref="Result.Response"/>
        /// has it.</summary>
        NoResultCode = 3,
        /// <summary>"1100": a final response without data.</summary>
        EmptyResponse = 4,
        /// <summary>"106C": another operation was under way; nothing was sent.</summary>
        Busy = 5,
        /// <summary>An abort request went out; no answer is awaited and there is no
        /// code.</summary>
        AbortSent = 6,
        /// <summary>No result item at all.</summary>
        None = 7,
    }

    /// <summary>The outcome of one operation: its 4-character result code, where it came from,
    /// the texts that go with it and the terminal's final response.</summary>
    public sealed class Result
    {
        private static readonly Encoding ascii = Encoding.ASCII;

        private Result()
        {
        }

        /// <summary>From the two outputs of a legacy operation (DC2 and DC3 of
        /// <c>VESKA_CLIB_45.VESKAAPI</c>); <paramref name="abortRequest"/>: they are the outputs
        /// of <c>Abort</c>, whose success leaves DC2 empty.</summary>
        public static Result FromOutputs(string DC2, string DC3, bool abortRequest)
        {
            Encoding cp1252 = Encodings.Of(TextEncoding.CodePage1252);
            return FromBytes(cp1252.GetBytes(DC2 ?? string.Empty), cp1252.GetBytes(DC3 ?? string.Empty),
                             abortRequest, TextEncoding.CodePage1252);
        }

        /// <summary><see cref="FromOutputs(string, string, bool)"/> for an operation other than
        /// <c>Abort</c>.</summary>
        public static Result FromOutputs(string DC2, string DC3)
        {
            return FromOutputs(DC2, DC3, false);
        }

        internal static Result FromBytes(byte[] resultItem, byte[] response, bool abortRequest, TextEncoding encoding)
        {
            var code = new byte[5];
            int source;
            int status = NativeReader.VESKA_resultOf(NativeReader.CString(resultItem), NativeReader.CString(response),
                                                     abortRequest ? 1 : 0, code, out source);
            if (status != NativeReader.OK)
                throw new InvalidOperationException("veska_api: reading a result failed with status " + status);
            return FromRun(code, source, resultItem, response, encoding);
        }

        // The code (4 characters and a NUL) and source an operation of the library returned.
        internal static Result FromRun(byte[] code, int source, byte[] resultItem, byte[] response, TextEncoding encoding)
        {
            var r = new Result();
            int length = Array.IndexOf(code, (byte)0);
            r.Code = ascii.GetString(code, 0, length < 0 ? 4 : length);
            r.Source = (ResultSource)source;
            r.ResultItem = Encodings.Of(encoding).GetString(resultItem);
            r.ResponseText = Encodings.Of(encoding).GetString(response);
            try
            {
                r.Response = Container.Parse(response, encoding);
                r.ResponseWellFormed = true;
            }
            catch (ContainerFormatException)
            {
                r.Response = new Container(encoding);
                r.ResponseWellFormed = false;
            }
            r.FrenchMessage = Message(NativeReader.VESKA_resultMessage(NativeReader.CString(ascii.GetBytes(r.Code))));
            r.EnglishMessage = r.Source == ResultSource.AbortSent
                ? "Abort request sent."
                : Message(NativeReader.VESKA_resultMessageEnglish(NativeReader.CString(ascii.GetBytes(r.Code))));
            return r;
        }

        // The result table is the library's own text, in UTF-8 whatever the terminal sends.
        private static string Message(IntPtr text)
        {
            return NativeReader.FromNative(text, Encoding.UTF8);
        }

        /// <summary>The 4-character code; "" for an abort request that was sent.</summary>
        public string Code { get; private set; }

        /// <summary>Where the code came from.</summary>
        public ResultSource Source { get; private set; }

        /// <summary>"0000" from the terminal, or an abort request sent.</summary>
        public bool Ok
        {
            get { return Source == ResultSource.AbortSent || (Source == ResultSource.Terminal && Code == "0000"); }
        }

        /// <summary>The result table's message for the code, or "" for a code without one.</summary>
        public string FrenchMessage { get; private set; }

        /// <summary>The same in English.</summary>
        public string EnglishMessage { get; private set; }

        /// <summary>The terminal's final response, read item by item (empty when it is not
        /// well formed: see <see cref="ResponseText"/>).</summary>
        public Container Response { get; private set; }

        /// <summary>The final response as it came, decoded in the terminal's encoding.</summary>
        public string ResponseText { get; private set; }

        /// <summary>False when the final response is not a well-formed container.</summary>
        public bool ResponseWellFormed { get; private set; }

        /// <summary>The result item ("0008" "0004" and the code) as the legacy interface
        /// returns it.</summary>
        public string ResultItem { get; private set; }

        /// <summary>The code, its source and the English message.</summary>
        public override string ToString()
        {
            return (Code.Length > 0 ? Code + " " : string.Empty) + "(" + Source + ") " + EnglishMessage;
        }
    }
}
