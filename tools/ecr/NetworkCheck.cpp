/*
 * Checks the till's network set-up step by step and turns each outcome into a finding with a
 * severity, what was seen and how to mend it. CheckNetwork validates the role and port first, then
 * hands over to a real connection attempt for the client role or a trial bind and listen for the
 * server role. The steps append to one vector passed by reference, so findings come out in the
 * order of the checks. A failure that makes later steps pointless ends the run early, while a
 * warning lets it go on. The sockets opened here are closed again before the findings are returned
 * and no data is sent over them.
 */
#include "tools/ecr/NetworkCheck.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/AddressFilter.h"

namespace {

using Level = NetworkFinding::Level;
using Clock = std::chrono::steady_clock;

std::string endpoint(const std::string& host, int port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

// NI_NUMERICHOST asks for the address itself, without a reverse name lookup that could be slow.
// The buffer starts as "?" so that a failed conversion still gives a printable string.
std::string numeric(const addrinfo* ai) {
    char host[NI_MAXHOST] = "?";
    getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

// 0 when connected, the errno otherwise (ETIMEDOUT when the time ran out).
int tryConnect(const addrinfo* ai, int timeoutMs) {
    // Non-blocking, so that connect returns at once and the poll below sets how long to wait; a
    // blocking connect would wait as long as the system's own time-out.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return errno;
    int error = 0;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        // EINPROGRESS means only that the handshake is still under way. Any other errno is final,
        // and there is nothing to wait for.
        if (errno != EINPROGRESS) {
            error = errno;
        } else {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            // poll returns 0 when timeoutMs has passed without the socket becoming writable.
            if (poll(&p, 1, timeoutMs) <= 0) {
                error = ETIMEDOUT;
            } else {
                socklen_t len = sizeof error;
                // A socket becomes writable when the connection fails as well as when it succeeds.
                // SO_ERROR tells the two apart: it stores 0 for a connection made, or the errno of
                // the failure, straight into error.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            }
        }
    }
    // The errno is already copied into error, as close may change it.
    close(fd);
    return error;
}

// Client role: resolves the host, then tries its addresses in turn until one accepts. Expects a
// port already checked by CheckNetwork, and adds one finding for the name and, if it resolved, one
// for the connection.
void checkClient(const NetworkSettings& s, std::vector<NetworkFinding>& out) {
    if (s.host.empty()) {
        out.push_back(
            {Level::Fail, "NETWORK:Host is not set: the till does not know where the terminal is",
             "write Host = the terminal's address, as its network settings menu shows it"});
        return;
    }
    // AF_UNSPEC accepts both IPv4 and IPv6. SOCK_STREAM keeps the list to TCP; without it the same
    // address would come back once for each socket type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(s.host.c_str(), std::to_string(s.port).c_str(), &hints, &list);
    // getaddrinfo returns its own error codes, which gai_strerror reads and strerror does not. On
    // failure there is no list to free, so returning here leaks nothing.
    if (rc != 0) {
        out.push_back({Level::Fail,
                       "the name " + s.host + " does not resolve: " + gai_strerror(rc) +
                           " (the trace says \"CTCP - Nom inconnu\")",
                       "check its spelling, or write the terminal's IP address in Host; a name "
                       "needs the till's name service (/etc/hosts, DNS) to know it"});
        return;
    }
    std::string addresses;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next)
        if (addresses.find(numeric(ai)) == std::string::npos)
            addresses += (addresses.empty() ? "" : ", ") + numeric(ai);
    // Recorded before connecting, so that the reader sees which address the name led to even when
    // the connection then fails.
    out.push_back({Level::Ok, s.host + " is " + addresses, ""});
    // A setting of 5 gives 5000 ms. Zero or a negative number becomes 1000 ms: poll would give up
    // at once on 0 and wait without limit on a negative value.
    const int timeoutMs = (s.connectTimeoutS > 0 ? s.connectTimeoutS : 1) * 1000;
    int error = 0;
    std::string where;
    const auto start = Clock::now();
    // The timeout applies to each address, so a name with two silent addresses takes twice as
    // long. After the loop, where and error describe the last address tried: the one that
    // connected, or the last that failed.
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        where = endpoint(numeric(ai), s.port);
        error = tryConnect(ai, timeoutMs);
        if (error == 0) break;
    }
    // The list can go now, because where holds its own copy of the address text.
    freeaddrinfo(list);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The time shown runs from the first attempt, so it includes addresses that failed before this
    // one answered.
    if (error == 0) {
        out.push_back(
            {Level::Ok, "connected to " + where + " in " + std::to_string(ms) + " ms", ""});
    } else if (error == ECONNREFUSED) {
        // A refusal is an answer: the address was reached and turned the connection down, so the
        // advice concerns the port and the terminal's mode rather than cabling.
        out.push_back({Level::Fail,
                       where + " refused the connection: nothing listens on port " +
                           std::to_string(s.port) + " there (\"CTCP - Connexion refusee\")",
                       "check the port in the terminal's network settings and that the terminal "
                       "is in cash-register (ECR) mode over IP; a terminal that takes one "
                       "connection at a time refuses a second till"});
    } else if (error == ETIMEDOUT) {
        // Silence, unlike a refusal, does not show whether the address exists at all, so the
        // advice covers power, a changed address and firewalls. The seconds come from timeoutMs,
        // so the text shows the time really allowed.
        out.push_back({Level::Fail,
                       "no answer from " + where + " within " + std::to_string(timeoutMs / 1000) +
                           " s (\"CTCP - Delai de connexion depasse\")",
                       "check that the terminal is on and on the shop's network with this "
                       "address (its network menu; an address given by DHCP may have changed), "
                       "and that no firewall between the till and the terminal drops the "
                       "connection (the till's own: ufw status; the shop's router)"});
    } else {
        out.push_back({Level::Fail,
                       "cannot reach " + where + ": " + std::strerror(error) +
                           " (\"CTCP - Echec de connexion\")",
                       "check the till's own network (cable or Wi-Fi, ip route) and that the "
                       "terminal's address is on a network the till can reach"});
    }
}

// Who may connect: the library refuses to listen when Allow is bad, or absent while Listen takes
// more than this machine's own connections.
bool checkAllow(const NetworkSettings& s, std::vector<NetworkFinding>& out) {
    // Parsed with the platform's own filter rather than a second parser here. Each path below adds
    // exactly one finding, and false tells checkServer to stop.
    platform::AddressFilter filter;
    std::string bad;
    // On failure, bad holds the text that the message quotes, so the user can find the wrong entry
    // in a long list.
    if (!filter.parse(s.allow, &bad)) {
        out.push_back({Level::Fail,
                       "NETWORK:Allow = " + s.allow + ": \"" + bad +
                           "\" is no address or range: the library refuses to listen "
                           "(\"CTCP - Allow invalide\")",
                       "write addresses or ranges, comma-separated: Allow = 192.168.1.50, or "
                       "Allow = 192.168.1.0/24, fd00::/64"});
        return false;
    }
    // A filter that parsed but is empty means that Allow names nobody; what that implies depends
    // on Listen and is settled below.
    if (!filter.empty()) {
        out.push_back({Level::Ok, "only " + s.allow + " may connect as the terminal", ""});
        return true;
    }
    // Without Allow, a loopback address is still acceptable because other machines cannot reach
    // it. This is reported as Info, not Fail, and the check goes on.
    if (platform::IsLoopbackOnly(s.listen)) {
        out.push_back({Level::Info,
                       "NETWORK:Allow is not set: any program of this machine may connect as the "
                       "terminal on " +
                           s.listen,
                       ""});
        return true;
    }
    out.push_back({Level::Fail,
                   "NETWORK:Listen = " + s.listen +
                       " takes connections from the network and NETWORK:Allow is not set: the "
                       "library refuses to listen, or anyone on the network could pose as the "
                       "terminal (\"CTCP - Ecoute refusee\")",
                   "write Allow = the terminal's address (or its network: Allow = "
                   "192.168.1.0/24), or Listen = 127.0.0.1 when the terminal connects from this "
                   "machine"});
    return false;
}

// Server role: once Allow is acceptable, proves that the port can be listened on by doing so
// briefly. Expects a port already checked by CheckNetwork.
void checkServer(const NetworkSettings& s, std::vector<NetworkFinding>& out) {
    // When Allow is refused, testing the port would add a misleading Ok for a configuration that
    // cannot listen anyway.
    if (!checkAllow(s, out)) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string where = endpoint(s.listen, s.port);
    int rc = getaddrinfo(s.listen.c_str(), std::to_string(s.port).c_str(), &hints, &list);
    if (rc != 0) {
        out.push_back({Level::Fail,
                       "NETWORK:Listen = " + s.listen +
                           " is not an address of this till: " + gai_strerror(rc),
                       "write Listen = 0.0.0.0 to listen on every address, or one of this "
                       "till's addresses (ip address shows them)"});
        return;
    }
    // Stands as the result if no socket could be created for any address; starting at 0 would
    // report success without a single bind. The loop stops at the first address that works.
    int error = EADDRNOTAVAIL;
    for (addrinfo* ai = list; ai != nullptr && error != 0; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        // Lets bind succeed while old connections on this port linger in TIME_WAIT, as after a
        // recent stop. On Linux a port with an active listener still gives EADDRINUSE, so that
        // case is still detected.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // listen is tried as well as bind, since either can report the port as taken. errno is
        // read before close can alter it.
        error = bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 1) == 0 ? 0 : errno;
        // Closed at once, so the trial does not hold the port that the till needs afterwards.
        close(fd);
    }
    freeaddrinfo(list);
    if (error == 0) {
        out.push_back({Level::Ok, "the till can listen on " + where, ""});
        // A successful listen says nothing about whether the terminal can get in, so the settings
        // outside the till are given as information.
        out.push_back({Level::Info,
                       "the terminal must be set to connect to this till's address on port " +
                           std::to_string(s.port) +
                           "; a firewall on the till must let it in (ufw allow " +
                           std::to_string(s.port) + "/tcp)",
                       ""});
    } else if (error == EADDRINUSE) {
        out.push_back({Level::Fail,
                       "port " + std::to_string(s.port) + " is taken on " + s.listen +
                           ": another program, or another till, listens there "
                           "(\"CTCP - Ecoute impossible\")",
                       "stop it (ss -ltnp shows who listens), or choose another Port and set "
                       "the terminal to connect to it"});
    } else if (error == EACCES) {
        // Binding a port below 1024 normally needs extra rights on Unix systems, hence the advice
        // to go above 1023.
        out.push_back({Level::Fail,
                       "port " + std::to_string(s.port) + " needs privileges to be listened on",
                       "choose a Port above 1023, and set the terminal to connect to it"});
    } else {
        out.push_back({Level::Fail, "cannot listen on " + where + ": " + std::strerror(error),
                       "write Listen = 0.0.0.0, or one of this till's addresses"});
    }
}

}  // namespace

