#include "bench/MeasuredReader.h"

namespace measured {
namespace {

const ReaderEntryTable* g_target = nullptr;
std::chrono::nanoseconds g_readerTime{0};

class CStopwatch {
public:
    ~CStopwatch() { g_readerTime += std::chrono::steady_clock::now() - m_start; }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

#define MEASURED_ENTRY(name, params, args)                 \
    [[gnu::noinline]] int READER_CALL ReaderCall##name params \
    {                                                      \
        CStopwatch watch;                                  \
        return g_target->name args;                        \
    }
READER_ENTRY_POINTS(MEASURED_ENTRY)
#undef MEASURED_ENTRY

} // namespace

void FillEntryTable(ReaderEntryTable& table, const ReaderEntryTable& target)
{
    g_target = &target;
#define MEASURED_MEMBER(name, params, args) table.name = ReaderCall##name;
    READER_ENTRY_POINTS(MEASURED_MEMBER)
#undef MEASURED_MEMBER
}

std::chrono::nanoseconds ReaderTime()
{
    return g_readerTime;
}

void ResetReaderTime()
{
    g_readerTime = std::chrono::nanoseconds{0};
}

} // namespace measured
