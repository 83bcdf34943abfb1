/*
 * Gathers the network settings, each with its default when the configuration has none, hands them
 * to CheckNetwork() and passes its findings on to the report at their own level.
 */
#include "tools/ecr/doctor/Network.h"

#include "tools/ecr/NetworkCheck.h"

namespace doctor {

bool checkNetwork(Report& r, const Config& c) {
    r.heading("Network");
    NetworkSettings s;
    s.role = c.text(config::kRole.lookup, config::kRole.fallbackText);
    s.host = c.text(config::kHost.lookup, config::kHost.fallbackText);
    s.port = c.integer(config::kNetworkPort);
    s.listen = c.text(config::kListen.lookup, config::kListen.fallbackText);
    s.connectTimeoutS = c.integer(config::kConnectTimeout);
    s.allow = c.text(config::kAllow.lookup, config::kAllow.fallbackText);
    bool usable = true;
    // A failure does not stop the loop, so the user sees every finding in one run. Only a failure
    // makes the result false; a warning leaves the network usable.
    for (const NetworkFinding& f : CheckNetwork(s)) {
        switch (f.level) {
            case NetworkFinding::Level::Ok:
                r.ok(f.what);
                break;
            case NetworkFinding::Level::Info:
                r.info(f.what);
                break;
            case NetworkFinding::Level::Warn:
                r.warn(f.what, f.mend);
                break;
            case NetworkFinding::Level::Fail:
                r.fail(f.what, f.mend);
                usable = false;
                break;
        }
    }
    return usable;
}

}  // namespace doctor
