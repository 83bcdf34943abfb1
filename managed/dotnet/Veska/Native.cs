// Bytes to and from the native side.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Veska
{
    internal static class Native
    {
        internal static byte[] BytesAt(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return Array.Empty<byte>();
            int n = 0;
            while (Marshal.ReadByte(text, n) != 0)
                ++n;
            return BytesAt(text, n);
        }

        internal static byte[] BytesAt(IntPtr text, long size)
        {
            var bytes = new byte[size];
            if (size > 0)
                Marshal.Copy(text, bytes, 0, checked((int)size));
            return bytes;
        }

        internal static string Utf8At(IntPtr text) => Encoding.UTF8.GetString(BytesAt(text));

        // A NUL-terminated copy.
        internal static byte[] CString(byte[] bytes)
        {
            var c = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, c, 0, bytes.Length);
            return c;
        }

        internal static byte[] CString(string text, Encoding encoding) => CString(encoding.GetBytes(text));
    }
}
