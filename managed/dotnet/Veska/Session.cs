// A terminal's native handle, its thread and its queue of operations. The public Terminal holds
// one; the thread holds it too, and the terminal only weakly, so that a terminal nobody disposed
// can still be collected (its finalizer then ends the thread, which closes the handle).
using System;
using System.Collections.Concurrent;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging;

namespace Veska
{
    internal sealed class Session
    {
        private enum JobState
        {
            Queued,
            Running,
            Done,
            Cancelled,
        }

        private sealed class Job
        {
            internal Job(Operation operation, byte[] request, CancellationToken token)
            {
                Operation = operation;
                Request = request;
                Token = token;
            }

            internal readonly Operation Operation;
            internal readonly byte[] Request;
            internal readonly CancellationToken Token;
            // Continuations never run on the terminal's thread, which has the next operation to run.
            internal readonly TaskCompletionSource<Result> Completion = new TaskCompletionSource<Result>(TaskCreationOptions.RunContinuationsAsynchronously);
            internal CancellationTokenRegistration Registration;
            internal JobState State;
            // A cancel that came as the operation was starting, before the library knew of it:
            // sent from the operation's first event (none: it is dropped, as one that came after
            // the operation would be).
            internal bool CancelWanted;
        }

        private static readonly NativeMethods.ContainerEvent DisplayFunction = (user, dc, size) => From(user)?.OnDisplay(dc, size);
        private static readonly NativeMethods.ContainerEvent PrintFunction = (user, dc, size) => From(user)?.OnPrint(dc, size);
        private static readonly NativeMethods.InputEvent InputFunction = (user, dc, size, answer) => From(user)?.OnInput(dc, size, answer);
        private static readonly NativeMethods.ContainerEvent IntermediateFunction = (user, dc, size) => From(user)?.OnIntermediate(dc, size);
        private static readonly NativeMethods.AbortSentEvent AbortSentFunction = (user, operation) => From(user)?.OnAbortSent(operation);
        private static readonly NativeMethods.LateAnswerFunction LateAnswerFunction =
            (user, operation, response, size) => From(user)?.OnLateAnswer(operation, response, size);

        private readonly TerminalHandle handle;
        private readonly BlockingCollection<Job> queue = new BlockingCollection<Job>();
        private readonly object gate = new object();
        private readonly Thread thread;
        private readonly WeakReference<Terminal> owner;
        private readonly TaskCompletionSource<bool> closed = new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);
        private Job? current;
        private int shutDown;

        internal Session(Terminal terminal, TerminalOptions options, ILogger? logger)
        {
            owner = new WeakReference<Terminal>(terminal);
            Name = options.DisplayName;
            Encoding = options.Encoding ?? TextEncodings.Windows1252;
            Logger = logger;
            if (logger != null)
                LogBridge.Register();
            bool configured;
            using (LogBridge.Enter(this))
                handle = Open(options, out configured);
            IsConfigured = configured;
            handle.User = GCHandle.Alloc(this, GCHandleType.Normal);
            var callbacks = new NativeMethods.TerminalCallbacks
            {
                Size = (UIntPtr)Marshal.SizeOf<NativeMethods.TerminalCallbacks>(),
                Display = Marshal.GetFunctionPointerForDelegate(DisplayFunction),
                Print = Marshal.GetFunctionPointerForDelegate(PrintFunction),
                Input = Marshal.GetFunctionPointerForDelegate(InputFunction),
                Intermediate = Marshal.GetFunctionPointerForDelegate(IntermediateFunction),
                AbortSent = Marshal.GetFunctionPointerForDelegate(AbortSentFunction),
            };
            int status = NativeMethods.VESKA_terminalSetCallbacks(handle, ref callbacks, GCHandle.ToIntPtr(handle.User));
            if (status == NativeMethods.OK)
                status = NativeMethods.VESKA_terminalSetLateAnswer(handle, LateAnswerFunction, GCHandle.ToIntPtr(handle.User));
            if (status != NativeMethods.OK)
            {
                handle.Dispose();
                throw new InvalidOperationException("the terminal's events could not be set (status " + status + ")");
            }
            thread = new Thread(Work) { IsBackground = true, Name = "Veska " + Name };
            thread.Start();
        }

        internal string Name { get; }
        internal Encoding Encoding { get; }
        internal ILogger? Logger { get; }
        internal bool IsConfigured { get; }
        internal Task Closed => closed.Task;

        internal bool OnThread => Thread.CurrentThread == thread;

