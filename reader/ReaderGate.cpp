#include "reader/ReaderGate.h"

#include <mutex>
#include <string_view>

const char* const kReaderEntryNames[kReaderEntryCount] = {
#define READER_ENTRY_NAME(name, params, args) #name,
    READER_ENTRY_POINTS(READER_ENTRY_NAME)
#undef READER_ENTRY_NAME
};

ReaderEntryTable g_readerEntries;

namespace {

std::mutex& ReaderCallLock()
{
    static std::mutex lock;
    return lock;
}

// A missing version entry reads as "no version" (0); every other entry as a failure status.
constexpr int MissingEntryResult(std::string_view name)
{
    return name == "GetCOMDLLVersion" ? 0 : kReaderEntryMissing;
}

} // namespace

// The entry is taken inside the lock, so that a table replaced meanwhile is never called.
#define READER_GATE_DEFINITION(name, params, args)          \
    int CReaderGate::name params                            \
    {                                                       \
        std::lock_guard<std::mutex> hold(ReaderCallLock()); \
        const auto entry = m_table.name;                    \
        if (entry == nullptr)                               \
            return MissingEntryResult(#name);               \
        return entry args;                                  \
    }
READER_ENTRY_POINTS(READER_GATE_DEFINITION)
#undef READER_GATE_DEFINITION

void SetReaderEntries(const ReaderEntryTable& table)
{
    std::lock_guard<std::mutex> hold(ReaderCallLock());
    g_readerEntries = table;
}

CReaderGate& Reader()
{
    static CReaderGate gate(g_readerEntries);
    return gate;
}
