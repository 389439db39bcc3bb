#include "pages/batch/StationRecord.h"

#include "common/Utf8Text.h"
#include "reader/Connection.h"

#include <utility>

std::optional<RecordFailure> CStationRecord::Open()
{
    m_file.emplace(CRecordFile::Configured());
    return m_file->Check();
}

std::optional<RecordFailure> CStationRecord::Append(RecordRow row)
{
    Stamp(row);
    return m_file->Write(Utf8ToWide(JournalFileName(row.time, row.computer, row.port)), JournalHeaderLine(), RecordLine(row));
}

void CStationRecord::Stamp(RecordRow& row) const
{
    row.time = RecordTimeNow();
    row.utcOffsetMinutes = UtcOffsetMinutesNow();
    row.computer = ComputerName();
    row.port = WideToUtf8(ConnectedPort());
}
