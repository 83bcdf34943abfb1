using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;

namespace Veska
{
    /// <summary>An operation that started and never ended, whose process is gone: the
    /// terminal may have charged the card while the till never learnt it.</summary>
    public sealed class JournalEntry
    {
        internal JournalEntry(long id, string operation, string function, string started, string startedLocal, string port,
                              long processId, Container request)
        {
            Id = id;
            Operation = operation;
            Function = function;
            Started = started;
            StartedLocal = startedLocal;
            Port = port;
            ProcessId = processId;
            Request = request;
        }

        /// <summary>The entry's number in the journal.</summary>
        public long Id { get; }
        /// <summary>The operation, as "Payment".</summary>
        public string Operation { get; }
        /// <summary>Its function identifier, as "F003".</summary>
        public string Function { get; }
        /// <summary>When it started, UTC, ISO 8601 with milliseconds.</summary>
        public string Started { get; }
        /// <summary>When it started, in the till's local time with its offset.</summary>
        public string StartedLocal { get; }
        /// <summary>The line it ran on.</summary>
        public string Port { get; }
        /// <summary>The process that ran it.</summary>
        public long ProcessId { get; }
        /// <summary>The request container, card numbers masked.</summary>
        public Container Request { get; }

        /// <summary><see cref="Started"/> as a time, when it reads as one.</summary>
        public DateTimeOffset? StartedUtc =>
            DateTimeOffset.TryParse(Started, CultureInfo.InvariantCulture, DateTimeStyles.AssumeUniversal, out DateTimeOffset t) ? t : null;
    }

    /// <summary>A transaction journal: the operations a crash left in doubt, and how to settle
    /// them. Ask the terminal first (<see cref="Terminal.TransactStatusAsync"/>) or check by
    /// hand. One thread at a time.</summary>
    public sealed class Journal : IDisposable
    {
        private readonly JournalHandle handle;
        private readonly Encoding encoding;

        private Journal(JournalHandle handle, Encoding encoding)
        {
            this.handle = handle;
            this.encoding = encoding;
        }

        /// <summary>Opens the journal at path, or (null) the one the configuration of the
        /// library's working directory names (Journal/veska.db by default): the directory of
        /// the terminal opened last, or the current one.</summary>
        /// <exception cref="InvalidOperationException">It cannot be opened.</exception>
        public static Journal Open(string? path = null, Encoding? encoding = null)
        {
            int status = NativeMethods.VESKA_journalOpen(path != null ? Native.CString(path, Encoding.UTF8) : null, out JournalHandle h);
            if (status != NativeMethods.OK)
            {
                h.Dispose();
                throw new InvalidOperationException("the journal cannot be opened (status " + status + ")");
            }
            return new Journal(h, encoding ?? TextEncodings.Windows1252);
        }

        /// <summary>The entries in doubt, oldest first.</summary>
        /// <exception cref="InvalidOperationException">The journal cannot be read.</exception>
        public IReadOnlyList<JournalEntry> InDoubt()
        {
            int status = NativeMethods.VESKA_journalListInDoubt(handle, out JournalEntriesHandle entries);
            using (entries)
            {
                if (status != NativeMethods.OK)
                    throw new InvalidOperationException("the journal cannot be read (status " + status + ")");
                long count = (long)NativeMethods.VESKA_journalEntryCount(entries).ToUInt64();
                var list = new List<JournalEntry>((int)count);
                for (long i = 0; i < count; ++i)
                {
                    var e = new NativeMethods.JournalEntry { Size = (UIntPtr)Marshal.SizeOf<NativeMethods.JournalEntry>() };
                    if (NativeMethods.VESKA_journalEntryAt(entries, (UIntPtr)(ulong)i, ref e) != NativeMethods.OK)
                        throw new InvalidOperationException("the journal's entry " + i + " cannot be read");
                    list.Add(new JournalEntry(e.Id, Native.Utf8At(e.Operation), Native.Utf8At(e.Function), Native.Utf8At(e.Started),
                                              Native.Utf8At(e.StartedLocal), Native.Utf8At(e.Port), e.Pid,
                                              Container.FromNative(Native.BytesAt(e.Request, (long)e.RequestSize.ToUInt64()), encoding)));
                }
                return list;
            }
        }

        /// <summary>Marks an entry in doubt as settled, with what was found.</summary>
        /// <returns>False when there is no such entry in doubt (settled already, done, or never
        /// there).</returns>
        /// <exception cref="InvalidOperationException">The journal cannot be written.</exception>
        public bool Resolve(long id, string note)
        {
            if (note == null)
                throw new ArgumentNullException(nameof(note));
            int status = NativeMethods.VESKA_journalSettle(handle, id, Native.CString(note, encoding));
            if (status == NativeMethods.OK)
                return true;
            if (status == NativeMethods.E_NOT_FOUND)
                return false;
            throw new InvalidOperationException("the journal cannot be written (status " + status + ")");
        }

        /// <summary>Closes the journal.</summary>
        public void Dispose() => handle.Dispose();
    }
}