        internal Task<Result> Run(Operation operation, Container? request, CancellationToken token)
        {
            if (token.IsCancellationRequested)
                return Task.FromCanceled<Result>(token);
            var job = new Job(operation, request?.Raw ?? Array.Empty<byte>(), token);
            try
            {
                queue.Add(job);
            }
            catch (InvalidOperationException)
            {
                throw new ObjectDisposedException(nameof(Terminal));
            }
            if (token.CanBeCanceled)
                job.Registration = token.Register(() => OnTokenCancelled(job));
            return job.Completion.Task;
        }

        internal CancelOutcome Cancel()
        {
            int outcome;
            try
            {
                using (LogBridge.Enter(this))
                {
                    int status = NativeMethods.VESKA_terminalCancel(handle, out outcome);
                    if (status != NativeMethods.OK)
                        return CancelOutcome.LineDown;
                }
            }
            catch (ObjectDisposedException)
            {
                return CancelOutcome.NotRunning;
            }
            if (outcome == (int)CancelOutcome.NotRunning)
            {
                // The operation may be on its way into the library, which does not know of it yet.
                lock (gate)
                {
                    if (current != null && current.State == JobState.Running)
                    {
                        current.CancelWanted = true;
                        return CancelOutcome.Pending;
                    }
                }
            }
            return (CancelOutcome)outcome;
        }

        // Ends the thread once the operation under way (cancelled when sendCancel) is over; the
        // queued ones never run.
        internal void ShutDown(bool sendCancel)
        {
            if (Interlocked.Exchange(ref shutDown, 1) != 0)
                return;
            queue.CompleteAdding();
            bool running;
            lock (gate)
                running = current != null && current.State == JobState.Running;
            if (running && sendCancel)
                Cancel();
        }

        private TerminalHandle Open(TerminalOptions options, out bool configured)
        {
            IntPtr directory = IntPtr.Zero;
            try
            {
                if (!string.IsNullOrEmpty(options.WorkingDirectory))
                {
                    byte[] bytes = Native.CString(options.WorkingDirectory!, System.Text.Encoding.UTF8);
                    directory = Marshal.AllocHGlobal(bytes.Length);
                    Marshal.Copy(bytes, 0, directory, bytes.Length);
                }
                var native = new NativeMethods.TerminalOptions
                {
                    Size = (UIntPtr)Marshal.SizeOf<NativeMethods.TerminalOptions>(),
                    Port = options.Port,
                    WorkingDirectory = directory,
                };
                int status = NativeMethods.VESKA_terminalOpenWith(ref native, out TerminalHandle opened, out int done);
                if (status != NativeMethods.OK || opened.IsInvalid)
                {
                    opened.Dispose();
                    throw new InvalidOperationException("the terminal could not be made (status " + status + ")");
                }
                configured = done != 0;
                return opened;
            }
            finally
            {
                if (directory != IntPtr.Zero)
                    Marshal.FreeHGlobal(directory);
            }
        }

        private void Work()
        {
            LogBridge.SetThread(this);
            try
            {
                foreach (Job job in queue.GetConsumingEnumerable())
                {
                    bool refused;
                    lock (gate)
                    {
                        if (job.State == JobState.Cancelled)
                            continue;
                        // Queued before a Dispose: never run.
                        refused = Volatile.Read(ref shutDown) != 0;
                        job.State = refused ? JobState.Cancelled : JobState.Running;
                        if (!refused)
                            current = job;
                    }
                    if (refused)
                    {
                        // Outside the lock: a token's callback may be waiting for it.
                        job.Registration.Dispose();
                        job.Completion.TrySetException(new ObjectDisposedException(nameof(Terminal)));
                        continue;
                    }
                    Result? result = null;
                    Exception? failure = null;
                    try
                    {
                        result = Execute(job);
                    }
                    catch (Exception e)
                    {
                        failure = e;
                    }
                    lock (gate)
                    {
                        job.State = JobState.Done;
                        current = null;
                    }
                    job.Registration.Dispose();
                    if (result != null)
                        job.Completion.TrySetResult(result);
                    else
                        job.Completion.TrySetException(failure!);
                }
            }
            finally
            {
                foreach (Job left in queue.GetConsumingEnumerable())
                    left.Completion.TrySetException(new ObjectDisposedException(nameof(Terminal)));
                handle.Dispose();
                closed.TrySetResult(true);
            }
        }

