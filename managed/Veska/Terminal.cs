using System;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Veska
{
    /// <summary>The operations, by the names of the legacy interface.</summary>
    public enum Operation
    {
        /// <summary>F001</summary>
        SignOn = 0,
        /// <summary>F002</summary>
        OpenSession = 1,
        /// <summary>F003</summary>
        Payment = 2,
        /// <summary>F031</summary>
        RefillCard = 3,
        /// <summary>F007: sent, no answer awaited.</summary>
        Abort = 4,
        /// <summary>F009</summary>
        CloseSession = 5,
        /// <summary>F00A: sends an empty container.</summary>
        SignOff = 6,
        /// <summary>F00B</summary>
        ManualEndOfDay = 7,
        /// <summary>F00C</summary>
        TotalReceipt = 8,
        /// <summary>F00D</summary>
        TransactReceiptDuplicate = 9,
        /// <summary>F00E</summary>
        TransactStatus = 10,
        /// <summary>F00F</summary>
        EchoTest = 11,
        /// <summary>F010</summary>
        TransLog = 12,
        /// <summary>F008</summary>
        Void = 13,
        /// <summary>F017</summary>
        ETopUp = 14,
        /// <summary>F018</summary>
        ETopUpStatus = 15,
        /// <summary>F019</summary>
        EligibilityCheck = 16,
        /// <summary>F020</summary>
        RecordDiscount = 17,
    }

    /// <summary>A request of the terminal during an operation: a line to show, a receipt line,
    /// a status message.</summary>
    public class TerminalRequestEventArgs : EventArgs
    {
        internal TerminalRequestEventArgs(Container request)
        {
            Request = request;
        }

        /// <summary>The request's container.</summary>
        public Container Request { get; private set; }
    }

    /// <summary>The terminal asks the cash register for data; set <see cref="Answer"/> to
    /// answer.</summary>
    public sealed class InputRequestedEventArgs : TerminalRequestEventArgs
    {
        internal InputRequestedEventArgs(Container request) : base(request)
        {
        }

        /// <summary>The container sent back to the terminal; null sends an empty one.</summary>
        public Container Answer { get; set; }
    }

    /// <summary>What <see cref="Terminal.Cancel"/> did.</summary>
    public enum CancelOutcome
    {
        /// <summary>The abort request went out; the operation ends with the terminal's answer.</summary>
        Sent = 0,
        /// <summary>No operation of this terminal was under way: nothing was sent.</summary>
        NotRunning = 1,
        /// <summary>The line is down or closed: nothing was sent, and the operation ends as it
        /// would have.</summary>
        LineDown = 2,
        /// <summary>The operation's request was not yet on the line: the abort goes out right
        /// after it (<see cref="Terminal.AbortSent"/> is then raised on the operation's thread),
        /// or not at all if the operation ends without sending its request.</summary>
        Pending = 3,
    }

    /// <summary>An abort request went out.</summary>
    public sealed class AbortSentEventArgs : EventArgs
    {
        internal AbortSentEventArgs(Operation operation)
        {
            Operation = operation;
        }

        /// <summary>The operation the abort was sent for: the one cancelled, or
        /// <see cref="Veska.Operation.Abort"/> for <see cref="Terminal.Abort"/>.</summary>
        public Operation Operation { get; private set; }
    }

    /// <summary>A payment terminal on one port, on the native library's terminals.</summary>
    /// <remarks>
    /// <para>Each operation has a synchronous method returning a <see cref="Result"/> and an
    /// asynchronous one returning a <see cref="Task{Result}"/>. Operations never throw for what
    /// the terminal or the line did: the outcome is in the result.</para>
    /// <para>Threads: the events are raised on the thread that runs the operation (the caller's
    /// for the synchronous methods, a pool thread for the asynchronous ones), in the middle of
    /// it, before the terminal is answered; a WinForms or WPF application marshals to its UI
    /// thread itself. One operation at a time in the process: one started while another runs
    /// completes at once with "106C" (<see cref="ResultSource.Busy"/>). An event handler that
    /// throws is skipped and reported through System.Diagnostics.Trace; the terminal is
    /// answered all the same.</para>
    /// <para>Cancelling: <see cref="Cancel"/>, from any thread (an event handler included), or
    /// the token of an asynchronous method, sends the terminal's abort request at once; the
    /// operation then completes with whatever the terminal answers, most often its refusal,
    /// but an approval already on its way stays an approval. A token cancelled before the
    /// operation starts cancels the task instead, and nothing is sent.
    /// <see cref="AbortSent"/> is raised on the thread that sent the abort.</para>
    /// </remarks>
    public sealed partial class Terminal : IDisposable
    {
        private const string Library = "veska_api";

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void RequestFunction(IntPtr user, IntPtr dc, UIntPtr size);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void InputFunction(IntPtr user, IntPtr dc, UIntPtr size, IntPtr answer);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate void AbortSentFunction(IntPtr user, int operation);

        [StructLayout(LayoutKind.Sequential)]
        private struct NativeEvents
        {
            internal RequestFunction display;
            internal RequestFunction print;
            internal InputFunction input;
            internal RequestFunction intermediate;
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern TerminalHandle VESKA_terminalOpen(int port, out int configured);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern TerminalHandle VESKA_terminalOpenIn(int port, byte[] workingDirectory, out int configured);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void VESKA_terminalClose(IntPtr terminal);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int VESKA_terminalCancel(TerminalHandle terminal, out int outcome);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int VESKA_terminalSetAbortSent(TerminalHandle terminal, AbortSentFunction fn, IntPtr user);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int VESKA_terminalSetEvents(TerminalHandle terminal, ref NativeEvents events, IntPtr user);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int VESKA_terminalRun(TerminalHandle terminal, int operation, byte[] input, UIntPtr size,
                                                    byte[] code, out int source, out IntPtr DC2, out IntPtr DC3);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int VESKA_setAnswer(IntPtr answer, byte[] text);

        // Closed once the last call with it has returned: a Dispose during an operation never
        // frees the terminal under it, and a terminal nobody disposed is closed by the runtime.
        private readonly TerminalHandle handle;
        // The native side keeps raw pointers to these until the terminal is closed.
        private readonly RequestFunction displayForwarder;
        private readonly RequestFunction printForwarder;
        private readonly InputFunction inputForwarder;
        private readonly RequestFunction intermediateForwarder;
        private readonly AbortSentFunction abortSentForwarder;

        /// <summary>Reads Config/ECREFTApi.ini under the current directory and opens the port
        /// configured for <paramref name="port"/>, with the terminal's text in code page
        /// 1252.</summary>
        public Terminal(int port) : this(port, TextEncoding.CodePage1252)
        {
        }

        /// <summary>The same with the terminal's text in <paramref name="encoding"/>.</summary>
        public Terminal(int port, TextEncoding encoding) : this(port, null, encoding)
        {
        }

        /// <summary>Reads Config/ECREFTApi.ini under <paramref name="workingDirectory"/> and
        /// opens the port configured for <paramref name="port"/>; the trace goes to its Log/
        /// and the journal to its Journal/. The current directory stays what it was.</summary>
        /// <remarks>The native library has one configuration, trace and journal for the
        /// process: each terminal made chooses that directory for all of it, other terminals and
        /// the legacy <see cref="VESKA_CLIB_45.VESKAAPI"/> included, until the next one. Null
        /// or "" is the current directory.</remarks>
        public Terminal(int port, string workingDirectory) : this(port, workingDirectory, TextEncoding.CodePage1252)
        {
        }

        /// <summary>The same with the terminal's text in <paramref name="encoding"/>.</summary>
        public Terminal(int port, string workingDirectory, TextEncoding encoding)
        {
            TextEncoding = encoding;
            int configured;
            // File names are UTF-8 on Linux.
            byte[] directory = string.IsNullOrEmpty(workingDirectory)
                ? null
                : NativeReader.CString(System.Text.Encoding.UTF8.GetBytes(workingDirectory));
            handle = VESKA_terminalOpenIn(port, directory, out configured);
            if (handle.IsInvalid)
                throw new OutOfMemoryException("veska_api: no memory for a terminal");
            Configured = configured != 0;
            displayForwarder = (user, dc, size) => Raise(DisplayRequested, dc, size);
            printForwarder = (user, dc, size) => Raise(PrintRequested, dc, size);
            intermediateForwarder = (user, dc, size) => Raise((EventHandler<TerminalRequestEventArgs>)Delegate.Combine(IntermediateMessageReceived, IntermediateMessage), dc, size);
            inputForwarder = OnInput;
            var events = new NativeEvents
            {
                display = displayForwarder,
                print = printForwarder,
                input = inputForwarder,
                intermediate = intermediateForwarder,
            };
            VESKA_terminalSetEvents(handle, ref events, IntPtr.Zero);
            abortSentForwarder = OnAbortSent;
            VESKA_terminalSetAbortSent(handle, abortSentForwarder, IntPtr.Zero);
        }

        /// <summary>False when the configuration could not be read or names an unsupported
        /// connection; every operation then ends with "1068".</summary>
        public bool Configured { get; private set; }

        /// <summary>How the terminal's text becomes strings, and requests become bytes. May be
        /// changed between operations.</summary>
        public TextEncoding TextEncoding { get; set; }

        /// <summary>The terminal asks to show a line (F005).</summary>
        public event EventHandler<TerminalRequestEventArgs> DisplayRequested;

        /// <summary>The terminal asks to print a receipt line (F006).</summary>
        public event EventHandler<TerminalRequestEventArgs> PrintRequested;

        /// <summary>The terminal asks for data (F004); the handler sets
        /// <see cref="InputRequestedEventArgs.Answer"/>.</summary>
        public event EventHandler<InputRequestedEventArgs> InputRequested;

        /// <summary>The terminal's status message ("Connexion...", F016).</summary>
        public event EventHandler<TerminalRequestEventArgs> IntermediateMessageReceived;

        /// <summary>The same event as <see cref="IntermediateMessageReceived"/>, under the name
        /// of earlier versions, kept for their callers: a handler added to either runs.</summary>
        public event EventHandler<TerminalRequestEventArgs> IntermediateMessage;

        /// <summary>An abort request went out, from <see cref="Cancel"/> (or a cancelled token)
        /// or from <see cref="Abort"/>; raised on the thread that sent it.</summary>
        public event EventHandler<AbortSentEventArgs> AbortSent;

        private void OnAbortSent(IntPtr user, int operation)
        {
            try
            {
                EventHandler<AbortSentEventArgs> handler = AbortSent;
                if (handler != null)
                    handler(this, new AbortSentEventArgs((Operation)operation));
            }
            catch (Exception e)
            {
                Report(e);
            }
        }

        /// <summary>Asks the terminal to abort the operation this terminal runs, from any
        /// thread, without waiting for it: the operation then completes with the terminal's
        /// answer.</summary>
        /// <returns>What was done: <see cref="CancelOutcome.Sent"/> when the abort request went
        /// out, <see cref="CancelOutcome.Pending"/> when it follows the request,
        /// <see cref="CancelOutcome.NotRunning"/> or <see cref="CancelOutcome.LineDown"/> when
        /// nothing was sent.</returns>
        /// <exception cref="ObjectDisposedException">The terminal was disposed.</exception>
        public CancelOutcome Cancel()
        {
            if (handle.IsClosed)
                throw new ObjectDisposedException("Veska.Terminal");
            int outcome;
            VESKA_terminalCancel(handle, out outcome);
            return (CancelOutcome)outcome;
        }

        private Container Read(IntPtr dc, UIntPtr size)
        {
            var bytes = new byte[(int)size.ToUInt64()];
            if (bytes.Length > 0)
                Marshal.Copy(dc, bytes, 0, bytes.Length);
            try
            {
                return Container.Parse(bytes, TextEncoding);
            }
            catch (ContainerFormatException)
            {
                return new Container(TextEncoding);
            }
        }

        // No managed exception may unwind through the native operation.
        private void Raise(EventHandler<TerminalRequestEventArgs> handler, IntPtr dc, UIntPtr size)
        {
            try
            {
                if (handler != null)
                    handler(this, new TerminalRequestEventArgs(Read(dc, size)));
            }
            catch (Exception e)
            {
                Report(e);
            }
        }

        private void OnInput(IntPtr user, IntPtr dc, UIntPtr size, IntPtr answer)
        {
            try
            {
                EventHandler<InputRequestedEventArgs> handler = InputRequested;
                if (handler == null)
                    return;
                var args = new InputRequestedEventArgs(Read(dc, size));
                handler(this, args);
                if (args.Answer != null)
                    VESKA_setAnswer(answer, NativeReader.CString(args.Answer.ToBytes(TextEncoding)));
            }
            catch (Exception e)
            {
                Report(e);
            }
        }

        private static void Report(Exception e)
        {
            try
            {
                System.Diagnostics.Trace.TraceError("Veska.Terminal: an event handler failed: " + e);
            }
            catch (Exception)
            {
            }
        }

        /// <summary>Runs an operation and returns its result.</summary>
        /// <exception cref="ObjectDisposedException">The terminal was disposed.</exception>
        public Result Run(Operation operation, Container request)
        {
            byte[] input = (request ?? new Container(TextEncoding)).ToBytes(TextEncoding);
            if (handle.IsClosed)
                throw new ObjectDisposedException("Veska.Terminal");
            var code = new byte[5];
            int source;
            IntPtr dc2, dc3;
            int status = VESKA_terminalRun(handle, (int)operation, NativeReader.CString(input),
                                           new UIntPtr((uint)input.Length), code, out source, out dc2, out dc3);
            try
            {
                if (status != NativeReader.OK)
                    throw new InvalidOperationException("veska_api: " + operation + " failed with status " + status);
                // The code and its source as the library returned them, not read again.
                return Result.FromRun(code, source, NativeReader.Bytes(dc2), NativeReader.Bytes(dc3), TextEncoding);
            }
            finally
            {
                NativeReader.VESKA_freeString(dc2);
                NativeReader.VESKA_freeString(dc3);
            }
        }

        /// <summary>Runs an operation on a thread of its own (it may wait for the terminal for
        /// minutes: no pool thread is held), where its events are raised. Cancelling the token
        /// while the operation runs sends the abort request (see <see cref="Cancel"/>) and the
        /// task completes with the terminal's answer; a token cancelled before the operation
        /// starts cancels the task and nothing is sent.</summary>
        public Task<Result> RunAsync(Operation operation, Container request, CancellationToken cancellationToken)
        {
            return Task.Factory.StartNew(() => RunCancellable(operation, request, cancellationToken), cancellationToken,
                                         TaskCreationOptions.LongRunning, TaskScheduler.Default);
        }

        private Result RunCancellable(Operation operation, Container request, CancellationToken cancellationToken)
        {
            if (!cancellationToken.CanBeCanceled)
                return Run(operation, request);
            cancellationToken.ThrowIfCancellationRequested();
            var running = new Running();
            try
            {
                using (cancellationToken.Register(() => CancelWhenStarted(running)))
                    return Run(operation, request);
            }
            finally
            {
                running.Finished = true;
            }
        }

        private sealed class Running
        {
            internal volatile bool Finished;
        }

        // The token may fire between its check and the native operation's start: the abort is
        // then sent as soon as the operation is under way, unless it has ended by then.
        private void CancelWhenStarted(Running running)
        {
            if (TryCancel(running))
                return;
            ThreadPool.QueueUserWorkItem(_ =>
            {
                while (!TryCancel(running))
                    Thread.Sleep(1);
            });
        }

        // True when there is nothing more to do: sent, held for the request, line down, ended,
        // or disposed.
        private bool TryCancel(Running running)
        {
            if (running.Finished)
                return true;
            try
            {
                return Cancel() != CancelOutcome.NotRunning || running.Finished;
            }
            catch (ObjectDisposedException)
            {
                return true;
            }
        }

        /// <summary><see cref="RunAsync(Operation, Container, CancellationToken)"/> without a
        /// token.</summary>
        public Task<Result> RunAsync(Operation operation, Container request)
        {
            return RunAsync(operation, request, CancellationToken.None);
        }

        // Each operation's method and its two asynchronous forms are written by the build from
        // Operations.table (TerminalOperations.cs).

        /// <summary>F003 with the amount in cents under "0004", on a pool thread.</summary>
        public Task<Result> PaymentAsync(long cents, CancellationToken cancellationToken)
        {
            return PaymentAsync(new Container(TextEncoding).Add("0004", cents.ToString(System.Globalization.CultureInfo.InvariantCulture)), cancellationToken);
        }

        /// <summary>Closes the port; during an operation of this terminal, once that
        /// operation has ended. A terminal that was not disposed is closed by the runtime.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }
    }

    // The native terminal, released by VESKA_terminalClose.
    internal sealed class TerminalHandle : SafeHandle
    {
        public TerminalHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            Terminal.VESKA_terminalClose(handle);
            return true;
        }
    }
}
