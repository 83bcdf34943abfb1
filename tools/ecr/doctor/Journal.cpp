/*
 * Reports on the transaction journal from two sources: what today's trace says went wrong with it,
 * and what the journal object says of itself now. Trouble found in the trace or in waiting
 * fallback files only warns, and the check goes on to the journal's present state. That last part
 * ends in one verdict: usable with or without doubtful operations, turned off, not made yet, or
 * unusable.
 */
#include "tools/ecr/doctor/Journal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tools/ecr/doctor/Files.h"
#include "tracing/TraceTexts.h"
#include "veska_journal.h"

namespace doctor {

// The cwd argument only completes a relative path in the heading. The trace and a relative journal
// path are themselves opened from the process's current directory.
void checkJournal(Report& r, const std::string& cwd) {
    VESKA_ECR_INTERFACE::Journal journal;
    const std::string path = journal.Path();
    r.heading(path.empty()     ? std::string("Transaction journal")
              : path[0] == '/' ? "Transaction journal " + path
                               : "Transaction journal " + cwd + "/" + path);
    // The library's line, with its prefix or without (trace modes without bit 4).
    std::string traced;
    // Only a regular file is read: a fifo planted as today's trace would block the doctor.
    const std::string tracePath = "Log/" + todaysTraceName();
    struct stat traceStat {};
    // lstat does not follow a symbolic link, so a link under the trace's name is passed over as
    // well.
    if (lstat(tracePath.c_str(), &traceStat) == 0 && S_ISREG(traceStat.st_mode)) {
        std::ifstream trace(tracePath, std::ios::binary);
        for (std::string line; std::getline(trace, line);)
            if (line.find(tracing::text::kJournalUnavailable) != std::string::npos) traced = line;
    }
    if (!traced.empty()) {
        while (!traced.empty() && (traced.back() == '\r' || traced.back() == '\n'))
            traced.pop_back();
        r.warn("the till could not use its journal today: " + traced,
               "mend what the line says; operations ran, but were not all recorded");
    }
    // Rows the till could not write to the file at once wait beside it (a process still
    // running, or a file the reader cannot merge into).
    {
        // Splits the path to find the journal's neighbours: "data/j.db" gives the directory "data"
        // and the prefix "j.db.fallback-". A path without a slash is looked for in ".".
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string prefix =
            (slash == std::string::npos ? path : path.substr(slash + 1)) + ".fallback-";
        std::string cause;
        // The trace is looked at afresh, here for the lines about fallback and lost rows.
        if (lstat(tracePath.c_str(), &traceStat) == 0 && S_ISREG(traceStat.st_mode)) {
            std::ifstream trace(tracePath, std::ios::binary);
            for (std::string line; std::getline(trace, line);)
                if (line.find(tracing::text::kJournalFallback) != std::string::npos ||
                    line.find(tracing::text::kJournalLost) != std::string::npos)
                    cause = line;
        }
        int waiting = 0;
        if (DIR* d = opendir(dir.c_str())) {
            // Adds 1 for each name that starts with the prefix; rfind from position 0 can match
            // only there. A directory that cannot be opened leaves the count at 0.
            while (struct dirent* e = readdir(d))
                waiting += std::string(e->d_name).rfind(prefix, 0) == 0;
            closedir(d);
        }
        while (!cause.empty() && (cause.back() == '\r' || cause.back() == '\n')) cause.pop_back();
        // Either sign is enough: files may wait though the trace names no cause, and the trace may
        // name one after the files have been merged.
        if (waiting > 0 || !cause.empty())
            r.warn("the journal was degraded today: " +
                       (waiting > 0 ? std::to_string(waiting) +
                                          " fallback record(s) wait beside it to be merged"
                                    : std::string("rows went to the fallback record")) +
                       (cause.empty() ? "" : " (" + cause + ")"),
                   "mend the cause the line names (another process holding the file, a full "
                   "disk, a damaged file moved aside); the next operation or veska-ecr journal "
                   "merges what waits");
    }
    // A usable journal ends here, with the number of entries or with the first operation in doubt
    // as an example.
    if (journal.Ok()) {
        const auto entries = journal.List();
        const auto doubt = journal.InDoubt();
        if (doubt.empty()) {
            r.ok(std::to_string(entries.size()) + " entries, none in doubt");
            return;
        }
        r.warn(std::to_string(doubt.size()) +
                   " operation(s) in doubt: started, never ended, their process gone; the "
                   "terminal may have charged the card (first: entry " +
                   std::to_string(doubt.front().id) + ", " + doubt.front().operation + " of " +
                   doubt.front().startedLocal + ")",
               "settle each as docs/host-contract.md says (TransactStatus first), then veska-ecr "
               "journal resolve ID --note TEXT; veska-ecr journal --in-doubt lists them");
        return;
    }
    const std::string error = journal.Error();
    // The switched-off state is recognised by the wording of the error, so a change to that text
    // would send this case on to the failures below.
    if (error.find("turned off") != std::string::npos) {
        r.info(
            "turned off ([JOURNAL] Enabled = 0): a payment left in doubt by a crash cannot be "
            "found again");
        return;
    }
    struct stat st {};
    // Only a missing file is treated as not made yet. One that is there but unusable, or that stat
    // cannot reach for another reason, goes to the last failure.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        const size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        // Climbs to the nearest directory that exists: for "data/shop/j.db" with no "data/shop",
        // the permissions of "data" decide. It stops when no slash is left.
        while (stat(dir.c_str(), &st) != 0 && dir.find('/') != std::string::npos)
            dir = dir.substr(0, dir.rfind('/'));
        // Making an entry in a directory takes both write and search permission on it.
        if (stat(dir.c_str(), &st) == 0 && !mayAccess(dir, W_OK | X_OK)) {
            r.fail("you (user " + me() + ") may not make " + path + " in " + dir +
                       ": operations run, but none is recorded",
                   "sudo chown " + me() + " " + dir);
            return;
        }
        r.ok("not made yet; the first operation makes it");
        return;
    }
    r.fail("the library cannot use it: " + error + ": operations run, but none is recorded",
           "move the file aside (keep it for the accounts) and let the library make a new one, or "
           "set [JOURNAL] Path to a writable place");
}

}  // namespace doctor
