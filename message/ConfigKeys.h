// Every key of Config/ECREFTApi.ini: where it stands, its default, and the values that mean
// what they say. The configuration reader looks each key up with its default from here, and the
// doctor lists and judges the same keys from here.
#ifndef VESKA_MESSAGE_CONFIGKEYS_H
#define VESKA_MESSAGE_CONFIGKEYS_H

#include <cstdint>

namespace config {

enum class KeyKind { Seconds, Integer, Text };

struct KeySpec {
    const char* section;
    const char* name;
    const char* lookup;  // "SECTION:name", as iniparser is asked for the key
    KeyKind kind;
    int fallback;              // Seconds and Integer
    const char* fallbackText;  // Text
    // Seconds and Integer: the values the library reads as a reader expects. Others are read
    // too, but wrap, are cut to 16 bits or taken otherwise; min > max: judged elsewhere.
    int min;
    int max;
};

// The library keeps the low 16 bits of a switch or mode.
inline constexpr int kShortMax = 32767;
// The most seconds whose milliseconds fit the library's 32-bit count.
inline constexpr int kSecondsMax = 2147483;

// Seconds to the library's milliseconds: 32-bit arithmetic that wraps, without undefined
// overflow. Inline, so that the tools name the same count.
inline int32_t SecondsToMs(long seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
}

// Section, name and lookup of a key, from the section and the name written once.
#define VESKA_CONFIG_KEY(section, name) section, name, section ":" name

constexpr KeySpec Seconds(const char* section, const char* name, const char* lookup, int fallback) {
    return {section, name, lookup, KeyKind::Seconds, fallback, nullptr, 1, kSecondsMax};
}
constexpr KeySpec Integer(const char* section, const char* name, const char* lookup, int fallback,
                          int min, int max) {
    return {section, name, lookup, KeyKind::Integer, fallback, nullptr, min, max};
}
constexpr KeySpec Text(const char* section, const char* name, const char* lookup,
                       const char* fallback) {
    return {section, name, lookup, KeyKind::Text, 0, fallback, 0, -1};
}

inline constexpr KeySpec kAckTimeout = Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "ACKTIMEOUT"), 5);
inline constexpr KeySpec kOprTimeout = Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "OPRTIMEOUT"), 20);
inline constexpr KeySpec kTrnsTimeout = Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "TRNSTIMEOUT"), 30);
inline constexpr KeySpec kEndDayTimeout =
    Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "ENDDAYTIMEOUT"), 120);
inline constexpr KeySpec kCallbackTimeout =
    Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "CALLBACKTIMEOUT"), 5);
inline constexpr KeySpec kETopUpTimeout =
    Seconds(VESKA_CONFIG_KEY("TIMEOUTS", "ETOPUPTIMEOUT"), 40);

// "RS232" or "TCP", compared case-sensitively.
inline constexpr KeySpec kSupport = Text(VESKA_CONFIG_KEY("NETWORK", "Support"), "RS232");
// "client" or "server", in any case.
inline constexpr KeySpec kRole = Text(VESKA_CONFIG_KEY("NETWORK", "Role"), "client");
inline constexpr KeySpec kHost = Text(VESKA_CONFIG_KEY("NETWORK", "Host"), "");
inline constexpr KeySpec kNetworkPort = Integer(VESKA_CONFIG_KEY("NETWORK", "Port"), 0, 1, 65535);
inline constexpr KeySpec kListen = Text(VESKA_CONFIG_KEY("NETWORK", "Listen"), "0.0.0.0");
inline constexpr KeySpec kConnectTimeout =
    Seconds(VESKA_CONFIG_KEY("NETWORK", "ConnectTimeout"), 5);
// Addresses and CIDR ranges, comma-separated; "" lets any address in, on loopback only.
inline constexpr KeySpec kAllow = Text(VESKA_CONFIG_KEY("NETWORK", "Allow"), "");
// 0 or less: a connection is never dropped for its silence.
inline constexpr KeySpec kFirstFrameTimeout =
    Seconds(VESKA_CONFIG_KEY("NETWORK", "FirstFrameTimeout"), 3);