std::vector<NetworkFinding> CheckNetwork(const NetworkSettings& s) {
    std::vector<NetworkFinding> out;
    // Case is ignored, so "Client" and "SERVER" are accepted. An empty role matches neither and
    // fails below.
    const bool client = strcasecmp(s.role.c_str(), "client") == 0;
    const bool server = strcasecmp(s.role.c_str(), "server") == 0;
    if (!client && !server) {
        out.push_back({Level::Fail,
                       "NETWORK:Role = \"" + s.role +
                           "\" is neither client nor server: the library refuses the "
                           "configuration (-2)",
                       "write Role = client (the till connects to the terminal) or Role = server "
                       "(the terminal connects to the till)"});
        return out;
    }
    out.push_back({Level::Ok,
                   client ? "client: the till connects to the terminal"
                          : "server: the till listens, the terminal connects to it",
                   ""});
    // Both roles need the port, so this stops before any socket is made. Valid values run from 1
    // to 65535; 0 is worded as "not set" because it is the default of the settings.
    if (s.port <= 0 || s.port > 65535) {
        out.push_back({Level::Fail,
                       "NETWORK:Port is " +
                           (s.port == 0 ? std::string("not set") : std::to_string(s.port)) +
                           ": no connection can be made",
                       client ? "write Port = the terminal's port, as its network settings show it"
                              : "write Port = the port the terminal is set to connect to"});
        return out;
    }
    // Only a warning, so the checks continue; checkClient then uses one second in place of this
    // value.
    if (s.connectTimeoutS <= 0)
        out.push_back({Level::Warn,
                       "NETWORK:ConnectTimeout = " + std::to_string(s.connectTimeoutS) +
                           ": connections get no time to be made",
                       "give it a number of seconds above 0 (default 5)"});
    if (client) {
        checkClient(s, out);
    } else {
        checkServer(s, out);
    }
    return out;
}
