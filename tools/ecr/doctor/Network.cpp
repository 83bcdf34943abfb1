#include "tools/ecr/doctor/Network.h"

#include "tools/ecr/NetworkCheck.h"

namespace doctor {

bool checkNetwork(Report& r, const Config& c) {
    r.heading("Network");
    NetworkSettings s;
    s.role = c.text("NETWORK:Role", "client");
    s.host = c.text("NETWORK:Host", "");
    s.port = iniparser_getint(c.ini, "NETWORK:Port", 0);
    s.listen = c.text("NETWORK:Listen", "0.0.0.0");
    s.connectTimeoutS = iniparser_getint(c.ini, "NETWORK:ConnectTimeout", 5);
    bool usable = true;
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
