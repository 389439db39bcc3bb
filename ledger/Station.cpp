/*
 * Overwrites an entry's time and place with the subclass's answers, leaving its other fields
 * alone.
 */
#include "ledger/Station.h"

LedgerEntry CStation::Stamped(LedgerEntry entry) const
{
    entry.time = Now();
    entry.utcOffsetMinutes = UtcOffsetMinutes();
    entry.station = Computer();
    entry.port = Port();
    return entry;
}
