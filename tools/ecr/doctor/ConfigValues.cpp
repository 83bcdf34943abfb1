/*
 * Shows the values the library takes from the loaded configuration and warns where they differ
 * from what a reader of the file would expect. The listing comes first and keeps the integer
 * values aside; a second pass then compares each written text with the number made of it and
 * judges the number by the key's kind and limits. A separate walk over the raw dictionary finds
 * sections and keys missing from the library's tables and proposes the nearest known one.
 * Comparisons of names are made in lower case, the form in which iniparser stores them.
 */
#include "tools/ecr/doctor/ConfigValues.h"

#include <cerrno>
#include <cstdlib>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/BaudRates.h"
#include "tools/ecr/doctor/Text.h"

namespace doctor {

namespace {

// The rates in table order, separated by spaces, for the advice on an unknown BAUDRATE.
std::string listedRates() {
    std::string text;
    for (int rate : platform::kListedRates)
        text += (text.empty() ? "" : " ") + std::to_string(rate);
    return text;
}

// What iniparser_getint (strtol, base 0) makes of a text, when a reader would expect otherwise.
std::string integerSurprise(const std::string& text, int value, int fallback) {
    // An empty value is not a missing key: the key is there, so its default does not apply. With a
    // default of 0 the outcome is the same and nothing is said.
    if (text.empty())
        return fallback == 0
                   ? ""
                   : "empty: the library reads 0, not the default " + std::to_string(fallback);
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 0);
    const std::string v = std::to_string(value);
    if (end == text.c_str()) return "not a number: the library reads 0";
    // The order of these tests matters: text after the digits is reported before range or base.
    // "12s" reads as 12 with "s" ignored, and "09" as 0 with "9" ignored, because the leading zero
    // selects octal and 9 is no octal digit.
    if (*end != '\0') return "the library reads " + v + " and ignores " + inQuotes(end);
    // The second condition catches a number that fits a long but not the int the library gets.
    if (errno == ERANGE || parsed != value) return "out of range: the library reads " + v;
    // Skips a sign to find a leading zero. "010" is reported as octal 8 and "0x1F" as hexadecimal
    // 31, while a lone "0" is too short to match and passes.
    size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (text.size() > sign + 1 && text[sign] == '0') {
        const bool hex = text[sign + 1] == 'x' || text[sign + 1] == 'X';
        return std::string(hex ? "a hexadecimal" : "an octal") +
               " number to the library, which reads " + v;
    }
    return "";
}

// Judges a duration against the key's own min and max. Below min the warning depends on the key,
// since each timeout governs a different wait; above max it shows the millisecond count that
// results. Values from min to max pass silently.
void checkSeconds(Report& r, const Key& k, int seconds) {
    const std::string name = k.name;
    if (name == "ConnectTimeout") return;  // the network checks judge it
    const int32_t ms = config::SecondsToMs(seconds);
    const std::string mend =
        "give it a number of seconds above 0 (default " + std::to_string(k.fallback) + ")";
    if (seconds < k.min) {
        const std::string head = lookup(k) + " = " + std::to_string(seconds) + ": the library ";
        if (name == "ACKTIMEOUT") {
            r.warn(head + "waits for each acknowledgement (ACK = 1) only one read of 120 ms", mend);
        } else if (name == "CALLBACKTIMEOUT") {
            r.warn(head + "waits for the answer to function F015 only one read of 120 ms", mend);
        } else {
            r.warn(head +
                       "waits for the terminal's answer only one read of 120 ms: the "
                       "operations it governs end with 106B unless the terminal answers at once",
                   mend);
        }
    } else if (seconds > k.max) {
        r.warn(lookup(k) + " = " + std::to_string(seconds) +
                   " s is too long for the library's millisecond count, which wraps to " +
                   std::to_string(ms) + " ms",
               "give it at most " + std::to_string(k.max) + " seconds");
    }
}

// Judges the integers that are not durations. BAUDRATE is checked against the rate table and
// returns early; the others may get a 16-bit warning, and TRCMODE is then judged by its narrowed
// value as well.
void checkInteger(Report& r, const Key& k, int value) {
    const std::string name = k.name;
    if (name == "Port") return;  // the network checks judge it
    // Keeps the low 16 bits as a signed number: 65537 becomes 1, 65536 becomes 0 and 40000 becomes
    // -25536.
    const short narrow = static_cast<short>(value);
    if (name == "BAUDRATE") {
        // The rate must be compared as a full int: 115200 does not fit in 16 bits.
        if (!platform::IsListedRate(value))
            r.warn("RS232:BAUDRATE = " + std::to_string(value) +
                       " is not a rate the library knows: it runs the line at " +
                       std::to_string(platform::kDefaultRate) + " bit/s",
                   "use one of " + listedRates() + ", the rate set on the terminal");
        return;
    }
    // Only the switches and the trace mode are kept in 16 bits.
    if (k.max == config::kShortMax && narrow != value)
        r.warn(lookup(k) + " = " + std::to_string(value) +
                   ": only its low 16 bits count, and the library reads " + std::to_string(narrow),
               "write a value from 0 to " + std::to_string(config::kShortMax));
    if (name == "TRCMODE") {
        // Works on the narrowed value, so TRCMODE = 65536 is reported twice: for its lost high
        // bits and as a mode of 0.
        if (narrow <= 0) {
            r.warn("PARAM:TRCMODE = " + std::to_string(narrow) +
                       ": a trace mode of 0 or below is taken as 1 (operations and errors only)",
                   "write TRCMODE = 1 if that is what you want, 255 to trace everything");
        } else if ((narrow & 0xFF) == 0) {
            // Only the low eight bits select levels here: 256 has none of them set and is
            // reported, while 257 still has bit 1.
            r.warn("PARAM:TRCMODE = " + std::to_string(narrow) +
                       " shares no bit with any trace level (1 to 255): nothing is traced",
                   "write TRCMODE = 1 for operations and errors, 255 for everything");
        }
    }
}

// An empty result tells showKeys to print no meaning; TRCMODE has one because it is a mode, not a
// switch.
const char* switchMeaning(const std::string& name, bool on) {
    if (name == "ACK") return on ? "acknowledged dialogue" : "plain dialogue, no acknowledgements";
    if (name == "CRC") return on ? "frames carry a checksum" : "frames carry no checksum";
    if (name == "TRCMODE") return "";
    return on ? "on, stored only" : "off, stored only";
}

// Both arguments must already be in lower case, as only the table's side is converted here.
const Key* knownKey(const std::string& section, const std::string& name) {
    for (const Key* k : config::kAllKeys)
        if (lower(k->section) == section && lower(k->name) == name) return k;
    return nullptr;
}

// Restores capitals for messages, since the dictionary holds the section in lower case. The cast
// to unsigned char is needed because toupper is undefined for negative char values.
std::string upperSection(const std::string& section) {
    std::string s = section;
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The closest key, its section first, for a key the library does not read.
std::string suggestion(const std::string& section, const std::string& name) {
    // A name that matches exactly is taken to be in the wrong section, so this comes before any
    // guess at a misspelling.
    for (const Key* k : config::kAllKeys)
        if (lower(k->name) == name)
            return std::string(k->name) + " belongs in [" + k->section + "]";
    const Key* best = nullptr;
    // Starting at 3 admits a total of 2 at most. In the right section a name may be two edits
    // away; in another section the added 1 leaves room for one edit. On a tie the earlier table
    // entry stays.
    size_t bestDistance = 3;
    for (const Key* k : config::kAllKeys) {
        size_t d = editDistance(lower(k->name), name) + (lower(k->section) == section ? 0 : 1);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    if (best != nullptr)
        return std::string("did you mean ") + best->name + " in [" + best->section + "]?";
    return "see docs/configuration.md for the keys of each section";
}

}  // namespace

// Every key with its effective value, then what the library will make of the odd ones.
void showKeys(Report& r, const Config& c) {
    // Filled during the listing and judged after it, so that the warnings follow the complete list
    // instead of interrupting it.
    std::vector<std::pair<const Key*, int>> integers;
    // Each connection mode reads its own keys only.
    const bool network = c.text(config::kSupport.lookup, config::kSupport.fallbackText) == "TCP";
    for (const Key* spec : config::kAllKeys) {
        const Key& k = *spec;
        // Support is excluded because it chooses the mode and has to be shown in both.
        const bool networkOnly =
            k.section == std::string("NETWORK") && k.name != std::string("Support");
        // With TCP this skips the RS232 keys; with another mode it skips the NETWORK keys except
        // Support. Keys of other sections are listed either way. Skipped keys do not reach
        // integers, so they are not judged either.
        if (networkOnly != network && (networkOnly || k.section == std::string("RS232"))) continue;
        const std::string key = lookup(k);
        // Null means that the key is absent from the file; the line is then marked as a default.
        const char* written = c.text(key);
        std::ostringstream line;
        line << std::left << std::setw(25) << key << " = ";
        if (k.kind == Kind::Text) {
            line << (written != nullptr ? written : k.fallbackText);
        } else {
            const int value = c.integer(k);
            integers.emplace_back(&k, value);
            line << value;
            if (k.kind == Kind::Seconds) line << " s";
            if (std::string(k.name) == "BAUDRATE") line << " bit/s";
            // Narrowed to 16 bits before the test, so a switch written as 65536 is shown as off.
            const char* meaning = switchMeaning(k.name, static_cast<short>(value) != 0);
            if (k.section == std::string("PARAM") && meaning[0] != '\0')
                line << " (" << meaning << ")";
            // Shows the original spelling whenever it is not the plain decimal form: 010 is listed
            // as 8 with the written 010 beside it.
            if (written != nullptr && std::to_string(value) != written)
                line << "  [written " << inQuotes(written) << "]";
        }
        if (written == nullptr) line << "  (default)";
        r.info(line.str());
    }
    for (const auto& [k, value] : integers) {
        const char* written = c.text(lookup(*k));
        // A default has no written text to misread, but its number still goes through the checks
        // below.
        if (written != nullptr) {
            const std::string surprise = integerSurprise(written, value, k->fallback);
            if (!surprise.empty())
                r.warn(lookup(*k) + " = " + inQuotes(written) + ": " + surprise,
                       "write it as a plain decimal number");
        }
        if (k->kind == Kind::Seconds) {
            checkSeconds(r, *k, value);
        } else {
            checkInteger(r, *k, value);
        }
    }
}

// Sections and keys that the library never looks up: a typo there silently leaves a default.
void checkUnknown(Report& r, const Config& c) {
    std::set<std::string> sections;
    for (const char* s : config::kSections) sections.insert(lower(s));
    // size counts the dictionary's slots, not its entries, so unused slots with a null key turn up
    // in the walk and are skipped.
    for (ssize_t i = 0; i < c.ini->size; ++i) {
        const char* entry = c.ini->key[i];
        if (entry == nullptr) continue;
        const std::string key = entry;
        const size_t colon = key.find(':');
        // iniparser stores a section as an entry of its own without a colon, and a key as
        // section:name.
        if (colon == std::string::npos) {
            if (sections.count(key) == 0)
                r.warn("unknown section [" + key + "]: the library reads nothing from it",
                       "the sections are [TIMEOUTS], [NETWORK], [RS232], [PARAM], [COMPORTS] and "
                       "[JOURNAL]");
            continue;
        }
        const std::string section = key.substr(0, colon), name = key.substr(colon + 1);
        // A key written before the first section header is stored with nothing in front of the
        // colon.
        if (section.empty()) {
            r.warn("key " + inQuotes(name) + " comes before any section: the library ignores it",
                   "move it under its section (" + suggestion(section, name) + ")");
        } else if (sections.count(section) == 0) {
            continue;  // reported with its section
        } else if (section == "comports") {
            // The names in this section are chosen by the user and cannot be looked up in the key
            // table, so only the prefix is tested.
            if (name.compare(0, 3, "com") != 0)
                r.warn("[COMPORTS] " + name + " is not a COM name: the library never looks it up",
                       "write COM1 = /dev/ttyUSB0 and so on");
        } else if (knownKey(section, name) == nullptr) {
            r.warn("unknown key " + inQuotes(name) + " in [" + upperSection(section) +
                       "]: the library ignores it",
                   suggestion(section, name));
        }
    }
}

}  // namespace doctor
