// The managed face of the VESKA ECR-EFT library: the same operations as the native API
// object, with managed strings. Every operation returns 0; the outcome is in DC2 (the result
// item "0008" "0004" <code>) and DC3 (the terminal's final response container).
//
// All objects share one native API object, the newest: each construction creates it and
// registers the forwarders on it, and lets the one it replaces go (its line closes unless the
// new one is for the same port). Each construction also resets
// the three handlers to do-nothing defaults: set your own after constructing.
//
// Strings: what you send goes out as ASCII ('?' for any other character) and ends at the
// first U+0000; what comes back is read in code page 1252. Calls must not overlap, and no
// operation may be started from a handler.
// The legacy surface is documented in managed/README.md; its XML documentation stays as it was.
#pragma warning disable 1591
namespace VESKA_CLIB_45
{
    public class VESKAAPI
    {
        public static dlgtOutPut dDisplay;
        public static dlgtOutPut dPrint;
        public static dlgtIOCom dECRInput;

#pragma warning disable 0414 // kept for what the object was made for; nothing reads it
        private short PortID;
#pragma warning restore 0414

        public delegate int dlgtOutPut(string DC1);
        public delegate int dlgtCallBack(string DC2, string DC3);
        public delegate int dlgtIOCom(string DC1, string DC2, string DC3);

        public VESKAAPI(int PortID)
        {
            initAPI(PortID);
        }

        public VESKAAPI()
        {
            initAPI(1);
        }

        private void initAPI(int PortID)
        {
            this.PortID = unchecked((short)PortID);
            System.IntPtr created = NativeMethods.VESKA_newAPI(PortID);
            if (created == System.IntPtr.Zero)
                throw new System.OutOfMemoryException("veska_api: no memory for a new API object");
            System.IntPtr previous = Bridge.api;
            Bridge.api = created;
            Bridge.Register(created);
            // No object reaches the earlier native object any more.
            if (previous != System.IntPtr.Zero)
                NativeMethods.VESKA_delAPI(previous);
            dDisplay = new dlgtOutPut(Bridge.mDisplay);
            dPrint = new dlgtOutPut(Bridge.mPrint);
            dECRInput = new dlgtIOCom(Bridge.mECRInput);
        }

        private static int Run(Veska.Operation operation, string DC1, ref string DC2,
                               ref string DC3)
        {
            string out2, out3;
            Bridge.Call(operation, DC1, out out2, out out3);
            DC2 = out2;
            DC3 = out3;
            return 0;
        }

        public int SignOn(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.SignOn, DC1, ref DC2, ref DC3);
        }

        public int OpenSession(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.OpenSession, DC1, ref DC2, ref DC3);
        }

        public int Payment(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.Payment, DC1, ref DC2, ref DC3);
        }

        public int RefillCard(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.RefillCard, DC1, ref DC2, ref DC3);
        }

        // No answer is awaited: on success DC2 is empty.
        public int Abort(string DC1, ref string DC2)
        {
            string out2, unused;
            Bridge.Call(Veska.Operation.Abort, DC1, out out2, out unused);
            DC2 = out2;
            return 0;
        }

        public int CloseSession(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.CloseSession, DC1, ref DC2, ref DC3);
        }

        // Sends an empty container; only the response container comes back.
        public int SignOff(ref string DC3)
        {
            string unused, out3;
            Bridge.Call(Veska.Operation.SignOff, string.Empty, out unused, out out3);
            DC3 = out3;
            return 0;
        }

        public int ManualEndOfDay(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.ManualEndOfDay, DC1, ref DC2, ref DC3);
        }

        public int TotalReceipt(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.TotalReceipt, DC1, ref DC2, ref DC3);
        }

        public int TransactReceiptDuplicate(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.TransactReceiptDuplicate, DC1, ref DC2, ref DC3);
        }

        public int TransactStatus(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.TransactStatus, DC1, ref DC2, ref DC3);
        }

        public int EchoTest(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.EchoTest, DC1, ref DC2, ref DC3);
        }

        public int TransLog(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.TransLog, DC1, ref DC2, ref DC3);
        }

        public int Void(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.Void, DC1, ref DC2, ref DC3);
        }

        public int ETopUp(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.ETopUp, DC1, ref DC2, ref DC3);
        }

        public int ETopUpStatus(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.ETopUpStatus, DC1, ref DC2, ref DC3);
        }

        public int EligibilityCheck(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.EligibilityCheck, DC1, ref DC2, ref DC3);
        }

        public int RecordDiscount(string DC1, ref string DC2, ref string DC3)
        {
            return Run(Veska.Operation.RecordDiscount, DC1, ref DC2, ref DC3);
        }
    }
}
