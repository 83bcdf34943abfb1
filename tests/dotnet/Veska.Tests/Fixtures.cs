// The real parts the tests run against: the simulator on a pty, and a working directory with
// Config/, Log/ and Journal/ for the library.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;
using Microsoft.Extensions.Logging;
using Xunit;

// The library has one line, one configuration and one working directory per process: the tests
// of this assembly run one at a time.
[assembly: CollectionBehavior(DisableTestParallelization = true)]

namespace Veska.Tests
{
    // veska-tpe-sim --pty, as VESKA_SIM names it; the pty on its output, its frames on its errors.
    internal sealed class Simulator : IDisposable
    {
        // An upper bound for what a test waits for; never a figure a test checks.
        internal static readonly TimeSpan Patience = TimeSpan.FromSeconds(20);

        private readonly Process process;
        private readonly List<string> lines = new List<string>();

        public Simulator(string? scenario = null)
        {
            string program = Environment.GetEnvironmentVariable("VESKA_SIM") ?? "";
            if (!File.Exists(program))
                throw new InvalidOperationException("VESKA_SIM does not name the simulator: '" + program + "'");
            var info = new ProcessStartInfo(program)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                RedirectStandardInput = true,
            };
            info.ArgumentList.Add("--pty");
            if (scenario != null)
            {
                info.ArgumentList.Add("--scenario");
                info.ArgumentList.Add(Path.Combine(AppContext.BaseDirectory, "scenarios", scenario));
            }
            process = Process.Start(info)!;
            string? first = process.StandardOutput.ReadLine();
            if (first == null || !first.StartsWith("/dev/pts/", StringComparison.Ordinal))
            {
                Dispose();
                throw new InvalidOperationException("the simulator gave no pty: " + first);
            }
            PtyPath = first;
            var reader = new Thread(() =>
            {
                string? line;
                while ((line = process.StandardError.ReadLine()) != null)
                    lock (lines)
                    {
                        lines.Add(line);
                        Monitor.PulseAll(lines);
                    }
            }) { IsBackground = true };
            reader.Start();
        }

        public string PtyPath { get; }

        // The register's messages of function fct the simulator has read ("F003").
        public int Requests(string fct)
        {
            lock (lines)
                return lines.Count(l => l.Contains("ECR>TPE IX FFF " + fct, StringComparison.Ordinal));
        }

        // Waits until the register has sent count messages of function fct.
        public bool AwaitRequests(string fct, int count)
        {
            DateTime end = DateTime.UtcNow + Patience;
            lock (lines)
            {
                while (Requests(fct) < count)
                {
                    TimeSpan left = end - DateTime.UtcNow;
                    if (left <= TimeSpan.Zero || !Monitor.Wait(lines, left))
                        return Requests(fct) >= count;
                }
                return true;
            }
        }

        public string Output()
        {
            lock (lines)
                return string.Join("\n", lines);
        }

        public void Dispose()
        {
            if (!process.HasExited)
                process.Kill();
            process.WaitForExit();
            process.Dispose();
        }
    }

    // A working directory for the library, removed afterwards.
    internal sealed class Workspace : IDisposable
    {
        public Workspace(params string[] devices)
        {
            Dir = Path.Combine(Path.GetTempPath(), "veska-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path.Combine(Dir, "Config"));
            Directory.CreateDirectory(Path.Combine(Dir, "Log"));
            if (devices.Length > 0)
                Configure(devices);
        }

        public string Dir { get; }

        // The time-out of a payment's answer, in seconds, for the next Configure.
        public int PaymentTimeout { get; set; } = 5;

        // Short time-outs; devices[i] is the device of port i + 1, never a machine's own.
        public void Configure(params string[] devices)
        {
            var ini = new StringBuilder();
            ini.Append("[TIMEOUTS]\nACKTIMEOUT = 1\nOPRTIMEOUT = 5\nTRNSTIMEOUT = " + PaymentTimeout + "\nENDDAYTIMEOUT = 5\n");
            ini.Append("CALLBACKTIMEOUT = 5\nETOPUPTIMEOUT = 2\n[NETWORK]\nSupport = RS232\n[RS232]\nBAUDRATE = 115200\n");
            for (int i = 0; i < devices.Length; ++i)
                ini.AppendFormat("devicePort{0} = COM{0}\n", i + 1);
            ini.Append("[PARAM]\nTRCMODE = 255\nACK = 0\nCRC = 0\nCBCK = 0\n[COMPORTS]\n");
            for (int i = 0; i < devices.Length; ++i)
            {
                if (!devices[i].StartsWith("/dev/pts/", StringComparison.Ordinal))
                    throw new ArgumentException("only a pty: " + devices[i]);
                ini.AppendFormat("COM{0} = {1}\n", i + 1, devices[i]);
            }
            File.WriteAllText(Path.Combine(Dir, "Config", "ECREFTApi.ini"), ini.ToString());
        }

        public Terminal Open(int port = 1, ILogger? logger = null, string? name = null) =>
            new Terminal(new TerminalOptions { Port = port, WorkingDirectory = Dir, Name = name }, logger);

        public void Dispose()
        {
            // The library's trace of each workspace, for a test that failed (run.sh keeps them).
            string? keep = Environment.GetEnvironmentVariable("VESKA_TEST_TRACES");
            string log = Path.Combine(Dir, "Log");
            if (!string.IsNullOrEmpty(keep) && Directory.Exists(log))
            {
                string to = Path.Combine(keep, Path.GetFileName(Dir));
                Directory.CreateDirectory(to);
                foreach (string file in Directory.GetFiles(log))
                    File.Copy(file, Path.Combine(to, Path.GetFileName(file)), true);
            }
            try
            {
                Directory.Delete(Dir, true);
            }
            catch (IOException)
            {
            }
        }
    }

    // A logger that keeps what it is given.
    internal sealed class ListLogger : ILogger
    {
        public readonly List<(LogLevel Level, int TraceLevel, string Text, string? Terminal)> Entries =
            new List<(LogLevel, int, string, string?)>();

        public IDisposable? BeginScope<TState>(TState state) where TState : notnull => null;

        public bool IsEnabled(LogLevel logLevel) => true;

        public void Log<TState>(LogLevel logLevel, EventId eventId, TState state, Exception? exception, Func<TState, Exception?, string> formatter)
        {
            string? terminal = null;
            if (state is IReadOnlyList<KeyValuePair<string, object?>> values)
                terminal = values.FirstOrDefault(v => v.Key == "Terminal").Value as string;
            lock (Entries)
                Entries.Add((logLevel, eventId.Id, formatter(state, exception), terminal));
        }

        public List<(LogLevel Level, int TraceLevel, string Text, string? Terminal)> Snapshot()
        {
            lock (Entries)
                return Entries.ToList();
        }
    }
}
