// Terminals registered from configuration, opened when asked for and disposed with the provider.
using System;
using System.Collections.Generic;
using System.Threading.Tasks;
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.DependencyInjection;
using Xunit;

namespace Veska.Tests
{
    public class ServicesTests
    {
        [Fact]
        public async Task TerminalsComeFromConfigurationAndGoWithTheProvider()
        {
            using var sim = new Simulator();
            using var ws = new Workspace(sim.PtyPath);
            IConfiguration config = new ConfigurationBuilder()
                .AddInMemoryCollection(new Dictionary<string, string?>
                {
                    ["Veska:Terminals:Front:Port"] = "1",
                    ["Veska:Terminals:Front:WorkingDirectory"] = ws.Dir,
                    ["Veska:Terminals:Front:Encoding"] = "utf-8",
                })
                .Build();
            var services = new ServiceCollection().AddVeskaTerminals(config.GetSection("Veska:Terminals"));
            Terminal t;
            using (ServiceProvider provider = services.BuildServiceProvider())
            {
                t = provider.GetRequiredService<Terminal>();
                Assert.Same(t, provider.GetRequiredKeyedService<Terminal>("Front"));
                Assert.Same(t, provider.GetRequiredService<TerminalCollection>()["front"]);
                Assert.Equal(new[] { "Front" }, provider.GetRequiredService<TerminalCollection>());
                Assert.Equal("Front", t.Name);
                Assert.Equal("utf-8", t.Encoding.WebName);
                Assert.Throws<KeyNotFoundException>(() => provider.GetRequiredService<TerminalCollection>()["Back"]);
                Assert.Equal("0000", (await t.EchoTestAsync()).Code);
            }
            Assert.Throws<ObjectDisposedException>(() => { _ = t.RunAsync(Operation.EchoTest); });
            await t.Closed.WaitAsync(Simulator.Patience);
        }

        [Fact]
        public void APortThatIsNotANumberIsRefused()
        {
            IConfiguration config = new ConfigurationBuilder()
                .AddInMemoryCollection(new Dictionary<string, string?> { ["T:A:Port"] = "COM1" })
                .Build();
            Assert.Throws<FormatException>(() => new ServiceCollection().AddVeskaTerminals(config.GetSection("T")));
        }
    }
}
