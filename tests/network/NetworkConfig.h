// Configurations for a till whose terminal is on the network (loopback in the tests).
#ifndef VESKA_TESTS_NETWORK_NETWORKCONFIG_H
#define VESKA_TESTS_NETWORK_NETWORKCONFIG_H

#include <sstream>
#include <string>

namespace network {

struct TcpConfig {
    bool server = false;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string listen = "127.0.0.1";
    int connectTimeoutS = 1;
    int ack = 0;
    int crc = 0;
    int ackTimeoutS = 1;
    int responseTimeoutS = 2;  // transactions, end of day; and operations unless set below
    int operationTimeoutS = 0;
    int trcMode = 255;
    std::string allow;           // written only when set
    int firstFrameTimeoutS = 0;  // written only when set
};

inline std::string TcpIni(const TcpConfig& c) {
    std::ostringstream ini;
    const int operation = c.operationTimeoutS > 0 ? c.operationTimeoutS : c.responseTimeoutS;
    ini << "[TIMEOUTS]\nACKTIMEOUT = " << c.ackTimeoutS << "\nOPRTIMEOUT = " << operation
        << "\nTRNSTIMEOUT = " << c.responseTimeoutS << "\nENDDAYTIMEOUT = " << c.responseTimeoutS
        << "\nCALLBACKTIMEOUT = 2\nETOPUPTIMEOUT = 2\n"
        << "[NETWORK]\nSupport = TCP\nRole = " << (c.server ? "server" : "client")
        << "\nHost = " << c.host << "\nPort = " << c.port << "\nListen = " << c.listen
        << "\nConnectTimeout = " << c.connectTimeoutS << "\n"
        << (c.allow.empty() ? "" : "Allow = " + c.allow + "\n")
        << (c.firstFrameTimeoutS == 0
                ? ""
                : "FirstFrameTimeout = " + std::to_string(c.firstFrameTimeoutS) + "\n")
        << "[PARAM]\nTRCMODE = " << c.trcMode << "\nACK = " << c.ack << "\nCRC = " << c.crc
        << "\nCBCK = 0\n"
        // Unused in this mode; should the mode ever be misread, COM1 still leads nowhere real.
        << "[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = /dev/null\n";
    return ini.str();
}

}  // namespace network

#endif
