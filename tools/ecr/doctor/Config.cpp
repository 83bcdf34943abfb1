#include "tools/ecr/doctor/Config.h"

namespace doctor {

const Key kKeys[] = {
    {"TIMEOUTS", "ACKTIMEOUT", Kind::Seconds, 5, nullptr},
    {"TIMEOUTS", "OPRTIMEOUT", Kind::Seconds, 20, nullptr},
    {"TIMEOUTS", "TRNSTIMEOUT", Kind::Seconds, 30, nullptr},
    {"TIMEOUTS", "ENDDAYTIMEOUT", Kind::Seconds, 120, nullptr},
    {"TIMEOUTS", "CALLBACKTIMEOUT", Kind::Seconds, 5, nullptr},
    {"TIMEOUTS", "ETOPUPTIMEOUT", Kind::Seconds, 40, nullptr},
    {"NETWORK", "Support", Kind::Text, 0, "RS232"},
    {"NETWORK", "Role", Kind::Text, 0, "client"},
    {"NETWORK", "Host", Kind::Text, 0, ""},
    {"NETWORK", "Port", Kind::Integer, 0, nullptr},
    {"NETWORK", "Listen", Kind::Text, 0, "0.0.0.0"},
    {"NETWORK", "ConnectTimeout", Kind::Seconds, 5, nullptr},
    {"RS232", "BAUDRATE", Kind::Integer, 19200, nullptr},
    {"RS232", "devicePort", Kind::Text, 0, "/dev/ttyS0"},
    {"RS232", "devicePort1", Kind::Text, 0, "COM1"},
    {"RS232", "devicePort2", Kind::Text, 0, "COM2"},
    {"RS232", "devicePort3", Kind::Text, 0, "COM3"},
    {"PARAM", "TRCMODE", Kind::Integer, 1, nullptr},
    {"PARAM", "ACK", Kind::Integer, 0, nullptr},
    {"PARAM", "CRC", Kind::Integer, 0, nullptr},
    {"PARAM", "CBCK", Kind::Integer, 0, nullptr},
    {"JOURNAL", "Enabled", Kind::Integer, 1, nullptr},
    {"JOURNAL", "Path", Kind::Text, 0, "Journal/veska.db"},
    {"JOURNAL", "KeepDays", Kind::Integer, 400, nullptr},
};

const char* const kSections[] = {"TIMEOUTS", "NETWORK", "RS232", "PARAM", "COMPORTS", "JOURNAL"};

std::string lookup(const Key& k) {
    return std::string(k.section) + ":" + k.name;
}

int32_t toMs(int seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
}

}  // namespace doctor