// One of the listed rates (platform/BaudRates.h).
inline constexpr KeySpec kBaudRate = Integer(VESKA_CONFIG_KEY("RS232", "BAUDRATE"), 19200, 1, 0);
inline constexpr KeySpec kDevicePort = Text(VESKA_CONFIG_KEY("RS232", "devicePort"), "/dev/ttyS0");
inline constexpr KeySpec kDevicePort1 = Text(VESKA_CONFIG_KEY("RS232", "devicePort1"), "COM1");
inline constexpr KeySpec kDevicePort2 = Text(VESKA_CONFIG_KEY("RS232", "devicePort2"), "COM2");
inline constexpr KeySpec kDevicePort3 = Text(VESKA_CONFIG_KEY("RS232", "devicePort3"), "COM3");

inline constexpr KeySpec kTrcMode = Integer(VESKA_CONFIG_KEY("PARAM", "TRCMODE"), 1, 1, kShortMax);
inline constexpr KeySpec kAck = Integer(VESKA_CONFIG_KEY("PARAM", "ACK"), 0, 0, kShortMax);
inline constexpr KeySpec kCrc = Integer(VESKA_CONFIG_KEY("PARAM", "CRC"), 0, 0, kShortMax);
inline constexpr KeySpec kCbck = Integer(VESKA_CONFIG_KEY("PARAM", "CBCK"), 0, 0, kShortMax);

inline constexpr KeySpec kJournalEnabled = Integer(VESKA_CONFIG_KEY("JOURNAL", "Enabled"), 1, 0, 1);
inline constexpr KeySpec kJournalPath =
    Text(VESKA_CONFIG_KEY("JOURNAL", "Path"), "Journal/veska.db");
// 0 keeps every entry.
inline constexpr KeySpec kJournalKeepDays =
    Integer(VESKA_CONFIG_KEY("JOURNAL", "KeepDays"), 400, 0, 2147483647);
// The last entries are kept whatever the clock says.
inline constexpr KeySpec kJournalKeepEntries =
    Integer(VESKA_CONFIG_KEY("JOURNAL", "KeepEntries"), 1000, 0, 2147483647);

#undef VESKA_CONFIG_KEY

// Every key, section by section.
inline constexpr const KeySpec* kAllKeys[] = {
    &kAckTimeout,
    &kOprTimeout,
    &kTrnsTimeout,
    &kEndDayTimeout,
    &kCallbackTimeout,
    &kETopUpTimeout,
    &kSupport,
    &kRole,
    &kHost,
    &kNetworkPort,
    &kListen,
    &kConnectTimeout,
    &kAllow,
    &kFirstFrameTimeout,
    &kBaudRate,
    &kDevicePort,
    &kDevicePort1,
    &kDevicePort2,
    &kDevicePort3,
    &kTrcMode,
    &kAck,
    &kCrc,
    &kCbck,
    &kJournalEnabled,
    &kJournalPath,
    &kJournalKeepDays,
    &kJournalKeepEntries,
};

// The sections the library reads; [COMPORTS] maps COM names to devices.
inline constexpr const char* kSections[] = {"TIMEOUTS", "NETWORK",  "RS232",
                                            "PARAM",    "COMPORTS", "JOURNAL"};

// The key that names the serial port of a port number, or nullptr: a port number without one
// is named by the connection-mode text.
constexpr const KeySpec* DevicePortKey(unsigned short portNumber) {
    switch (portNumber) {
        case 0:
            return &kDevicePort;
        case 1:
            return &kDevicePort1;
        case 2:
            return &kDevicePort2;
        case 3:
            return &kDevicePort3;
        default:
            return nullptr;
    }
}

}  // namespace config

#endif
