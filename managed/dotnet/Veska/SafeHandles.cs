// The native library's handles. Each is released by its own call, once, when the last call
// that uses it has returned: a Dispose during an operation never closes the terminal under it.
using System;
using System.Runtime.InteropServices;

namespace Veska
{
    internal abstract class NativeHandle : SafeHandle
    {
        protected NativeHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid => handle == IntPtr.Zero;
    }

    internal sealed class TerminalHandle : NativeHandle
    {
        // What the terminal's callbacks receive as their user pointer: freed once the terminal
        // is closed, when no callback can come any more.
        internal GCHandle User;

        protected override bool ReleaseHandle()
        {
            NativeMethods.VESKA_terminalClose(handle);
            if (User.IsAllocated)
                User.Free();
            return true;
        }
    }

    internal sealed class ItemsHandle : NativeHandle
    {
        protected override bool ReleaseHandle()
        {
            NativeMethods.VESKA_freeItems(handle);
            return true;
        }
    }

    internal sealed class JournalHandle : NativeHandle
    {
        protected override bool ReleaseHandle()
        {
            NativeMethods.VESKA_journalClose(handle);
            return true;
        }
    }

    internal sealed class JournalEntriesHandle : NativeHandle
    {
        protected override bool ReleaseHandle()
        {
            NativeMethods.VESKA_journalFreeEntries(handle);
            return true;
        }
    }

    // A string the library allocated, released with VESKA_freeString.
    internal sealed class NativeText : NativeHandle
    {
        // The bytes up to the NUL; empty for none.
        internal byte[] ToBytes() => IsInvalid ? Array.Empty<byte>() : Native.BytesAt(handle);

        protected override bool ReleaseHandle()
        {
            NativeMethods.VESKA_freeString(handle);
            return true;
        }
    }
}
