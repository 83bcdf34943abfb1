// The [JOURNAL] section of the configuration: where the transaction journal lives and how long
// it keeps its entries.
#ifndef VESKA_MESSAGE_JOURNALSETTINGS_H
#define VESKA_MESSAGE_JOURNALSETTINGS_H

#include <string>

#include "message/ConfigKeys.h"

struct JournalSettings {
    bool enabled = config::kJournalEnabled.fallback != 0;
    // Relative to the current directory, or absolute.
    std::string path = config::kJournalPath.fallbackText;
    int keepDays = config::kJournalKeepDays.fallback;  // 0 keeps every entry
    // The last entries kept whatever their dates say.
    int keepEntries = config::kJournalKeepEntries.fallback;

    // Reads the section from Config/ECREFTApi.ini under the current directory, without the
    // rest of the configuration; the defaults when the file or the section is missing.
    static JournalSettings FromConfigFile();
};

#endif
