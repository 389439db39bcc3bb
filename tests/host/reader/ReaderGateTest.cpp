#include "reader/ReaderGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_inside{0};
std::atomic<int> g_maxInside{0};

int READER_CALL SlowBeep(int)
{
    const int now = ++g_inside;
    // Raised in one step: another thread's maximum is never lost between a load and a store.
    for (int seen = g_maxInside.load(); now > seen && !g_maxInside.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --g_inside;
    return 0;
}

std::atomic<bool> g_replaced{false};
std::atomic<int> g_callsAfterReplacement{0};

int READER_CALL BeepNoticingReplacement(int)
{
    if (g_replaced)
        ++g_callsAfterReplacement;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

} // namespace

TEST(ReaderGate, RefusesMissingEntriesWithAFailureStatus)
{
    ReaderEntryTable empty;
    CReaderGate gate(empty);
    unsigned char buffer[8] = {};
    EXPECT_EQ(gate.ReadEM4001(0, buffer), kReaderEntryMissing);
    EXPECT_EQ(gate.SysBeep(0), kReaderEntryMissing);
    EXPECT_EQ(gate.GetCOMDLLVersion(), 0) << "a missing version entry must read as no version";
}

TEST(ReaderGate, NeverLetsTwoCallsOverlap)
{
    ReaderEntryTable table;
    table.SysBeep = SlowBeep;
    CReaderGate first(table);
    CReaderGate second(table);
    auto hammer = [](CReaderGate& gate) {
        for (int i = 0; i < 50; ++i)
            gate.SysBeep(0);
    };
    std::thread a(hammer, std::ref(first));
    std::thread b(hammer, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(g_maxInside.load(), 1);
}

TEST(ReaderGate, NamesTheEntriesInResolutionOrder)
{
    EXPECT_STREQ(kReaderEntryNames[0], "OpenComPort");
    EXPECT_STREQ(kReaderEntryNames[16], "GetCOMDLLVersion");
    EXPECT_STREQ(kReaderEntryNames[32], "HITAG_AnimalTag");
}

TEST(ReaderGate, NoCallRunsAnEntryOfATableAlreadyReplaced)
{
    // Two threads keep the gate busy, so that a call waits for the lock while the shared
    // table is emptied, as when the library is unloaded under the animal page's reading worker.
    for (int round = 0; round < 20; ++round) {
        ReaderEntryTable table;
        table.SysBeep = BeepNoticingReplacement;
        SetReaderEntries(table);
        g_replaced = false;
        auto caller = [] {
            while (Reader().SysBeep(0) == 0) {
            }
        };
        std::thread a(caller);
        std::thread b(caller);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        SetReaderEntries({});
        g_replaced = true;
        a.join();
        b.join();
    }
    EXPECT_EQ(g_callsAfterReplacement.load(), 0);
}
