// The library's transaction journal, for settling the payments a crash left in doubt; beside
// VESKAAPI, which it leaves as it is.
using System;
using System.Collections.Generic;
using System.Text;

namespace VESKA_CLIB_45
{
    /// <summary>An operation that started and never ended, whose process is gone: the
    /// terminal may have charged the card while the till never learnt it.</summary>
    public class JournalEntry
    {
        /// <summary>The entry's number in the journal.</summary>
        public long Id;
        /// <summary>The operation, as "Payment".</summary>
        public string Operation;
        /// <summary>Its function identifier, as "F003".</summary>
        public string Function;
        /// <summary>When it started, UTC, ISO 8601 with milliseconds.</summary>
        public string Started;
        /// <summary>When it started, in the till's local time with its offset.</summary>
        public string StartedLocal;
        /// <summary>The line it ran on.</summary>
        public string Port;
        /// <summary>The process that ran it.</summary>
        public long Pid;
        /// <summary>The request container, card numbers masked.</summary>
        public string Request;
    }

    /// <summary>The transaction journal that Config/ECREFTApi.ini of the current directory
    /// names (Journal/veska.db by default): the operations left in doubt by a crash, and how
    /// to settle them. Ask the terminal (TransactStatus) or check by hand first.</summary>
    public class Journal
    {
        /// <summary>The entries in doubt, oldest first.</summary>
        /// <exception cref="InvalidOperationException">The journal cannot be read.</exception>
        public JournalEntry[] InDoubt()
        {
            IntPtr list;
            int status = NativeMethods.VESKA_journalInDoubt(out list);
            try
            {
                if (status != NativeMethods.OK)
                    throw new InvalidOperationException("the journal cannot be read (status " + status + ")");
                var entries = new List<JournalEntry>();
                foreach (string line in Bridge.FromNative(list).Split('\n'))
                {
                    if (line.Length == 0)
                        continue;
                    string[] f = line.Split('\t');
                    if (f.Length < 8)
                        continue;
                    entries.Add(new JournalEntry
                    {
                        Id = long.Parse(f[0]),
                        Operation = Unescape(f[1]),
                        Function = Unescape(f[2]),
                        Started = Unescape(f[3]),
                        StartedLocal = Unescape(f[4]),
                        Port = Unescape(f[5]),
                        Pid = long.Parse(f[6]),
                        Request = Unescape(f[7]),
                    });
                }
                return entries.ToArray();
            }
            finally
            {
                NativeMethods.VESKA_freeString(list);
            }
        }

        /// <summary>Marks an entry in doubt as settled, with what was found.</summary>
        /// <returns>False when there is no such entry in doubt.</returns>
        /// <exception cref="InvalidOperationException">The journal cannot be written.</exception>
        public bool Resolve(long id, string note)
        {
            int status = NativeMethods.VESKA_journalResolve(id, Bridge.GetCString(note));
            if (status == NativeMethods.OK)
                return true;
            if (status == NativeMethods.E_NOT_FOUND)
                return false;
            throw new InvalidOperationException("the journal cannot be written (status " + status + ")");
        }

        private static string Unescape(string field)
        {
            if (field.IndexOf('\\') < 0)
                return field;
            var s = new StringBuilder(field.Length);
            for (int i = 0; i < field.Length; ++i)
            {
                char c = field[i];
                if (c != '\\' || i + 1 == field.Length)
                {
                    s.Append(c);
                    continue;
                }
                char n = field[++i];
                s.Append(n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n);
            }
            return s.ToString();
        }
    }
}
