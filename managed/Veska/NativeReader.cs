// The native library's readers of containers and results (veska_api_c.h).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Veska
{
    internal static class NativeReader
    {
        private const string Library = "veska_api";

        internal const int OK = 0;
        internal const int E_MEMORY = -4;
        internal const int E_FORMAT = -6;

        [StructLayout(LayoutKind.Sequential)]
        internal struct Item
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 5)]
            internal byte[] tag;
            internal IntPtr value;
            internal UIntPtr length;
            internal int group;
            internal int depth;
            internal UIntPtr offset;
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_parseContainer(byte[] text, UIntPtr size, out IntPtr items, out UIntPtr errorOffset);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern UIntPtr VESKA_itemCount(IntPtr items);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_itemAt(IntPtr items, UIntPtr index, out Item item);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_describeItems(IntPtr items, out IntPtr text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_freeItems(IntPtr items);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_freeString(IntPtr text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_resultOf(byte[] DC2, byte[] DC3, int abortRequest, byte[] code, out int source);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_resultMessage(byte[] code);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_resultMessageEnglish(byte[] code);

        // NUL-terminated bytes: the runtime's own string marshalling would assume an encoding.
        internal static byte[] CString(byte[] bytes)
        {
            var text = new byte[bytes.Length + 1];
            Array.Copy(bytes, text, bytes.Length);
            return text;
        }

        internal static byte[] Bytes(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return new byte[0];
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return bytes;
        }

        internal static string FromNative(IntPtr text, Encoding encoding)
        {
            return encoding.GetString(Bytes(text));
        }
    }
}