        private Result Execute(Job job)
        {
            var code = new byte[5];
            int status = NativeMethods.VESKA_terminalRun(handle, (int)job.Operation, job.Request.Length > 0 ? job.Request : null,
                                                         (UIntPtr)job.Request.Length, code, out int source, out NativeText dc2, out NativeText dc3);
            using (dc2)
            using (dc3)
            {
                if (status != NativeMethods.OK)
                    throw new InvalidOperationException("the operation could not be run (status " + status + ")");
                int n = Array.IndexOf(code, (byte)0);
                string text = System.Text.Encoding.ASCII.GetString(code, 0, n < 0 ? 4 : n);
                // The rest of the outcome, read on the thread that ran it, before the next run.
                var outcome = new NativeMethods.Outcome { Size = (UIntPtr)Marshal.SizeOf<NativeMethods.Outcome>() };
                if (NativeMethods.VESKA_terminalLastOutcome(handle, ref outcome) != NativeMethods.OK)
                    outcome = default;
                return new Result(job.Operation, text, (ResultSource)source, dc2.ToBytes(), dc3.ToBytes(), Encoding)
                {
                    RequestSent = outcome.RequestSent != 0,
                    Unknown = outcome.Unknown != 0,
                    JournalEntry = outcome.JournalEntry,
                    JournalDegraded = outcome.JournalDegraded != 0,
                };
            }
        }

        private void OnTokenCancelled(Job job)
        {
            lock (gate)
            {
                if (job.State == JobState.Queued)
                {
                    job.State = JobState.Cancelled;
                    job.Completion.TrySetCanceled(job.Token);
                    return;
                }
                if (job.State != JobState.Running)
                    return;
            }
            Cancel();
        }

        private static Session? From(IntPtr user)
        {
            try
            {
                return GCHandle.FromIntPtr(user).Target as Session;
            }
            catch (InvalidOperationException)
            {
                return null;
            }
        }

        private Terminal? Owner => owner.TryGetTarget(out Terminal? t) ? t : null;

        private Operation CurrentOperation
        {
            get
            {
                lock (gate)
                    return current?.Operation ?? Operation.Abort;
            }
        }

        // On the operation's thread, before each event: a cancel that found the library not yet
        // started goes out now.
        private void SendWantedCancel()
        {
            bool wanted;
            lock (gate)
            {
                wanted = current != null && current.CancelWanted;
                if (wanted)
                    current!.CancelWanted = false;
            }
            if (wanted)
                NativeMethods.VESKA_terminalCancel(handle, out _);
        }

        private Container Read(IntPtr dc, UIntPtr size) => Container.FromNative(Native.BytesAt(dc, (long)size.ToUInt64()), Encoding);

        private void Raise(string what, Action<Terminal> raise)
        {
            try
            {
                SendWantedCancel();
                Terminal? t = Owner;
                if (t != null)
                    raise(t);
            }
            catch (Exception e)
            {
                Logger?.LogError(e, "{Terminal}: the {Event} handler failed; the terminal is answered all the same", Name, what);
            }
        }

        private void OnDisplay(IntPtr dc, UIntPtr size) =>
            Raise("DisplayRequested", t => t.RaiseDisplay(new DisplayRequestedEventArgs(CurrentOperation, Read(dc, size))));

        private void OnPrint(IntPtr dc, UIntPtr size) =>
            Raise("PrintRequested", t => t.RaisePrint(new PrintRequestedEventArgs(CurrentOperation, Read(dc, size))));

        private void OnIntermediate(IntPtr dc, UIntPtr size) =>
            Raise("IntermediateMessageReceived", t => t.RaiseIntermediate(new IntermediateMessageReceivedEventArgs(CurrentOperation, Read(dc, size))));

        private void OnInput(IntPtr dc, UIntPtr size, IntPtr answer)
        {
            Container? reply = null;
            Raise("InputRequested", t =>
            {
                var e = new InputRequestedEventArgs(CurrentOperation, Read(dc, size));
                t.RaiseInput(e);
                reply = e.Answer;
            });
            if (reply != null && reply.Raw.Length > 0)
                NativeMethods.VESKA_setAnswer(answer, Native.CString(reply.Raw));
        }

        private void OnLateAnswer(int operation, IntPtr response, UIntPtr size) =>
            Raise("LateAnswerReceived", t => t.RaiseLateAnswer(new LateAnswerReceivedEventArgs((Operation)operation, Read(response, size))));

        private void OnAbortSent(int operation) => Raise("AbortSent", t => t.RaiseAbortSent(new AbortSentEventArgs((Operation)operation)));
    }
}
