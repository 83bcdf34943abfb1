// One method per operation, over RunAsync.
using System.Threading;
using System.Threading.Tasks;

namespace Veska
{
    public sealed partial class Terminal
    {
        /// <summary>F001.</summary>
        public Task<Result> SignOnAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.SignOn, request, cancellationToken);

        /// <summary>F002.</summary>
        public Task<Result> OpenSessionAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.OpenSession, request, cancellationToken);

        /// <summary>F003.</summary>
        public Task<Result> PaymentAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.Payment, request, cancellationToken);

        /// <summary>F031.</summary>
        public Task<Result> RefillCardAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.RefillCard, request, cancellationToken);

        /// <summary>F007, as an operation of its own: succeeds when the request went out.</summary>
        public Task<Result> AbortAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.Abort, request, cancellationToken);

        /// <summary>F009.</summary>
        public Task<Result> CloseSessionAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.CloseSession, request, cancellationToken);

        /// <summary>F00A, with an empty container.</summary>
        public Task<Result> SignOffAsync(CancellationToken cancellationToken = default) => RunAsync(Operation.SignOff, null, cancellationToken);

        /// <summary>F00B.</summary>
        public Task<Result> ManualEndOfDayAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.ManualEndOfDay, request, cancellationToken);

        /// <summary>F00C.</summary>
        public Task<Result> TotalReceiptAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.TotalReceipt, request, cancellationToken);

        /// <summary>F00D.</summary>
        public Task<Result> TransactReceiptDuplicateAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.TransactReceiptDuplicate, request, cancellationToken);

        /// <summary>F00E.</summary>
        public Task<Result> TransactStatusAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.TransactStatus, request, cancellationToken);

        /// <summary>F00F.</summary>
        public Task<Result> EchoTestAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.EchoTest, request, cancellationToken);

        /// <summary>F010.</summary>
        public Task<Result> TransLogAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.TransLog, request, cancellationToken);

        /// <summary>F008.</summary>
        public Task<Result> VoidAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.Void, request, cancellationToken);

        /// <summary>F017.</summary>
        public Task<Result> ETopUpAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.ETopUp, request, cancellationToken);

        /// <summary>F018.</summary>
        public Task<Result> ETopUpStatusAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.ETopUpStatus, request, cancellationToken);

        /// <summary>F019.</summary>
        public Task<Result> EligibilityCheckAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.EligibilityCheck, request, cancellationToken);

        /// <summary>F020.</summary>
        public Task<Result> RecordDiscountAsync(Container? request = null, CancellationToken cancellationToken = default) => RunAsync(Operation.RecordDiscount, request, cancellationToken);

        /// <summary>F003 with the amount in cents under "0004".</summary>
        public Task<Result> PaymentAsync(long cents, CancellationToken cancellationToken = default) => RunAsync(Operation.Payment, new Container(Encoding).Add("0004", cents), cancellationToken);
    }
}
