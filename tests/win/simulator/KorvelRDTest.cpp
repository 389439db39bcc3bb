// The simulated reader as a DLL: loaded by full path, every entry point resolved by its
// plain name, each called once through the table, overlapping calls caught.
#include "reader/ReaderEntries.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::filesystem::path ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

std::filesystem::path TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::filesystem::path(folder) / name;
}

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

class KorvelRDTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::ofstream(ScenarioPath()) << "latency-scale = 0\n"
                                         "latency SysBeep = 300\n"
                                         "tag t5577\n";
        SetEnvironmentVariableW(L"KORVEL_SIM_SCENARIO", ScenarioPath().c_str());
        SetEnvironmentVariableW(L"KORVEL_SIM_TRACE", TracePath().c_str());
        s_library = LoadLibraryW((ProgramFolder() / L"KorvelRD.Dll").c_str());
    }

    static std::filesystem::path ScenarioPath() { return TempFile(L"korvel-sim-test-scenario.txt"); }
    static std::filesystem::path TracePath() { return TempFile(L"korvel-sim-test-trace.txt"); }

    // Resolves every entry point by name; false if one is missing.
    static bool Resolve(ReaderEntryTable& table)
    {
        bool all = true;
#define RESOLVE_ENTRY(name, params, args)                                                     \
    table.name = reinterpret_cast<int(READER_CALL*) params>(                                  \
        reinterpret_cast<void*>(GetProcAddress(s_library, #name)));                           \
    all = all && table.name != nullptr;
        READER_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
        return all;
    }

    static HMODULE s_library;
};

HMODULE KorvelRDTest::s_library = nullptr;

} // namespace

TEST_F(KorvelRDTest, LoadsAndResolvesAll33EntryPointsByTheirPlainNames)
{
    ASSERT_NE(s_library, nullptr);
    for (const char* name : kReaderEntryNames)
        EXPECT_NE(GetProcAddress(s_library, name), nullptr) << name;
    ReaderEntryTable table;
    EXPECT_TRUE(Resolve(table));
}

TEST_F(KorvelRDTest, AnswersOneCallOfEachEntryPoint)
{
    ReaderEntryTable r;
    ASSERT_TRUE(Resolve(r));
    unsigned char model[16] = {};
    unsigned char length = 0;
    unsigned char id[5] = {0x01, 0x23, 0x45, 0x67, 0x89};
    unsigned char record[12] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF};
    unsigned char result[32] = {};
    unsigned char data[50] = {0x12, 0x34, 0x56, 0x78};
    unsigned char password[4] = {};
    constexpr int kNoTag = 0x03;

    EXPECT_EQ(r.OpenComPort(3, 19200), 0);
    EXPECT_EQ(r.SysSetCom(0), 0);
    EXPECT_EQ(r.SysGetModel(0, model, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(model), length), "SIMULATED  3T");
    EXPECT_EQ(r.SysBeep(0), 0);
    EXPECT_EQ(r.SysAntennaSta(0, 1), 0);
    EXPECT_EQ(r.SysSetEncoderRate(0, 5), 0);
    EXPECT_EQ(r.GetCOMDLLVersion(), 1);
    EXPECT_EQ(r.ATA5567_WriteEM4001(0, id), 0);
    EXPECT_EQ(r.ReadEM4001(0, result), 0);
    EXPECT_EQ(result[5], 0x89);
    EXPECT_EQ(r.ATA5567_WriteAnimalID(0, record), 0);
    EXPECT_EQ(r.ReadAnimalID(0, result), 0);
    EXPECT_EQ(result[14], 0xEF);
    EXPECT_EQ(r.Standard_Write(0, 2, 0, data, 5), 0);
    EXPECT_EQ(r.Protected_Write(0, 2, password, 0, data, 6), 0);
    EXPECT_EQ(r.Wake_Up(0, password), 0);
    EXPECT_EQ(r.Direct_Access(0, 2, 5), 0);
    EXPECT_EQ(r.T55x7_Read(0, &length, result), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(r.Direct_Access_PWD(0, 2, password, 6), 0);
    EXPECT_EQ(r.Page_Regular_Read(0, 3), 0);
    EXPECT_EQ(r.Reset_Command(0), 0);
    // A T5577 lies on the antenna: the other families' commands find no tag.
    EXPECT_EQ(r.WriteEM4001(0, id), kNoTag);
    EXPECT_EQ(r.WriteAnimalID(0, record), kNoTag);
    EXPECT_EQ(r.EM4305Read(0, 1, result), kNoTag);
    EXPECT_EQ(r.EM4305Write(0, 3, data), kNoTag);
    EXPECT_EQ(r.EM4305Login(0, password), kNoTag);
    EXPECT_EQ(r.EM4305Protect(0, data), kNoTag);
    EXPECT_EQ(r.EM4305Disable(0), kNoTag);
    EXPECT_EQ(r.HITAG_Request(0, result), kNoTag);
    EXPECT_EQ(r.HITAG_Select(0, result), kNoTag);
    EXPECT_EQ(r.HITAG_ReadPage(0, 2, result), kNoTag);
    EXPECT_EQ(r.HITAG_WritePage(0, 2, data), kNoTag);
    EXPECT_EQ(r.HITAG_EM4001(0, id), kNoTag);
    EXPECT_EQ(r.HITAG_AnimalTag(0, record), kNoTag);
    EXPECT_EQ(r.CloseComPort(), 0);
    EXPECT_EQ(r.ReadEM4001(0, nullptr), 0x02) << "a null buffer is refused, not written";

    // The trace file beside names the scenario and holds a line for every entry point.
    const auto lines = Lines(TracePath());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("korvel-sim-test-scenario.txt"), std::string::npos) << lines.front();
    std::set<std::string> traced;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string time, entry;
        words >> time >> entry;
        traced.insert(entry);
    }
    for (const char* name : kReaderEntryNames)
        EXPECT_TRUE(traced.count(name)) << name;
}

TEST_F(KorvelRDTest, CatchesTwoThreadsCallingAtOnce)
{
    ReaderEntryTable r;
    ASSERT_TRUE(Resolve(r));
    ASSERT_EQ(r.OpenComPort(3, 19200), 0);
    ASSERT_EQ(r.SysSetCom(0), 0);
    int first = -1;
    std::thread beeping([&] { first = r.SysBeep(0); }); // takes 300 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(r.SysBeep(0), 0x07);
    beeping.join();
    EXPECT_EQ(first, 0);
    const auto lines = Lines(TracePath());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("FAULT overlap: SysBeep") != std::string::npos; }),
              lines.end());
}
