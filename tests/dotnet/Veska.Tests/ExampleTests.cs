// The console till of examples/dotnet on the generic host: a sale with the library's trace in
// its console log, and one cancelled by Ctrl-C that ends with the terminal's answer.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using Xunit;

namespace Veska.Tests
{
    public class ExampleTests
    {
        private static readonly Lazy<string> Built = new Lazy<string>(Build);

        [DllImport("libc", SetLastError = true)]
        private static extern int kill(int pid, int signal);

        private const int SIGINT = 2;

        // The example, built once into a folder of its own.
        private static string Build()
        {
            string source = Environment.GetEnvironmentVariable("VESKA_SOURCE_DIR")
                            ?? throw new InvalidOperationException("VESKA_SOURCE_DIR is not set: run tests/dotnet/run.sh");
            string output = Path.Combine(Path.GetTempPath(), "veska-dotnet-till-" + Guid.NewGuid().ToString("N"));
            var info = new ProcessStartInfo("dotnet") { UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true };
            // Its intermediate files too: the source tree stays as it is.
            foreach (string a in new[] { "build", Path.Combine(source, "examples", "dotnet"), "-c", "Release", "-o", output,
                                         "--artifacts-path", output + ".artifacts", "-nologo" })
                info.ArgumentList.Add(a);
            string? native = Environment.GetEnvironmentVariable("VESKA_NATIVE_DIR");
            if (native != null)
                info.ArgumentList.Add("-p:VeskaNativeDir=" + native);
            foreach (string key in info.Environment.Keys.Where(k => k.StartsWith("MSBuild", StringComparison.OrdinalIgnoreCase)).ToList())
                info.Environment.Remove(key);
            info.Environment["MSBUILDDISABLENODEREUSE"] = "1";
            using Process p = Process.Start(info)!;
            var err = p.StandardError.ReadToEndAsync();
            string text = p.StandardOutput.ReadToEnd();
            p.WaitForExit();
            if (p.ExitCode != 0)
                throw new InvalidOperationException("the example did not build:\n" + text + err.Result);
            return output;
        }

        private static Process Start(Workspace ws)
        {
            var info = new ProcessStartInfo("dotnet")
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                WorkingDirectory = ws.Dir,
            };
            foreach (string a in new[] { Path.Combine(Built.Value, "Till.dll"), "--contentRoot", Built.Value, "--Amount", "990" })
                info.ArgumentList.Add(a);
            return Process.Start(info)!;
        }

        private static (int Status, string Output) Finish(Process p)
        {
            var err = p.StandardError.ReadToEndAsync();
            string output = p.StandardOutput.ReadToEnd();
            p.WaitForExit();
            return (p.ExitCode, output + err.Result);
        }

        [Fact]
        public void ASaleLogsTheTerminalsTraceAndItsResult()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            using Process till = Start(ws);
            (int status, string output) = Finish(till);
            Assert.True(status == 0, output);
            Assert.Contains("screen: Inserez carte", output);
            Assert.Contains("sale: 0000 (Terminal) Completed successfully.", output);
            Assert.Contains("Till: ********** Payment - Debut", output);
            Assert.Equal(1, sim.Requests("F003  0004=\"990\""));
        }

        [Fact]
        public void CtrlCCancelsTheSaleWhichEndsWithTheTerminalsAnswer()
        {
            using var sim = new Simulator("abortable.json");
            using var ws = new Workspace(sim.PtyPath);
            using Process till = Start(ws);
            Assert.True(sim.AwaitRequests("F005", 1), sim.Output());
            Assert.Equal(0, kill(till.Id, SIGINT));
            (int status, string output) = Finish(till);
            Assert.Equal(1, status);
            Assert.Contains("abort sent: Payment", output);
            Assert.Contains("sale: 1019 (Terminal)", output);
            Assert.Equal(1, sim.Requests("F007"));
        }
    }
}
