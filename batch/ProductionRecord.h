#pragma once
#include "batch/BatchEngine.h"
#include "batch/IdentityKind.h"
#include "ledger/Journal.h"

#include <optional>
#include <string>
#include <string_view>

// The production record: one CSV line (RFC 4180, UTF-8) for every tag a batch counted
// and every single write that verified, so that the identities that went out can be
// proved later and the records of several stations merged. It is the ledger's journal:
// one file per station, reader port and UTC day.

// One tag written and verified. Texts are UTF-8.
struct RecordRow {
    RecordTime time;
    std::string computer;
    std::string port; // the reader's, as "COM3"
    std::string page;
    ChipType chip = ChipType::Em4305;
    RecordedIdentity identity;
    std::optional<long long> counter;   // the tag counter with this tag; none for a single write
    std::optional<long long> listEntry; // a "From File" batch: the entry's number, from 1
    std::string listFile;               // a "From File" batch: the list file's name
    std::optional<long long> listLine;  // a "From File" batch: the entry's line in the list file
    long long run = 0;                  // the station's run number with this reader port; 0 outside a series
    int utcOffsetMinutes = 0;           // the station's local time less UTC at time
    std::string chipSerial;             // the chip's own serial in hexadecimal, where it was read
};

// The ledger's entry of a tag counted (or of a single write verified), and its line in the
// ledger's journal (JournalHeaderLine names the columns).
LedgerEntry CountedEntry(const RecordRow& row);
std::string RecordLine(const RecordRow& row);

// The row of a tag written with identity, with the page and identity filled.
RecordRow WrittenTagRow(const CIdentityKind& kind, const IdentityBytes& identity);

// The row of a tag that a batch counted (a tick Counted or ListFinished) with the
// page, identity, counter, list entry and chip serial filled; time, station, chip and
// list file are the caller's.
RecordRow CountedTagRow(const CIdentityKind& kind, BatchRun run, const TickResult& tick);

// The chip type as the chip type list shows it.
std::string_view ChipTypeName(ChipType chip);
