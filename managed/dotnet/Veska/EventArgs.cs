using System;

namespace Veska
{
    /// <summary>A request of the terminal during an operation.</summary>
    public abstract class TerminalRequestEventArgs : EventArgs
    {
        private protected TerminalRequestEventArgs(Operation operation, Container request)
        {
            Operation = operation;
            Request = request;
        }

        /// <summary>The operation under way.</summary>
        public Operation Operation { get; }

        /// <summary>The terminal's container (read as far as it is well formed).</summary>
        public Container Request { get; }
    }

    /// <summary>A line to show the customer or the cashier (F005).</summary>
    public sealed class DisplayRequestedEventArgs : TerminalRequestEventArgs
    {
        internal DisplayRequestedEventArgs(Operation operation, Container request) : base(operation, request)
        {
        }

        /// <summary>The text to show, item "0020".</summary>
        public string Text => Request.Value("0020");
    }

    /// <summary>A receipt line (F006).</summary>
    public sealed class PrintRequestedEventArgs : TerminalRequestEventArgs
    {
        internal PrintRequestedEventArgs(Operation operation, Container request) : base(operation, request)
        {
        }

        /// <summary>The line to print, item "0021".</summary>
        public string Text => Request.Value("0021");
    }

    /// <summary>The terminal asks the cash register for data (F004).</summary>
    public sealed class InputRequestedEventArgs : TerminalRequestEventArgs
    {
        internal InputRequestedEventArgs(Operation operation, Container request) : base(operation, request)
        {
        }

        /// <summary>The question, item "0022".</summary>
        public string Prompt => Request.Value("0022");

        /// <summary>The cash register's answer, sent to the terminal when the handler returns;
        /// left null, an empty container is sent.</summary>
        public Container? Answer { get; set; }
    }

    /// <summary>A status message of the terminal, as "Connexion..." (F016); nothing is answered
    /// but its acknowledgement.</summary>
    public sealed class IntermediateMessageReceivedEventArgs : TerminalRequestEventArgs
    {
        internal IntermediateMessageReceivedEventArgs(Operation operation, Container request) : base(operation, request)
        {
        }

        /// <summary>The message, item "0023".</summary>
        public string Text => Request.Value("0023");
    }

    /// <summary>An abort request went out.</summary>
    public sealed class AbortSentEventArgs : EventArgs
    {
        internal AbortSentEventArgs(Operation operation)
        {
            Operation = operation;
        }

        /// <summary>The operation it cancels, or <see cref="Veska.Operation.Abort"/> for the
        /// abort as an operation of its own.</summary>
        public Operation Operation { get; }
    }

    /// <summary>The late final response of an earlier operation.</summary>
    public sealed class LateAnswerReceivedEventArgs : EventArgs
    {
        internal LateAnswerReceivedEventArgs(Operation operation, Container response)
        {
            Operation = operation;
            Response = response;
        }

        /// <summary>The earlier operation it answers.</summary>
        public Operation Operation { get; }

        /// <summary>Its final response, as the terminal sent it.</summary>
        public Container Response { get; }

        /// <summary>The code of the response (item "000B"); "" when it has none.</summary>
        public string Code => Response.Value("000B");
    }
}
