// Every call into the native library, in one place: the flat C interface (veska_api_c.h).
// Handles are SafeHandles, so that no handle is closed while a call with it runs, and a
// forgotten one is closed by the runtime.
using System;
using System.Runtime.InteropServices;

namespace Veska
{
    internal static class NativeMethods
    {
        // libveska_api.so on Linux, veska_api.dll on Windows: both found under this name.
        internal const string Library = "veska_api";

        internal const int OK = 0;
        internal const int E_ARGUMENT = -1;
        internal const int E_HANDLE = -2;
        internal const int E_MEMORY = -4;
        internal const int E_JOURNAL = -6;
        internal const int E_NOT_FOUND = -7;
        internal const int E_FORMAT = -8;

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void ContainerEvent(IntPtr user, IntPtr dc, UIntPtr size);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void InputEvent(IntPtr user, IntPtr dc, UIntPtr size, IntPtr answer);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void AbortSentEvent(IntPtr user, int operation);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void LateAnswerFunction(IntPtr user, int operation, IntPtr response, UIntPtr size);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void LogFunction(IntPtr user, int level, IntPtr text, UIntPtr size);

        [StructLayout(LayoutKind.Sequential)]
        internal struct TerminalCallbacks
        {
            internal UIntPtr Size;
            internal IntPtr Display;
            internal IntPtr Print;
            internal IntPtr Input;
            internal IntPtr Intermediate;
            internal IntPtr AbortSent;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct TerminalOptions
        {
            internal UIntPtr Size;
            internal int Port;
            internal IntPtr WorkingDirectory;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Item
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 5)]
            internal byte[] Tag;
            internal IntPtr Value;
            internal UIntPtr Length;
            internal int Group;
            internal int Depth;
            internal UIntPtr Offset;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct JournalEntry
        {
            internal UIntPtr Size;
            internal long Id;
            internal IntPtr Operation;
            internal IntPtr Function;
            internal IntPtr Started;
            internal IntPtr StartedLocal;
            internal IntPtr Port;
            internal long Pid;
            internal IntPtr Request;
            internal UIntPtr RequestSize;
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_freeString(IntPtr text);

        // Terminals.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalOpenWith(ref TerminalOptions options, out TerminalHandle terminal, out int configured);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_terminalClose(IntPtr terminal);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalSetCallbacks(TerminalHandle terminal, ref TerminalCallbacks callbacks, IntPtr user);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalRun(TerminalHandle terminal, int operation, byte[]? input, UIntPtr size,
                                                     byte[] code, out int source, out NativeText dc2, out NativeText dc3);

        [StructLayout(LayoutKind.Sequential)]
        internal struct Outcome
        {
            internal UIntPtr Size;
            internal int RequestSent;
            internal int Unknown;
            internal long JournalEntry;
            internal int JournalDegraded;
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalLastOutcome(TerminalHandle terminal, ref Outcome outcome);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalCancel(TerminalHandle terminal, out int outcome);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_terminalSetLateAnswer(TerminalHandle terminal, LateAnswerFunction fn, IntPtr user);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setAnswer(IntPtr answer, byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setLogFunction(LogFunction? fn, IntPtr user);

        // Containers and results.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_containerParse(byte[] text, UIntPtr size, out ItemsHandle items, out UIntPtr errorOffset);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr VESKA_itemCount(ItemsHandle items);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_itemAt(ItemsHandle items, UIntPtr index, out Item item);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_freeItems(IntPtr items);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_describeItems(ItemsHandle items, out NativeText text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_resultMessage(byte[] code);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_resultMessageEnglish(byte[] code);

        // The journal.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalOpen(byte[]? path, out JournalHandle journal);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_journalClose(IntPtr journal);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalListInDoubt(JournalHandle journal, out JournalEntriesHandle entries);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr VESKA_journalEntryCount(JournalEntriesHandle entries);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalEntryAt(JournalEntriesHandle entries, UIntPtr index, ref JournalEntry entry);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_journalFreeEntries(IntPtr entries);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalSettle(JournalHandle journal, long id, byte[] note);
    }
}
