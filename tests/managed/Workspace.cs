// A temporary working directory with Config/ and Log/, made the current directory while it
// lives, as a cash-register application's directory would be.
using System;
using System.IO;
using System.Text;

namespace VESKA_CLIB_45.Tests
{
    internal sealed class Workspace : IDisposable
    {
        private readonly string previous;

        public string Dir { get; private set; }

        public Workspace()
        {
            previous = Environment.CurrentDirectory;
            Dir = Path.Combine(Path.GetTempPath(), "veska-managed-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path.Combine(Dir, "Config"));
            Directory.CreateDirectory(Path.Combine(Dir, "Log"));
            Environment.CurrentDirectory = Dir;
            // The serial port's lock files: each test its own, or parallel tests would wait on
            // each other's reads.
            Environment.SetEnvironmentVariable("XDG_RUNTIME_DIR", Dir);
        }

        // A configuration with short time-outs; devices[i] is the device of port i + 1.
        public void Configure(params string[] devices)
        {
            // An empty device would leave the port to fall back to the machine's /dev/ttyS<n-1>.
            foreach (var device in devices)
                if (string.IsNullOrEmpty(device))
                    throw new ArgumentException("no line for a port: the library would open a serial device of this machine");
            var ini = new StringBuilder();
            ini.Append("[TIMEOUTS]\nACKTIMEOUT = 1\nOPRTIMEOUT = 2\nTRNSTIMEOUT = 2\nENDDAYTIMEOUT = 2\n");
            ini.Append("CALLBACKTIMEOUT = 2\nETOPUPTIMEOUT = 2\n");
            ini.Append("[NETWORK]\nSupport = RS232\n");
            ini.Append("[RS232]\nBAUDRATE = 115200\n");
            for (int i = 0; i < devices.Length; ++i)
                ini.AppendFormat("devicePort{0} = COM{0}\n", i + 1);
            ini.Append("[PARAM]\nTRCMODE = 255\nACK = 0\nCRC = 0\nCBCK = 0\n");
            ini.Append("[COMPORTS]\n");
            for (int i = 0; i < devices.Length; ++i)
                ini.AppendFormat("COM{0} = {1}\n", i + 1, devices[i]);
            File.WriteAllText(Path.Combine(Dir, "Config", "ECREFTApi.ini"), ini.ToString());
        }

        // What the library traced in the last workspace disposed, for a test that failed.
        internal static string LastTrace { get; set; }

        public void Dispose()
        {
            LastTrace = ReadTrace();
            Environment.CurrentDirectory = previous;
            try
            {
                Directory.Delete(Dir, true);
            }
            catch (IOException)
            {
            }
        }

        private string ReadTrace()
        {
            var text = new StringBuilder("the library's trace in " + Dir + ":");
            string log = Path.Combine(Dir, "Log");
            if (!Directory.Exists(log))
                return text.Append(" no Log directory").ToString();
            foreach (string file in Directory.GetFiles(log))
            {
                string content = File.ReadAllText(file);
                const int keep = 8000;
                if (content.Length > keep)
                    content = "..." + content.Substring(content.Length - keep);
                text.Append("\n== ").Append(Path.GetFileName(file)).Append("\n").Append(content);
            }
            return text.ToString();
        }
    }
}
