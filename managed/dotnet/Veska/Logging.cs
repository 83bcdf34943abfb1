using System;
using System.Runtime.InteropServices;
using System.Threading;
using Microsoft.Extensions.Logging;

namespace Veska
{
    /// <summary>Where the library's trace entries go that no terminal's call made (the library
    /// traces some on its own threads).</summary>
    public static class VeskaLogging
    {
        /// <summary>The logger for entries traced outside every terminal's calls; null drops
        /// them. Entries traced in a terminal's calls go to that terminal's logger.</summary>
        public static ILogger? DefaultLogger
        {
            get => defaultLogger;
            set
            {
                defaultLogger = value;
                if (value != null)
                    LogBridge.Register();
            }
        }

        private static volatile ILogger? defaultLogger;

        /// <summary>The level of a trace entry: 1 (failures while waiting for the terminal) is a
        /// warning, 255 (operations, configuration, the port) information, 128 and 32 (the
        /// exchanges and messages) debug, the frames and timings trace.</summary>
        public static LogLevel LevelOf(int traceLevel)
        {
            switch (traceLevel)
            {
                case 1:
                    return LogLevel.Warning;
                case 255:
                    return LogLevel.Information;
                case 128:
                case 32:
                    return LogLevel.Debug;
                default:
                    return LogLevel.Trace;
            }
        }
    }

    // The library's log function, set once for the process; each entry goes to the logger of
    // the terminal whose call traced it, known by the thread: a terminal's own thread, or the
    // caller's during its open, cancel and close.
    internal static class LogBridge
    {
        [ThreadStatic] private static Session? current;

        private static readonly NativeMethods.LogFunction Function = OnEntry;
        private static int registered;

        internal static void Register()
        {
            if (Interlocked.Exchange(ref registered, 1) == 0)
                NativeMethods.VESKA_setLogFunction(Function, IntPtr.Zero);
        }

        // Makes session the current thread's until the result is disposed.
        internal static Scope Enter(Session session)
        {
            var scope = new Scope(current);
            current = session;
            return scope;
        }

        internal static void SetThread(Session session) => current = session;

        internal readonly struct Scope : IDisposable
        {
            private readonly Session? previous;

            internal Scope(Session? previous)
            {
                this.previous = previous;
            }

            public void Dispose() => current = previous;
        }

        private static void OnEntry(IntPtr user, int level, IntPtr text, UIntPtr size)
        {
            try
            {
                Session? session = current;
                ILogger? logger = session != null ? session.Logger : VeskaLogging.DefaultLogger;
                if (logger == null)
                    return;
                LogLevel logLevel = VeskaLogging.LevelOf(level);
                if (!logger.IsEnabled(logLevel))
                    return;
                byte[] bytes = Native.BytesAt(text, (long)size.ToUInt64());
                string entry = (session != null ? session.Encoding : TextEncodings.Windows1252).GetString(bytes);
                logger.Log(logLevel, new EventId(level, "VeskaTrace"), "{Terminal}: {Entry}", session?.Name ?? "-", entry);
            }
            catch (Exception)
            {
                // A logger that throws must not reach the native side.
            }
        }
    }
}
