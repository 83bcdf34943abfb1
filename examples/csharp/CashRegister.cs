// A minimal C# cash register: one payment, the terminal's display and print requests shown,
// the result code printed. Run it with Mono in a directory that holds Config/ECREFTApi.ini and
// Log/, with VESKA_CLIB_45.dll, its .dll.config and libveska_api.so.1 beside it:
//   mono CashRegister.exe [amount] [port]
using System;
using VESKA_CLIB_45;

public static class CashRegister
{
    // A data-container item: a 4-character tag, a 4-digit length, the value.
    private static string Item(string tag, string value)
    {
        return tag + value.Length.ToString("D4") + value;
    }

    // The value of a top-level item, or "" when the container has none.
    private static string Find(string container, string tag)
    {
        for (int at = 0; at + 8 <= container.Length;)
        {
            int length;
            if (!int.TryParse(container.Substring(at + 4, 4), out length) || at + 8 + length > container.Length)
                break;
            if (container.Substring(at, 4) == tag)
                return container.Substring(at + 8, length);
            at += 8 + length;
        }
        return "";
    }

    public static int Main(string[] args)
    {
        string amount = args.Length > 0 ? args[0] : "1000";
        int port = args.Length > 1 ? int.Parse(args[1]) : 1;

        var api = new VESKAAPI(port);
        // Handlers are reset by every construction: set them afterwards.
        VESKAAPI.dDisplay = dc => { Console.WriteLine("display: " + dc); return 0; };
        VESKAAPI.dPrint = dc => { Console.WriteLine("print: " + dc); return 0; };

        string result = "", response = "";
        api.Payment(Item("0004", amount), ref result, ref response);

        string code = Find(result, "0008");
        Console.WriteLine("result: " + code);
        Console.WriteLine("response: " + response);
        return code == "0000" ? 0 : 1;
    }
}
