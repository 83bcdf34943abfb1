// The doctor's checks of a terminal on the network: the [NETWORK] settings, the name, and a
// connection (client role) or the port to listen on (server role). veska-ecr sees only the
// library's public interface, so these checks make their own sockets.
#ifndef VESKA_TOOLS_ECR_NETWORKCHECK_H
#define VESKA_TOOLS_ECR_NETWORKCHECK_H

#include <string>
#include <vector>

struct NetworkSettings {
    std::string role = "client";
    std::string host;
    int port = 0;
    std::string listen = "0.0.0.0";
    int connectTimeoutS = 5;
    std::string allow;
};

struct NetworkFinding {
    enum class Level { Ok, Info, Warn, Fail };
    Level level;
    std::string what;
    std::string mend;
};

// Every finding in order; the line is usable when none of them is a failure.
std::vector<NetworkFinding> CheckNetwork(const NetworkSettings& s);

#endif
