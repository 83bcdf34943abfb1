# Writes the forwarding methods of Veska.Terminal from Operations.table (see there).
#   awk -F'|' -v out=TerminalOperations.cs -f operations.awk Operations.table
BEGIN {
    print "// Made by the build from managed/Veska/Operations.table: edit the table, not this file." > out
    print "using System.Threading;" > out
    print "using System.Threading.Tasks;" > out
    print "" > out
    print "namespace Veska" > out
    print "{" > out
    print "    public sealed partial class Terminal" > out
    print "    {" > out
}
/^#/ || NF == 0 { next }
{
    name = $1
    withRequest = $2 == "request"
    param = withRequest ? "Container request" : ""
    arg = withRequest ? "request" : "null"
    sep = withRequest ? ", " : ""
    printf "        /// <summary>%s</summary>\n", $3 > out
    printf "        public Result %s(%s) { return Run(Operation.%s, %s); }\n\n", name, param, name, arg > out
    printf "        /// <summary><see cref=\"%s\"/> on a pool thread; cancelling the token while it runs sends\n", name > out
    printf "        /// the abort request (see <see cref=\"RunAsync(Operation, Container, CancellationToken)\"/>).</summary>\n" > out
    printf "        public Task<Result> %sAsync(%s%sCancellationToken cancellationToken)\n", name, param, sep > out
    printf "        {\n            return RunAsync(Operation.%s, %s, cancellationToken);\n        }\n\n", name, arg > out
    printf "        /// <summary><see cref=\"%s\"/> on a pool thread.</summary>\n", name > out
    printf "        public Task<Result> %sAsync(%s)\n", name, param > out
    printf "        {\n            return RunAsync(Operation.%s, %s, CancellationToken.None);\n        }\n\n", name, arg > out
}
END {
    print "    }" > out
    print "}" > out
}
