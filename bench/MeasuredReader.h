#pragma once
#include "reader/ReaderEntries.h"

#include <chrono>

// An entry table that passes every call on to another table and adds up the time
// spent inside the reader, so a benchmark can tell the reader's share of a tag's
// cycle from the program's. Its functions are named ReaderCall<entry> so that an
// instruction profile can subtract them the same way.
namespace measured {

// Fills table with pass-through entries over target; target must outlive them.
void FillEntryTable(ReaderEntryTable& table, const ReaderEntryTable& target);

// Time spent inside target's entries since the last reset.
std::chrono::nanoseconds ReaderTime();
void ResetReaderTime();

} // namespace measured
