#include "batch/ProductionRecord.h"

#include <iterator>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string Optional(const std::optional<long long>& number)
{
    return number ? std::to_string(*number) : std::string();
}

} // namespace

std::string RecordHeaderLine()
{
    return "Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,National code,Counter,List entry,List file" +
           std::string(kLineEnd);
}

std::string RecordLine(const RecordRow& row)
{
    const std::string fields[] = {IsoTime(row.time),
                                  row.computer,
                                  row.port,
                                  row.page,
                                  std::string(ChipTypeName(row.chip)),
                                  row.identity.hex,
                                  row.identity.countryCode,
                                  row.identity.nationalCode,
                                  Optional(row.counter),
                                  Optional(row.listEntry),
                                  row.listFile};
    std::string line = CsvField(fields[0]);
    for (std::size_t i = 1; i < std::size(fields); ++i)
        line += ',' + CsvField(fields[i]);
    return line + std::string(kLineEnd);
}

std::string RecordFileName(const RecordTime& time)
{
    return "production-" + IsoDate(time) + ".csv";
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
    // The counter counts the list's entries from the first, so it is the entry's number.
    if (run == BatchRun::FromFileBatch)
        row.listEntry = tick.tagCounter;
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
