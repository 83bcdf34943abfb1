// A console cash register on the modern .NET interface: async/await, instance events and typed
// results. Run it in a directory holding Config/ECREFTApi.ini, for example against
// `veska-tpe-sim --pty`:
//
//   mono Till.exe 1250            Ctrl-C during the sale asks the terminal to abort it
//   mono Till.exe 1250 cancel     the cashier cancels at the first screen
using System;
using System.Threading;
using System.Threading.Tasks;
using Veska;

public static class Till
{
    public static int Main(string[] args)
    {
        long cents = args.Length > 0 ? long.Parse(args[0]) : 1250;
        bool cancelAtFirstScreen = args.Length > 1 && args[1] == "cancel";
        return SellAsync(cents, cancelAtFirstScreen).GetAwaiter().GetResult();
    }

    private static async Task<int> SellAsync(long cents, bool cancelAtFirstScreen)
    {
        using (var terminal = new Terminal(1))
        using (var cancelKey = new CancellationTokenSource())
        {
            if (!terminal.Configured)
            {
                Console.Error.WriteLine("till: Config/ECREFTApi.ini could not be read");
                return 2;
            }
            // Raised on the operation's thread: a console may write from there.
            bool firstScreen = true;
            terminal.DisplayRequested += (sender, e) =>
            {
                Console.WriteLine("screen: " + e.Request.Value("0020"));
                // A cashier's reaction: the terminal has its screen's answer by then.
                if (cancelAtFirstScreen && firstScreen)
                    cancelKey.CancelAfter(200);
                firstScreen = false;
            };
            terminal.AbortSent += (sender, e) => Console.WriteLine("abort sent: " + e.Operation);
            // Ctrl-C asks the terminal to abort the sale instead of ending the till.
            Console.CancelKeyPress += (sender, e) =>
            {
                e.Cancel = true;
                cancelKey.Cancel();
            };
            terminal.PrintRequested += (sender, e) => Console.WriteLine("receipt: " + e.Request.Value("0021"));
            terminal.IntermediateMessage += (sender, e) => Console.WriteLine("status: " + e.Request.Value("0023"));

            Result signOn = await terminal.SignOnAsync(new Container());
            Console.WriteLine("sign-on: " + signOn.Code + " " + signOn.EnglishMessage);

            // The task completes with the terminal's answer, also when the key cancels it.
            Result sale = await terminal.PaymentAsync(cents, cancelKey.Token);
            Console.WriteLine(("sale: " + sale.Code + " (" + sale.Source + ") " + sale.EnglishMessage).TrimEnd());
            if (sale.Ok)
                Console.WriteLine("authorisation: " + sale.Response.Value("0014"));
            return sale.Ok ? 0 : 1;
        }
    }
}
