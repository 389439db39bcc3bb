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
    g_maxInside = std::max(g_maxInside.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --g_inside;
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
