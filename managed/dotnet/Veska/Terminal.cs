using System;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging;

namespace Veska
{
    /// <summary>A payment terminal on one port of Config/ECREFTApi.ini.</summary>
    /// <remarks>
    /// <para>Threads. Each terminal has a thread of its own, named "Veska" and the terminal's
    /// name, that runs its operations one after the other, in the order they were asked for: an
    /// operation never holds a thread of the pool while it waits for the terminal. The events
    /// (<see cref="DisplayRequested"/>, <see cref="PrintRequested"/>,
    /// <see cref="InputRequested"/>, <see cref="IntermediateMessageReceived"/>,
    /// <see cref="LateAnswerReceived"/>) are raised on that
    /// thread, in the middle of the operation, before the terminal is answered: keep handlers
    /// short, and marshal to a UI thread yourself (a handler that waits for the UI thread while
    /// the UI thread waits for the operation never returns). <see cref="AbortSent"/> is raised on
    /// the thread that sent the abort. The tasks complete on the thread pool, never on the
    /// terminal's thread. A handler that throws is logged; the terminal is answered as if it had
    /// returned.</para>
    /// <para>One operation at a time for the library's line: an operation asked for while
    /// another of the process runs on the same line ends at once with "106C".</para>
    /// <para>Cancelling: a token cancelled before the operation starts cancels its task and
    /// sends nothing; one cancelled while the operation runs sends the abort request at once
    /// (as <see cref="Cancel"/>), and the task then completes, not cancelled, with the
    /// terminal's answer: often its refusal, but an approval already on its way stays an
    /// approval, and the till must honour it.</para>
    /// <para>Logging: the library's trace entries (as many as the configuration's TRCMODE lets
    /// through, card numbers masked) go to the logger given, at their level
    /// (<see cref="VeskaLogging.LevelOf"/>), with the terminal's name.</para>
    /// </remarks>
    public sealed partial class Terminal : IDisposable
#if NET8_0_OR_GREATER
        , IAsyncDisposable
#endif
    {
        private readonly Session session;
        private int disposed;

        /// <summary>Opens the terminal of a port: reads Config/ECREFTApi.ini and opens the line
        /// it names. A configuration that cannot be read still gives a terminal
        /// (<see cref="IsConfigured"/> false), whose operations end with "1068".</summary>
        public Terminal(TerminalOptions options, ILogger? logger = null)
        {
            if (options == null)
                throw new ArgumentNullException(nameof(options));
            session = new Session(this, options, logger);
            Port = options.Port;
        }

        /// <summary>The same for a port and a working directory (null: the current one).</summary>
        public Terminal(int port, string? workingDirectory = null, ILogger? logger = null)
            : this(new TerminalOptions { Port = port, WorkingDirectory = workingDirectory }, logger)
        {
        }

        /// <summary>Ends the terminal's thread if nobody disposed it.</summary>
        ~Terminal()
        {
            // Null when the constructor threw.
            session?.ShutDown(false);
        }

        /// <summary>Its name, in logs.</summary>
        public string Name => session.Name;

        /// <summary>Its port.</summary>
        public int Port { get; }

        /// <summary>Whether the configuration was read.</summary>
        public bool IsConfigured => session.IsConfigured;

        /// <summary>The encoding of its texts.</summary>
        public Encoding Encoding => session.Encoding;

        /// <summary>A line to show (F005). Raised on the terminal's thread.</summary>
        public event EventHandler<DisplayRequestedEventArgs>? DisplayRequested;

        /// <summary>A receipt line (F006). Raised on the terminal's thread.</summary>
        public event EventHandler<PrintRequestedEventArgs>? PrintRequested;

        /// <summary>The terminal asks for data (F004): set <see cref="InputRequestedEventArgs.Answer"/>
        /// before returning. Raised on the terminal's thread.</summary>
        public event EventHandler<InputRequestedEventArgs>? InputRequested;

        /// <summary>A status message of the terminal (F016). Raised on the terminal's thread.</summary>
        public event EventHandler<IntermediateMessageReceivedEventArgs>? IntermediateMessageReceived;

        /// <summary>An abort request went out, from <see cref="Cancel"/>, a cancelled token or
        /// <see cref="Operation.Abort"/>. Raised on the thread that sent it: the one that
        /// cancelled, or the terminal's when the abort waited for the request.</summary>
        public event EventHandler<AbortSentEventArgs>? AbortSent;

        /// <summary>The final response of an earlier operation that had ended without it (its
        /// wait ran out, or its line went down), read during a later one: never that later
        /// operation's answer. The earlier operation's journal entry is settled from it; the till
        /// settles the sale it belongs to. Raised on the terminal's thread.</summary>
        public event EventHandler<LateAnswerReceivedEventArgs>? LateAnswerReceived;

        /// <summary>Runs an operation on the terminal's thread.</summary>
        /// <exception cref="ObjectDisposedException">The terminal is disposed.</exception>
        public Task<Result> RunAsync(Operation operation, Container? request = null, CancellationToken cancellationToken = default)
        {
            if (Volatile.Read(ref disposed) != 0)
                throw new ObjectDisposedException(nameof(Terminal));
            return session.Run(operation, request, cancellationToken);
        }

        /// <summary>Runs an operation and waits for its result. From one of this terminal's
        /// own event handlers, the operation ends at once with "106C" and sends nothing.</summary>
        public Result Run(Operation operation, Container? request = null)
        {
            if (session.OnThread)
                return new Result(operation, "106C", ResultSource.Busy, Encoding.ASCII.GetBytes("00080004106C"), Array.Empty<byte>(), Encoding);
            return RunAsync(operation, request).GetAwaiter().GetResult();
        }

        /// <summary>Asks the terminal to abort the operation this terminal runs, from any thread,
        /// without waiting for it: the operation then ends with the terminal's answer.</summary>
        public CancelOutcome Cancel() => session.Cancel();

        /// <summary>Sends the abort to an operation under way and waits for it to end (its
        /// task still gets the terminal's answer), fails the operations still queued with
        /// <see cref="ObjectDisposedException"/>, and closes the line before it returns: the
        /// library has one line per port, and a terminal opened next must not lose it to this
        /// one's close. From one of this terminal's event handlers it cannot wait for the
        /// operation it is in: the line then closes once that operation has ended
        /// (<see cref="Closed"/>).</summary>
        public void Dispose()
        {
            if (Interlocked.Exchange(ref disposed, 1) == 0)
            {
                session.ShutDown(true);
                GC.SuppressFinalize(this);
            }
            if (!session.OnThread)
                session.Closed.GetAwaiter().GetResult();
        }

        /// <summary>A task that completes when the line is closed, after
        /// <see cref="Dispose"/>.</summary>
        public Task Closed => session.Closed;

#if NET8_0_OR_GREATER
        /// <summary>As <see cref="Dispose"/>, without blocking the caller: completes once the
        /// line is closed.</summary>
        public ValueTask DisposeAsync()
        {
            if (Interlocked.Exchange(ref disposed, 1) == 0)
            {
                session.ShutDown(true);
                GC.SuppressFinalize(this);
            }
            return new ValueTask(session.Closed);
        }
#endif

        internal void RaiseDisplay(DisplayRequestedEventArgs e) => DisplayRequested?.Invoke(this, e);
        internal void RaisePrint(PrintRequestedEventArgs e) => PrintRequested?.Invoke(this, e);
        internal void RaiseInput(InputRequestedEventArgs e) => InputRequested?.Invoke(this, e);
        internal void RaiseIntermediate(IntermediateMessageReceivedEventArgs e) => IntermediateMessageReceived?.Invoke(this, e);
        internal void RaiseAbortSent(AbortSentEventArgs e) => AbortSent?.Invoke(this, e);
        internal void RaiseLateAnswer(LateAnswerReceivedEventArgs e) => LateAnswerReceived?.Invoke(this, e);
    }
}
