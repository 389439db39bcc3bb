/*
 * Stamps rows with time, computer and port at the moment they are appended. Open must come before
 * Append, which uses the record file that Open creates.
 */
#include "batch/StationRecord.h"

#include "batch/Utf8Text.h"
#include "reader/Connection.h"

#include <utility>

std::optional<RecordFailure> CStationRecord::Open()
{
    // Opening again reads the folder setting anew.
    m_file.emplace(CRecordFile::Configured());
    return m_file->Check();
}

std::optional<RecordFailure> CStationRecord::Append(RecordRow row)
{
    Stamp(row);
    return m_file->Append(row);
}

void CStationRecord::Stamp(RecordRow& row) const
{
    row.time = RecordTimeNow();
    row.utcOffsetMinutes = UtcOffsetMinutesNow();
    row.computer = ComputerName();
    row.port = WideToUtf8(ConnectedPort());
}
