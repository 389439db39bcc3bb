#include "batch/ProductionRecord.h"

#include "common/Conversions.h"
#include "res/Version.h"

LedgerEntry CountedEntry(const RecordRow& row)
{
    LedgerEntry entry;
    entry.state = EntryState::Counted;
    entry.kind = entry.page = row.page;
    entry.identity = row.identity.hex;
    entry.countryCode = row.identity.countryCode;
    entry.nationalCode = row.identity.nationalCode;
    entry.time = row.time;
    entry.utcOffsetMinutes = row.utcOffsetMinutes;
    entry.station = row.computer;
    entry.port = row.port;
    entry.chip = ChipTypeName(row.chip);
    entry.chipSerial = row.chipSerial;
    entry.counter = row.counter;
    entry.listEntry = row.listEntry;
    entry.listFile = row.listFile;
    entry.listLine = row.listLine;
    entry.run = row.run;
    return entry;
}

std::string RecordLine(const RecordRow& row)
{
    return JournalLine(CountedEntry(row), KORVEL_VERSION_TEXT);
}

RecordRow WrittenTagRow(const CIdentityKind& kind, const IdentityBytes& identity)
{
    RecordRow row;
    row.page = kind.RecordPageName();
    row.identity = kind.Recorded(identity);
    return row;
}

RecordRow CountedTagRow(const CIdentityKind& kind, BatchRun run, const TickResult& tick)
{
    RecordRow row = WrittenTagRow(kind, tick.written);
    row.counter = tick.tagCounter;
    if (tick.chip)
        row.chipSerial = BytesToHexA(*tick.chip);
    if (run == BatchRun::FromFileBatch)
        row.listEntry = tick.listEntry;
    return row;
}

std::string_view ChipTypeName(ChipType chip)
{
    switch (chip) {
    case ChipType::Em4305:
        return "EM4305";
    case ChipType::HitagS:
        return "HITAG_S";
    case ChipType::T55x7:
        return "T55X7";
    }
    return {};
}
