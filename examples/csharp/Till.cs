// A console cash register on the modern .NET interface: async/await, instance events and typed
// results. Run it in a directory holding Config/ECREFTApi.ini, for example against
// `veska-tpe-sim --pty`:
//
//   mono Till.exe 1250
using System;
using System.Threading.Tasks;
using Veska;

public static class Till
{
    public static int Main(string[] args)
    {
        long cents = args.Length > 0 ? long.Parse(args[0]) : 1250;
        return SellAsync(cents).GetAwaiter().GetResult();
    }

    private static async Task<int> SellAsync(long cents)
    {
        using (var terminal = new Terminal(1))
        {
            if (!terminal.Configured)
            {
                Console.Error.WriteLine("till: Config/ECREFTApi.ini could not be read");
                return 2;
            }
            // Raised on the operation's thread: a console may write from there.
            terminal.DisplayRequested += (sender, e) => Console.WriteLine("screen: " + e.Request.Value("0020"));
            terminal.PrintRequested += (sender, e) => Console.WriteLine("receipt: " + e.Request.Value("0021"));
            terminal.IntermediateMessage += (sender, e) => Console.WriteLine("status: " + e.Request.Value("0023"));

            Result signOn = await terminal.SignOnAsync(new Container());
            Console.WriteLine("sign-on: " + signOn.Code + " " + signOn.EnglishMessage);

            Result sale = await terminal.PaymentAsync(cents, System.Threading.CancellationToken.None);
            Console.WriteLine("sale: " + sale.Code + " (" + sale.Source + ") " + sale.EnglishMessage);
            if (sale.Ok)
                Console.WriteLine("authorisation: " + sale.Response.Value("0014"));
            return sale.Ok ? 0 : 1;
        }
    }
}
