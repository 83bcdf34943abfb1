// The flat C interface of the native library (veska_api_c.h). Strings cross it as explicit
// NUL-terminated byte arrays and as library-allocated byte strings, never through the
// runtime's own string marshalling, which would mean UTF-8 here.
using System;
using System.Runtime.InteropServices;

namespace VESKA_CLIB_45
{
    internal static class NativeMethods
    {
        // Resolved through VESKA_CLIB_45.dll.config to the versioned shared object.
        private const string Library = "veska_api";

        // VESKA_Status
        internal const int OK = 0;
        internal const int E_MEMORY = -4;
        internal const int E_NOT_FOUND = -7;

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int OutputFunction(IntPtr DC);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int InputFunction(IntPtr DC1, IntPtr DC2, IntPtr DC3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr VESKA_newAPI(int port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_delAPI(IntPtr api);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setDisplayFunction(IntPtr api, OutputFunction fn);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setPrintFunction(IntPtr api, OutputFunction fn);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setECRInputFunction(IntPtr api, InputFunction fn);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_setAnswer(IntPtr answer, byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_call(IntPtr api, int operation, byte[] input,
                                              out IntPtr DC2, out IntPtr DC3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_freeString(IntPtr text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalInDoubt(out IntPtr list);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int VESKA_journalResolve(long id, byte[] note);
    }
}
