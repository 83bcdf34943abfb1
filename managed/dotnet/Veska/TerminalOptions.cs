using System.Text;

namespace Veska
{
    /// <summary>How to open a terminal.</summary>
    public sealed class TerminalOptions
    {
        /// <summary>The terminal's name in logs and in the service collection; "COM" and the
        /// port when left null.</summary>
        public string? Name { get; set; }

        /// <summary>The port of Config/ECREFTApi.ini: 1 is COM1, whose device
        /// <c>[RS232] devicePort1</c> and <c>[COMPORTS]</c> name.</summary>
        public int Port { get; set; } = 1;

        /// <summary>The directory holding Config/, Log/ and Journal/; null for the current
        /// directory. The library has one such directory for the process: each terminal opened
        /// chooses it for all, until the next.</summary>
        public string? WorkingDirectory { get; set; }

        /// <summary>The encoding of the terminal's texts; null for code page 1252.</summary>
        public Encoding? Encoding { get; set; }

        internal string DisplayName => string.IsNullOrEmpty(Name) ? "COM" + Port : Name!;
    }
}
