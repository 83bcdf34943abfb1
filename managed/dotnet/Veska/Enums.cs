namespace Veska
{
    /// <summary>The operations of a terminal, by the names and numbers of the library's C
    /// interface (never renumbered).</summary>
    public enum Operation
    {
        /// <summary>F001; the request may carry time-outs in seconds under "0006", "0007" and "0035".</summary>
        SignOn = 0,
        /// <summary>F002.</summary>
        OpenSession = 1,
        /// <summary>F003: a payment, the amount in cents under "0004".</summary>
        Payment = 2,
        /// <summary>F031.</summary>
        RefillCard = 3,
        /// <summary>F007, as an operation of its own between operations; while an operation
        /// runs, <see cref="Terminal.Cancel"/> is the call.</summary>
        Abort = 4,
        /// <summary>F009.</summary>
        CloseSession = 5,
        /// <summary>F00A, with an empty container; the code is the response's own.</summary>
        SignOff = 6,
        /// <summary>F00B.</summary>
        ManualEndOfDay = 7,
        /// <summary>F00C.</summary>
        TotalReceipt = 8,
        /// <summary>F00D.</summary>
        TransactReceiptDuplicate = 9,
        /// <summary>F00E.</summary>
        TransactStatus = 10,
        /// <summary>F00F.</summary>
        EchoTest = 11,
        /// <summary>F010.</summary>
        TransLog = 12,
        /// <summary>F008.</summary>
        Void = 13,
        /// <summary>F017.</summary>
        ETopUp = 14,
        /// <summary>F018.</summary>
        ETopUpStatus = 15,
        /// <summary>F019.</summary>
        EligibilityCheck = 16,
        /// <summary>F020.</summary>
        RecordDiscount = 17,
    }

    /// <summary>Where a result's code came from.</summary>
    public enum ResultSource
    {
        /// <summary>The terminal's final response carried the code.</summary>
        Terminal = 0,
        /// <summary>"106B": the terminal did not answer in time.</summary>
        Timeout = 1,
        /// <summary>"1068": no usable line, a refused or malformed exchange, an unexpected reply.</summary>
        LineFailure = 2,
        /// <summary>"1068": a final response without a result code.</summary>
        NoResultCode = 3,
        /// <summary>"1100": a final response without data.</summary>
        EmptyResponse = 4,
        /// <summary>"106C": another operation was under way; nothing was sent.</summary>
        Busy = 5,
        /// <summary>An abort request went out; no answer is awaited.</summary>
        AbortSent = 6,
        /// <summary>No result item at all.</summary>
        None = 7,
    }

    /// <summary>What <see cref="Terminal.Cancel"/> did.</summary>
    public enum CancelOutcome
    {
        /// <summary>The abort request went out; the operation ends with the terminal's answer.</summary>
        Sent = 0,
        /// <summary>No operation of this terminal was under way: nothing was sent.</summary>
        NotRunning = 1,
        /// <summary>The line is down or closed: nothing was sent.</summary>
        LineDown = 2,
        /// <summary>The operation's request was not yet on the line: the abort goes out right
        /// after it, or not at all if the operation ends without sending its request.</summary>
        Pending = 3,
    }
}
