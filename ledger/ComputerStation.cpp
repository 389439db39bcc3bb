/*
 * Answers the station's questions from Windows: most methods forward to free functions that can
 * also be called without a station, while Port asks the reader's connection. Times are taken in
 * UTC, and the local offset is given apart from them.
 */
#include "ledger/ComputerStation.h"

#include "common/Utf8Text.h"
#include "reader/Connection.h"

#include <windows.h>

RecordTime CComputerStation::Now() const
{
    return RecordTimeNow();
}

int CComputerStation::UtcOffsetMinutes() const
{
    return UtcOffsetMinutesNow();
}

std::string CComputerStation::Computer() const
{
    return ComputerName();
}

std::string CComputerStation::Port() const
{
    return WideToUtf8(ConnectedPort());
}

int UtcOffsetMinutesNow()
{
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    ::GetSystemTime(&utc);
    FILETIME utcTime{};
    FILETIME localTime{};
    // When a conversion fails the offset is 0, the same answer as for a station on UTC.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) || !::SystemTimeToFileTime(&utc, &utcTime) ||
        !::SystemTimeToFileTime(&local, &localTime))
        return 0;
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
    };
    constexpr long long kTicksPerMinute = 600000000;
    const long long difference = ticks(localTime) - ticks(utcTime);
    // Half a minute is added away from zero before the division truncates: 119.6 minutes gives
    // 120, and -119.6 gives -120.
    return static_cast<int>((difference + (difference < 0 ? -1 : 1) * kTicksPerMinute / 2) / kTicksPerMinute);
}

RecordTime RecordTimeNow()
{
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::string ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    // On success length becomes the number of characters without the closing null.
    if (!::GetComputerNameW(name, &length))
        return {};
    return WideToUtf8({name, length});
}
