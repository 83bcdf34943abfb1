// A console till: one sale on the terminal of appsettings.json ("Veska:Terminals"), the
// library's trace in the console log, and Ctrl-C to cancel the sale while the customer holds
// the card. The terminal decides how the sale ends: a card already approved stays approved.
//
//   dotnet run -- --Amount 1250 [--Veska:Terminals:Till:WorkingDirectory DIR]
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Hosting;
using Microsoft.Extensions.Logging;
using Veska;

HostApplicationBuilder builder = Host.CreateApplicationBuilder(args);
builder.Services.AddVeskaTerminals(builder.Configuration.GetSection("Veska:Terminals"));
builder.Services.AddHostedService<Sale>();
// The sale's last answer is worth the wait after Ctrl-C.
builder.Services.Configure<HostOptions>(o => o.ShutdownTimeout = TimeSpan.FromSeconds(60));
await builder.Build().RunAsync();
return Environment.ExitCode;

internal sealed class Sale(Terminal terminal, ILogger<Sale> logger, IConfiguration configuration, IHostApplicationLifetime lifetime)
    : BackgroundService
{
    protected override async Task ExecuteAsync(CancellationToken stoppingToken)
    {
        // Raised on the terminal's own thread, in the middle of the sale.
        terminal.DisplayRequested += (_, e) => logger.LogInformation("screen: {Text}", e.Text);
        terminal.PrintRequested += (_, e) => logger.LogInformation("receipt: {Line}", e.Text);
        terminal.AbortSent += (_, e) => logger.LogWarning("abort sent: {Operation}", e.Operation);
        long cents = configuration.GetValue("Amount", 1250L);
        // Ctrl-C stops the host, which cancels stoppingToken: the abort goes to the terminal at
        // once and the sale still ends with the terminal's answer.
        Result sale = await terminal.PaymentAsync(cents, stoppingToken);
        logger.LogInformation("sale: {Code} ({Source}) {Message}", sale.Code, sale.Source, sale.EnglishMessage);
        Environment.ExitCode = sale.IsSuccess ? 0 : 1;
        lifetime.StopApplication();
    }
}
