// What every VESKAAPI object shares: the native API object, the string conversions, the
// native-callable forwarders and the default handlers.
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Text;

namespace VESKA_CLIB_45
{
    internal static class Bridge
    {
        // The newest native API object; every construction replaces it and none is destroyed.
        internal static IntPtr api = IntPtr.Zero;

        // The native side keeps only raw function pointers to these: they must never be
        // collected, or the next display, print or input request would call freed code.
        private static readonly NativeMethods.OutputFunction displayForwarder = Display;
        private static readonly NativeMethods.OutputFunction printForwarder = Print;
        private static readonly NativeMethods.InputFunction inputForwarder = ECRInput;

        internal static void Register(IntPtr newApi)
        {
            NativeMethods.VESKA_setDisplayFunction(newApi, displayForwarder);
            NativeMethods.VESKA_setPrintFunction(newApi, printForwarder);
            NativeMethods.VESKA_setECRInputFunction(newApi, inputForwarder);
        }

        // ASCII, '?' for every other character, NUL-terminated: the native side reads up to
        // the first NUL, so an embedded U+0000 ends the text there. A null text fails here with
        // a NullReferenceException, before anything is sent.
        internal static byte[] GetCString(string text)
        {
            byte[] bytes = new byte[text.Length + 1];
            Encoding.ASCII.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // A native byte string up to its first NUL, decoded in the ANSI code page (1252, the
        // code page of the cash-register hosts this library was written for); never null.
        internal static string FromNative(IntPtr text)
        {
            return Veska.NativeReader.FromNative(text, Veska.Encodings.Of(Veska.TextEncoding.CodePage1252));
        }

        // Runs one native operation and hands back the outputs it has.
        internal static void Call(Veska.Operation operation, string DC1, out string DC2,
                                  out string DC3)
        {
            byte[] input = GetCString(DC1);
            IntPtr out2, out3;
            int status = NativeMethods.VESKA_call(api, (int)operation, input, out out2, out out3);
            try
            {
                if (status == NativeMethods.E_MEMORY)
                    throw new OutOfMemoryException("veska_api: no memory for the outputs of " + operation);
                if (status != NativeMethods.OK)
                    throw new InvalidOperationException("veska_api: " + operation + " failed with status " + status);
                DC2 = FromNative(out2);
                DC3 = FromNative(out3);
            }
            finally
            {
                NativeMethods.VESKA_freeString(out2);
                NativeMethods.VESKA_freeString(out3);
            }
        }

        // The forwarders run inside a native operation: no managed exception may unwind
        // through its frames, so a failing or missing handler is skipped and the terminal is
        // answered as if it had returned.
        private static int Display(IntPtr DC1)
        {
            try
            {
                VESKAAPI.dlgtOutPut handler = VESKAAPI.dDisplay;
                if (handler != null)
                    handler.Invoke(FromNative(DC1));
            }
            catch (Exception e)
            {
                Report("display", e);
            }
            return 0;
        }

        private static int Print(IntPtr DC1)
        {
            try
            {
                VESKAAPI.dlgtOutPut handler = VESKAAPI.dPrint;
                if (handler != null)
                    handler.Invoke(FromNative(DC1));
            }
            catch (Exception e)
            {
                Report("print", e);
            }
            return 0;
        }

        // The handler takes its answers by value, so they come back as they went in, null;
        // null stands for an empty answer, and the terminal receives an empty container.
        private static int ECRInput(IntPtr DC1, IntPtr DC2, IntPtr DC3)
        {
            string answer2 = null, answer3 = null;
            try
            {
                VESKAAPI.dlgtIOCom handler = VESKAAPI.dECRInput;
                if (handler != null)
                    handler.Invoke(FromNative(DC1), answer2, answer3);
            }
            catch (Exception e)
            {
                Report("input", e);
            }
            try
            {
                if (DC2 != IntPtr.Zero)
                    NativeMethods.VESKA_setAnswer(DC2, GetCString(answer2 ?? string.Empty));
                if (DC3 != IntPtr.Zero)
                    NativeMethods.VESKA_setAnswer(DC3, GetCString(answer3 ?? string.Empty));
            }
            catch (Exception e)
            {
                Report("input", e);
            }
            return 0;
        }

        // Through System.Diagnostics.Trace, where the application's listeners can see it.
        private static void Report(string what, Exception e)
        {
            try
            {
                Trace.TraceError("VESKA_CLIB_45: the " + what + " handler failed: " + e);
            }
            catch (Exception)
            {
            }
        }

        internal static int mDisplay(string DC1) { return 0; }
        internal static int mPrint(string DC1) { return 0; }
        internal static int mECRInput(string DC1, string DC2, string DC3) { return 0; }
    }
}
