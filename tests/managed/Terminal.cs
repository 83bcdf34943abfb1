// A payment terminal on a pty, played from a script by veska-scripted-terminal (see
// ScriptedTerminal.cpp for the script lines). Containers in scripts and frames use \xHH for
// bytes outside printable ASCII.
using System;
using System.Collections.Generic;
using System.Diagnostics;

namespace VESKA_CLIB_45.Tests
{
    internal sealed class Terminal : IDisposable
    {
        private readonly Process process;
        private readonly List<string> frames = new List<string>();
        private readonly List<string> failures = new List<string>();
        private bool finished;

        public string Path { get; private set; }

        public Terminal(params string[] script)
        {
            string program = Environment.GetEnvironmentVariable("VESKA_SCRIPTED_TERMINAL");
            if (string.IsNullOrEmpty(program))
                throw new InvalidOperationException("VESKA_SCRIPTED_TERMINAL is not set");
            var info = new ProcessStartInfo(program)
            {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
            };
            process = Process.Start(info);
            foreach (string line in script)
                process.StandardInput.Write(line + "\n");
            process.StandardInput.Write("start\n");
            process.StandardInput.Flush();
            Path = process.StandardOutput.ReadLine();
            if (string.IsNullOrEmpty(Path))
                throw new InvalidOperationException("the scripted terminal gave no pty");
        }

        // The script's outcome: "" when it ran as written, else its failures.
        public string Finish()
        {
            if (!finished)
            {
                finished = true;
                string line;
                while ((line = process.StandardOutput.ReadLine()) != null && line != "end")
                {
                    if (line.StartsWith("frame "))
                        frames.Add(line.Substring(6));
                    else if (line.StartsWith("fail "))
                        failures.Add(line.Substring(5));
                }
                // The register has read all it will: the terminal may close its line now.
                process.StandardInput.Close();
                process.WaitForExit();
                if (process.ExitCode != 0 && failures.Count == 0)
                    failures.Add("the scripted terminal ended with status " + process.ExitCode);
            }
            return string.Join("\n", failures);
        }

        // The frames the cash register sent, as read.
        public IList<string> Frames
        {
            get
            {
                Finish();
                return frames;
            }
        }

        public static string Result(string code)
        {
            return "000B0004" + code;
        }

        // The frame of a message in the plain dialogue, escaped as Frames shows it.
        public static string Message(string fct, string dc)
        {
            string data = "FFF" + fct + dc;
            int bytes = 0;
            for (int i = 0; i < data.Length; ++bytes)
                i += data[i] != '\\' ? 1 : data[i + 1] == 'x' ? 4 : 2;
            return "DLEDLEDLEDLEDLEIX" + (21 + bytes).ToString("D4") + data;
        }

        public void Dispose()
        {
            if (!process.HasExited)
                process.Kill();
            process.Dispose();
        }
    }
}
