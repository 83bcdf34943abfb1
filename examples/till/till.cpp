// A cash register on the modern interface: a sign-on, then a sale of the amount given (in
// cents), with the terminal's screens, receipt and status shown as they come. Run it in a
// directory holding Config/ECREFTApi.ini, for example against `veska-tpe-sim --pty`.
//
//   till 1250
#include <cstdio>
#include <cstdlib>
#include <string>

#include "veska/Terminal.h"

int main(int argc, char** argv) {
    const std::string cents = argc > 1 ? argv[1] : "1250";
    veska::Terminal terminal;
    terminal.events().display = [](const veska::Container& dc) {
        std::printf("screen: %s\n", dc.value("0020").c_str());
    };
    terminal.events().print = [](const veska::Container& dc) {
        std::printf("receipt: %s\n", dc.value("0021").c_str());
    };
    terminal.events().intermediate = [](const veska::Container& dc) {
        std::printf("status: %s\n", dc.value("0023").c_str());
    };
    if (!terminal.open(1)) {
        std::fprintf(stderr, "till: Config/ECREFTApi.ini could not be read\n");
        return 2;
    }

    veska::Result signOn = terminal.signOn();
    std::printf("sign-on: %s %s\n", signOn.code().c_str(), signOn.englishMessage().c_str());

    veska::Result sale = terminal.payment(veska::Container().add("0004", cents));
    std::printf("sale: %s (%s) %s\n", sale.code().c_str(), veska::toString(sale.source()),
                sale.englishMessage().c_str());
    if (sale.ok()) {
        std::printf("authorisation: %s\n", sale.response().value("0014").c_str());
        std::printf("%s", sale.response().describe().c_str());
    }
    return sale.ok() ? 0 : 1;
}
