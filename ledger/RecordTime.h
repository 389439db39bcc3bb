#pragma once

// A moment in UTC, as the production record and the ledger keep it.
struct RecordTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const RecordTime&) const = default;
};
