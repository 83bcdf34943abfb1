// How the port of a network line is made: the line of its role, its name in messages (the
// endpoint), its trace prefix and its locks, which are per endpoint so that two tills on two
// terminals never wait for each other.
#ifndef VESKA_LINK_PORTKINDS_H
#define VESKA_LINK_PORTKINDS_H

#include <memory>

#include "link/CRS232.h"
#include "platform/NetworkLine.h"

// Connects (client) or starts listening (server); a failure is traced and leaves the port
// without a connection, to be tried again at the next operation.
std::unique_ptr<CRS232> NewNetworkPort(const platform::TcpSettings& settings);

#endif
