#pragma once
#include "batch/BatchSeries.h"
#include "ledger/RecordFile.h"

#include <optional>

// The station's production record: the configured record file, each row stamped with the
// time, this computer and the reader's port. Opened anew for every write or batch.
class CStationRecord : public CSeriesRecord {
public:
    std::optional<RecordFailure> Open() override;
    std::optional<RecordFailure> Append(RecordRow row) override;
    void Stamp(RecordRow& row) const override;

private:
    std::optional<CRecordFile> m_file;
};
