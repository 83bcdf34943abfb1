// The package as a new project gets it: its layout, and a clean console project that adds it
// from a folder, restores without the network, builds and pays against the simulator.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.IO.Compression;
using System.Linq;
using Xunit;

namespace Veska.Tests
{
    public class PackageTests
    {
        private static string Packages => Environment.GetEnvironmentVariable("VESKA_PACKAGES")
                                          ?? throw new InvalidOperationException("VESKA_PACKAGES names no folder: run tests/dotnet/run.sh");

        private static string Version => Environment.GetEnvironmentVariable("VESKA_PACKAGE_VERSION")
                                         ?? throw new InvalidOperationException("VESKA_PACKAGE_VERSION is not set: run tests/dotnet/run.sh");

        [Fact]
        public void ThePackageCarriesTheNativeLibraryTheDocsAndWhereItCameFrom()
        {
            string nupkg = Path.Combine(Packages, "Veska." + Version + ".nupkg");
            using ZipArchive zip = ZipFile.OpenRead(nupkg);
            var names = zip.Entries.Select(e => e.FullName).ToHashSet();
            foreach (string expected in new[]
                     {
                         "runtimes/linux-x64/native/libveska_api.so", "lib/netstandard2.0/Veska.dll", "lib/netstandard2.0/Veska.xml",
                         "lib/net8.0/Veska.dll", "lib/net8.0/Veska.xml", "README.md", "LICENSE",
                     })
                Assert.Contains(expected, names);
            // The Windows library where the MinGW build made it (run.sh says so), and never a
            // name of it without the file.
            if (Environment.GetEnvironmentVariable("VESKA_WINDOWS_DLL") == "1")
                Assert.Contains("runtimes/win-x64/native/veska_api.dll", names);
            else
                Assert.DoesNotContain(names, n => n.StartsWith("runtimes/win-x64/", StringComparison.Ordinal));
            ZipArchiveEntry native = zip.GetEntry("runtimes/linux-x64/native/libveska_api.so")!;
            Assert.True(native.Length > 100_000, "the native library is a file, not a link: " + native.Length + " bytes");
            using var nuspec = new StreamReader(zip.Entries.Single(e => e.FullName.EndsWith(".nuspec", StringComparison.Ordinal)).Open());
            string text = nuspec.ReadToEnd();
            Assert.Contains("<id>Veska</id>", text);
            Assert.Contains("<version>" + Version + "</version>", text);
            string? commit = Environment.GetEnvironmentVariable("VESKA_COMMIT");
            if (!string.IsNullOrEmpty(commit))
                Assert.Contains("commit=\"" + commit + "\"", text);
            Assert.Contains("Microsoft.Extensions.Logging.Abstractions", text);
        }

        private static string Dotnet(string dir, params string[] args)
        {
            var info = new ProcessStartInfo("dotnet")
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                WorkingDirectory = dir,
            };
            foreach (string a in args)
                info.ArgumentList.Add(a);
            // The test host's own build settings are not the new project's.
            foreach (string key in info.Environment.Keys.Where(k => k.StartsWith("MSBuild", StringComparison.OrdinalIgnoreCase)).ToList())
                info.Environment.Remove(key);
            info.Environment["MSBUILDDISABLENODEREUSE"] = "1";
            info.Environment["DOTNET_CLI_TELEMETRY_OPTOUT"] = "1";
            info.Environment["DOTNET_NOLOGO"] = "1";
            using Process p = Process.Start(info)!;
            var err = p.StandardError.ReadToEndAsync();
            string output = p.StandardOutput.ReadToEnd();
            p.WaitForExit();
            Assert.True(p.ExitCode == 0, "dotnet " + string.Join(" ", args) + " failed:\n" + output + err.Result);
            return output;
        }

        [Fact]
        public void ACleanConsoleProjectRestoresBuildsAndPaysWithThePackage()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            string dir = Path.Combine(ws.Dir, "app");
            Directory.CreateDirectory(dir);
            // Local folders only: this package, and the packages this machine has restored or
            // carries. The package is unpacked afresh, whatever an earlier run left.
            string restored = Dotnet(ws.Dir, "nuget", "locals", "global-packages", "--list").Trim();
            restored = restored.Substring(restored.IndexOf(':') + 1).Trim();
            var feeds = new List<string> { Packages, restored, "/opt/nuget/packages" };
            File.WriteAllText(Path.Combine(ws.Dir, "NuGet.config"),
                              "<configuration><config><add key=\"globalPackagesFolder\" value=\"" + Path.Combine(ws.Dir, "nuget") + "\" /></config>"
                              + "<packageSources><clear />"
                              + string.Concat(feeds.Where(Directory.Exists).Select((f, i) => "<add key=\"local" + i + "\" value=\"" + f + "\" />"))
                              + "</packageSources></configuration>");
            Dotnet(dir, "new", "console", "--force");
            // The restore after it reads the folders of NuGet.config, the package's dependencies
            // among them (add's own restore would read the package's folder alone).
            Dotnet(dir, "add", "package", "Veska", "--version", Version, "--source", Packages, "--no-restore");
            Dotnet(dir, "restore");
            File.WriteAllText(Path.Combine(dir, "Program.cs"), @"
using Veska;
using var terminal = new Terminal(1, args[0]);
terminal.DisplayRequested += (_, e) => Console.WriteLine(""display: "" + e.Text);
Result r = await terminal.PaymentAsync(1250);
Console.WriteLine(""result: "" + r.Code + "" "" + r.Source + "" "" + r.Response.Value(""0004""));
");
            string output = Dotnet(dir, "run", "--", ws.Dir);
            Assert.Contains("display: Inserez carte", output);
            Assert.Contains("result: 0000 Terminal 1250", output);
            Assert.Equal(1, sim.Requests("F003"));
        }
    }
}
