// A failed test prints what the library traced in its workspace: a failure seen once on a busy
// machine then says what the library did meanwhile.
using System;
using NUnit.Framework;

namespace VESKA_CLIB_45.Tests
{
    public abstract class TraceOnFailure
    {
        [SetUp]
        public void ForgetTheLastTrace()
        {
            Workspace.LastTrace = null;
        }

        [TearDown]
        public void PrintTheTraceOfAFailure()
        {
            if (TestContext.CurrentContext.Result.Status == TestStatus.Failed && Workspace.LastTrace != null)
                Console.WriteLine(Workspace.LastTrace);
        }
    }
}
