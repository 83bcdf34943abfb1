// The journal's rows as the database takes them, written directly or merged from a fallback
// record: the same statements, prepared once per connection, keyed by entry so that a row is
// never written twice.
#ifndef VESKA_JOURNAL_ROWS_H
#define VESKA_JOURNAL_ROWS_H

#include <cstddef>
#include <string>

#include "journal/Database.h"
#include "journal/FallbackRecord.h"
#include "journal/ProcessIdentity.h"

namespace journal::rows {

// "S" start, "V" a served request, "E" end, "L" a late final answer settling an entry.
bool Write(Database& db, const FallbackRecord::Fields& row, bool durable);
// Every whole line of a record, in one durable transaction. count: the rows it held.
bool Merge(Database& db, const std::string& record, size_t* count);
// The records beside the database of processes that are gone, merged and removed. self's
// own record is left to it. Returns how many rows were merged.
size_t MergeGone(Database& db, const std::string& database, const ProcessIdentity& self);

}  // namespace journal::rows

#endif
