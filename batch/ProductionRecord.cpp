/*
 * Builds the ledger entries of written tags from what the batch knows. CountedTagEntry starts from
 * WrittenTagEntry and adds what only a batch tick can tell: counter, chip serial and list
 * position.
 */
#include "batch/ProductionRecord.h"

#include "common/Conversions.h"

LedgerEntry WrittenTagEntry(const CIdentityKind& kind, const IdentityBytes& identity)
{
    LedgerEntry entry;
    entry.state = EntryState::Counted;
    entry.kind = entry.page = kind.RecordPageName();
    const RecordedIdentity recorded = kind.Recorded(identity);
    entry.identity = recorded.hex;
    entry.countryCode = recorded.countryCode;
    entry.nationalCode = recorded.nationalCode;
    return entry;
}

LedgerEntry CountedTagEntry(const CIdentityKind& kind, const TickResult& tick, std::optional<long long> listEntry)
{
    LedgerEntry entry = WrittenTagEntry(kind, tick.written);
    entry.counter = tick.tagCounter;
    // Without a signature in the tick, the serial keeps its initial value.
    if (tick.chip)
        entry.chipSerial = BytesToHexA(*tick.chip);
    entry.listEntry = listEntry;
    return entry;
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
    // Reached only by a value outside the enum, such as a cast selection index of -1.
    return {};
}
