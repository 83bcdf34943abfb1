// The [JOURNAL] section of the configuration: where the transaction journal lives and how long
// it keeps its entries.
#ifndef VESKA_MESSAGE_JOURNALSETTINGS_H
#define VESKA_MESSAGE_JOURNALSETTINGS_H

#include <string>

struct JournalSettings {
    bool enabled = true;
    std::string path = "Journal/veska.db";  // relative to the current directory, or absolute
    int keepDays = 400;                     // 0 keeps every entry

    // Reads the section from Config/ECREFTApi.ini under the current directory, without the
    // rest of the configuration; the defaults when the file or the section is missing.
    static JournalSettings FromConfigFile();
};

#endif
