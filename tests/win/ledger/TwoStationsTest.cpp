// Two stations, each a process of its own with its own reader port, write one series each
// into one records folder at the same time, both starting from the same identity: every
// counted identity has its row, no identity is counted twice, and every file holds the
// rows of one station alone.
#include "ledger/ComputerStation.h"
#include "ledger/FileLedger.h"
#include "ledger/RecordFile.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kKind[] = "Write EM4001 Format";
constexpr int kTagsPerStation = 100;

LedgerEntry StationEntry(EntryState state, const std::string& port, long long run)
{
    LedgerEntry entry;
    entry.state = state;
    entry.kind = entry.page = kKind;
    entry.station = ComputerName();
    entry.port = port;
    entry.chip = "EM4305";
    entry.run = run;
    entry.time = RecordTimeNow();
    entry.utcOffsetMinutes = UtcOffsetMinutesNow();
    return entry;
}

// One station's series: Increase from 0000000001, every identity reserved before it is
// "written" and counted after; the identities it counted go to countedFile, one a line.
int RunStation(const std::wstring& folder, const std::string& port, const std::wstring& countedFile)
{
    CRecordFile record(folder);
    CFileLedger ledger(record.Folder(), record, "test");
    if (ledger.Load())
        return 2;
    const long long run = ledger.LastRun(ComputerName(), port) + 1;
    if (ledger.Record(StationEntry(EntryState::RunStart, port, run)))
        return 3;
    std::ofstream counted(fs::path(countedFile), std::ios::binary);
    long long next = 1;
    for (int tags = 0; tags < kTagsPerStation; ++next) {
        char identity[16] = {};
        std::snprintf(identity, sizeof identity, "%010llX", next);
        LedgerEntry entry = StationEntry(EntryState::Reserved, port, run);
        entry.identity = identity;
        std::optional<LedgerFailure> failure;
        const Reservation reservation = ledger.Reserve(entry, failure);
        if (reservation == Reservation::Failed)
            return 4;
        if (reservation == Reservation::Taken)
            continue;
        entry.state = EntryState::Counted;
        entry.counter = ++tags;
        entry.time = RecordTimeNow();
        if (ledger.Record(entry))
            return 5;
        counted << identity << '\n' << std::flush;
    }
    LedgerEntry stop = StationEntry(EntryState::RunStop, port, run);
    stop.note = StopNote(StopReason::Finish);
    return ledger.Record(stop) ? 6 : 0;
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

HANDLE StartStation(const fs::path& folder, const std::wstring& port, const fs::path& counted)
{
    std::wstring command = L"\"" + OwnPath() + L"\" --station \"" + folder.wstring() + L"\" " + port + L" \"" +
                           counted.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

} // namespace

TEST(TwoStations, ShareOneRecordsFolderWithoutLosingARowOrIssuingAnIdentityTwice)
{
    // A folder name beyond the ANSI code page, as an operator may choose it.
    const fs::path folder = fs::temp_directory_path() / L"两个工作站-records";
    fs::remove_all(folder);
    const std::wstring ports[] = {L"COM3", L"COM4"};
    HANDLE stations[2] = {};
    for (int i = 0; i < 2; ++i) {
        stations[i] = StartStation(folder, ports[i], folder.parent_path() / (L"counted-" + ports[i] + L".txt"));
        ASSERT_NE(stations[i], nullptr);
    }
    ASSERT_EQ(::WaitForMultipleObjects(2, stations, TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE station : stations) {
        DWORD code = 1;
        ::GetExitCodeProcess(station, &code);
        ::CloseHandle(station);
        EXPECT_EQ(code, 0u);
    }

    CRecordFile record(folder.wstring());
    CFileLedger ledger(folder, record, "test");
    ASSERT_FALSE(ledger.Load());
    EXPECT_EQ(ledger.MalformedRows(), 0);
    std::set<std::string> all;
    for (const std::wstring& port : ports) {
        const std::vector<std::string> counted = Lines(folder.parent_path() / (L"counted-" + port + L".txt"));
        EXPECT_EQ(counted.size(), static_cast<std::size_t>(kTagsPerStation));
        for (const std::string& identity : counted) {
            EXPECT_TRUE(all.insert(identity).second) << identity << " counted at both stations";
            const std::optional<LedgerEntry> entry = ledger.Find(kKind, identity);
            ASSERT_TRUE(entry) << identity;
            EXPECT_EQ(entry->state, EntryState::Counted) << identity;
            EXPECT_EQ(entry->port, std::string(port.begin(), port.end())) << identity;
        }
        fs::remove(folder.parent_path() / (L"counted-" + port + L".txt"));
    }
    // Each station wrote its own file, and nothing but its own rows.
    int files = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
        ++files;
        const std::string name = file.path().filename().string();
        const std::string port = name.substr(name.size() - 8, 4);
        for (const std::string& line : Lines(file.path()))
            EXPECT_TRUE(line.starts_with("Time (UTC),") || line.find("," + port + ",") != std::string::npos) << line;
    }
    EXPECT_EQ(files, 2);
    fs::remove_all(folder);
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--station") {
        int count = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        const std::string port(argv[3]);
        const int code = RunStation(wide[2], port, wide[4]);
        ::LocalFree(wide);
        return code;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
