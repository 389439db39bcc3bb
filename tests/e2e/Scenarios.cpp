#include "tests/e2e/Scenarios.h"

#include "tests/e2e/Log.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/ReaderTrace.h"
#include "tests/e2e/StepFailure.h"
#include "tests/e2e/UiDriver.h"

#include "ledger/FileLedger.h"
#include "ledger/Journal.h"
#include "ledger/OdbcConnection.h"
#include "ledger/OdbcLedger.h"
#include "ledger/PlainRecordFolder.h"
#include "res/Version.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// Message boxes that name no caption of their own carry the application title.
constexpr wchar_t kAppTitle[] = L"Vantreo300 Ferrolyn DEMO V1.01";

// Fields on the toolbar.
constexpr int kPortField = 32779, kBaudField = 32781, kPageField = 32783, kTipField = 32785;
// Port settings page.
constexpr int kConnect = 1053, kGet = 1035, kPortList = 1051, kBaudList = 1052, kModel = 1133, kDllVersion = 1016;
constexpr int kFamilyBoxes[] = {1104, 1106, 1105, 1109, 1103, 1107, 1108, 1110, 1140, 1137, 1138};
// EM4001 page.
constexpr int kEm4001Read = 1061, kCustomerCode = 1016, kDataItem = 1017;
// EM4001-ID batch writer page.
constexpr int kChipType = 1129, kPassword = 1104, kHexId = 1112, kDecId = 1016, kContinuous = 1136, kIncrease = 1109,
              kFromFile = 1110, kWriteToggle = 1146, kProgress = 1117, kMessages = 1060, kSeriesStatus = 1190,
              kLockAfterVerify = 1191;
// T55x7 page: block 1's data field, "Standard_Write".
constexpr int kT55x7Block1 = 1016, kStandardWrite = 1033;

// The simulated reader's files beside the program.
constexpr wchar_t kScenarioFile[] = L"KorvelRD.scenario";
constexpr wchar_t kTraceFile[] = L"KorvelRD.trace";

struct SPageCommand {
    const wchar_t* popup;
    const wchar_t* item;
    int controlId; // a control only this page has, with its text
    const wchar_t* controlText;
    const wchar_t* label; // the current-page field after the command
};

const SPageCommand kPortSettings{L"Set(&D)", L"Port Set(&P)", kConnect, L"Connect", L"Set Serial"};
const SPageCommand kEm4001Page{L"Choose Card(&S)", L"EM4001(EMID)", kEm4001Read, L"Read", L"EM4001"};
const SPageCommand kBatchPage{L"Tools(&Y)", L"Write EM4001 Format", kIncrease, L"Increase ID", L"Fomat EM"};
const SPageCommand kAnimalPage{L"Choose Card(&S)", L"ISO11784/85", 1063, L"Read", L"ISO11874/85"};
const SPageCommand kEm4305Page{L"Choose Card(&S)", L"EM4205/4305", 1047, L"AllCancel", L"EM4305"};
const SPageCommand kT55x7Page{L"Choose Card(&S)", L"T5557/ATA55x7", 1036, L"Direct_Access_PWD", L"T55x7"};
const SPageCommand kAnimalBatchPage{L"Tools(&Y)", L"Write AnimalID Format ", 1109, L"Increase National Code",
                                    L"Fomat Animal"};
const SPageCommand kHitagPage{L"Choose Card(&S)", L"HTAG-S32/256/2048", 1061, L"Request", L"HITAGS"};

// Every page command; "Port Set(&P)" twice, since choosing the page already shown replaces it
// by a fresh one.
const SPageCommand kPageCommands[] = {
    kEm4001Page, kBatchPage, kPortSettings, kPortSettings, kAnimalPage,
    kEm4305Page, kT55x7Page, kAnimalBatchPage, kHitagPage,
};

std::filesystem::path Screenshot(const SScenarioContext& context, const std::wstring& scenario,
                                 const std::wstring& what)
{
    return context.outDir / (scenario + L"-" + what + L".png");
}

// Chooses a page command and waits for its page and its label; returns the page.
HWND OpenPage(CUiDriver& ui, const SPageCommand& command, HWND previous = nullptr)
{
    ui.ChooseMenu(command.popup, command.item);
    if (previous)
        ui.WaitUntil(std::wstring(L"page command ") + command.item, L"the previous page's window destroyed",
                     [&] { return !IsWindow(previous); });
    HWND page = ui.WaitForPage(command.controlId, command.controlText);
    ui.WaitForToolbarField(std::wstring(L"current-page field after ") + command.item, kPageField, command.label);
    return page;
}

// Starts the program from a fresh folder with the simulated reader beside it; without a
// scenario the reader runs its default one (a feeder of blank T5577 tags).
void StartWithReader(CProgramRun& run, CUiDriver& ui, const std::string& scenario = {})
{
    run.CopyFromBin(L"KorvelEM4305.exe");
    run.CopyFromBin(L"KorvelRD.Dll");
    if (!scenario.empty())
        run.WriteFile(kScenarioFile, scenario);
    run.Start();
    ui.WaitForMainWindow();
}

std::wstring HexId(std::uint64_t id)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%010llX", static_cast<unsigned long long>(id));
    return text;
}

// The batch page with chip type T55X7 chosen; the password options go with that choice.
HWND OpenBatchPageForT55x7(CUiDriver& ui)
{
    HWND page = OpenPage(ui, kBatchPage);
    ui.SelectComboItem(ui.Control(page, kChipType), L"T55X7");
    ui.WaitUntil(L"chip type T55X7: \"Password\" disabled", L"the box disabled",
                 [&] { return !IsWindowEnabled(ui.Control(page, kPassword)); });
    return page;
}

void Tick(CUiDriver& ui, HWND page, int box)
{
    ui.Click(ui.Control(page, box));
    ui.WaitForCheck(L"tick " + ui.Text(ui.Control(page, box)), ui.Control(page, box), true);
}

void TypeHexId(CUiDriver& ui, HWND page, const std::wstring& id)
{
    ui.Type(ui.Control(page, kHexId), id);
    ui.WaitForText(L"type the ID " + id, ui.Control(page, kHexId), id);
}

// Starts a "Continuous" batch with "Increase ID" from the ID in the hexadecimal field.
void StartIncreasingBatch(CUiDriver& ui, HWND page)
{
    Tick(ui, page, kContinuous);
    Tick(ui, page, kIncrease);
    ui.Click(ui.Control(page, kWriteToggle));
    ui.WaitForCheck(L"\"Write\" pressed", ui.Control(page, kWriteToggle), true);
    ui.WaitForToolbarField(L"batch started: tip", kTipField, L"写ID卡/Format to ID mode");
}

// The series' status line as an operator reads it: "<state>   <n> tags   pace <r>/min[   last <id>][   <n> of <N>]".
struct SSeriesStatus {
    std::wstring state;
    long long tags = -1;
    long long perMinute = -1;
    std::wstring last;
    std::wstring list;
};

SSeriesStatus ReadSeriesStatus(CUiDriver& ui, HWND page, const std::wstring& step)
{
    const std::wstring text = ui.Text(ui.Control(page, kSeriesStatus));
    Log(L"status line: " + text);
    std::vector<std::wstring> parts;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(L"   ", start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 3;
    }
    SSeriesStatus status;
    status.state = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::wstring& part = parts[i];
        if (part.ends_with(L" tags"))
            status.tags = std::stoll(part);
        else if (part.starts_with(L"pace ") && part.ends_with(L"/min"))
            status.perMinute = std::stoll(part.substr(5));
        else if (part.starts_with(L"last "))
            status.last = part.substr(5);
        else
            status.list = part;
    }
    if (status.tags < 0 || status.perMinute < 0)
        Fail(step, L"a status line with its count and pace", text);
    return status;
}

// Releases "Write"; returns the message list's lines before the batch-stopped line.
std::vector<std::wstring> StopBatch(CUiDriver& ui, HWND page)
{
    const std::wstring stopped = L"停止写标签。/Stop writting";
    HWND list = ui.Control(page, kMessages);
    ui.Click(ui.Control(page, kWriteToggle));
    std::vector<std::wstring> lines;
    ui.WaitUntil(L"stop the batch", L"the last line \"" + stopped + L"\"", [&] {
        lines = ui.ListLines(list);
        return !lines.empty() && lines.back() == stopped;
    });
    lines.pop_back();
    return lines;
}

// The counter lines of an increasing batch: one per tag, with the ID written into it.
void ExpectCounterLines(const std::wstring& step, const std::vector<std::wstring>& lines, std::uint64_t firstId,
                        size_t count)
{
    if (lines.size() != count)
        Fail(step, std::to_wstring(count) + L" counter lines", std::to_wstring(lines.size()) + L" lines");
    for (size_t i = 0; i < count; ++i)
        Expect(step + L": line " + std::to_wstring(i + 1),
               L"Tag counter: " + std::to_wstring(i + 1) + L" " + HexId(firstId + i), lines[i]);
}

// The trace's counted tags, each given the next ID: the same IDs the counter lines show.
std::vector<SCountedTag> ExpectCountedInTrace(const std::wstring& step, const SReaderTrace& trace,
                                              std::uint64_t firstId, size_t count)
{
    const auto counted = CountedTagsInTrace(trace, step);
    if (counted.size() != count)
        Fail(step, std::to_wstring(count) + L" tags counted in the trace", std::to_wstring(counted.size()));
    for (size_t i = 0; i < count; ++i)
        Expect(step + L": ID of counted tag " + std::to_wstring(i + 1), HexId(firstId + i), Widen(counted[i].id));
    return counted;
}

void ExpectFeedingOrder(const std::wstring& step, const std::vector<SCountedTag>& counted)
{
    for (size_t i = 0; i < counted.size(); ++i)
        if (counted[i].tag != static_cast<int>(i + 1))
            Fail(step, L"the fed tags counted once each, in feeding order",
                 L"tag " + std::to_wstring(counted[i].tag) + L" counted as number " + std::to_wstring(i + 1));
}

// Every counted tag's final memory reads as the ID it was last counted with.
void ExpectTagsReadBack(const std::wstring& step, const SReaderTrace& trace, const std::vector<SCountedTag>& tags)
{
    std::map<int, std::string> lastCounted;
    for (const SCountedTag& tag : tags)
        lastCounted[tag.tag] = tag.id;
    for (const auto& [tag, id] : lastCounted) {
        const auto memory = trace.finalMemory.find(tag);
        Expect(step + L": final memory of tag " + std::to_wstring(tag) + L" read as an EM4001 ID", Widen(id),
               memory == trace.finalMemory.end() ? L"(no write traced)" : Widen(memory->second.em4001));
    }
}

// The rows of the tags written in the production record the run wrote into "records" beside
// the program (the reservations before them, those a stop gave back and the runs' own rows left
// out): its one file, header line first, lines
// ending CR LF; each row from its port column to the columns added after the earlier
// versions' (run, program version and on).
std::vector<std::string> RecordedRows(const CProgramRun& run)
{
    const std::filesystem::path folder = run.Folder() / L"records";
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
        files.assign(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    if (files.size() != 1)
        Fail(L"production record", L"one file in records", std::to_wstring(files.size()) + L" files");
    const std::string content = run.ReadFile(L"records\\" + files[0].filename().wstring());
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(content.substr(start, end - start));
    if (rows.empty() || !rows[0].starts_with("Time (UTC),"))
        Fail(L"production record", L"a header line first", Widen(content.substr(0, 80)));
    rows.erase(rows.begin());
    std::erase_if(rows, [](const std::string& row) {
        return row.ends_with(",reserved,") || row.ends_with(",released,") || row.find(",run start,") != std::string::npos ||
               row.find(",run stop,") != std::string::npos;
    });
    for (std::string& row : rows) {
        row.erase(row.rfind(',', row.rfind("," KORVEL_VERSION_TEXT ",") - 1));
        row.erase(0, row.find(",COM"));
    }
    return rows;
}

HWND Connect(CUiDriver& ui, HWND portPage, const std::wstring& port = L"COM3")
{
    ui.SelectComboItem(ui.Control(portPage, kPortList), port);
    ui.SelectComboItem(ui.Control(portPage, kBaudList), L"19200");
    ui.Click(ui.Control(portPage, kConnect));
    ui.WaitForToolbarField(L"Connect: tip", kTipField, L"Connect success!");
    ui.WaitForToolbarField(L"Connect: port field", kPortField, port);
    ui.WaitForToolbarField(L"Connect: baud field", kBaudField, L"19200");
    return portPage;
}

// Connects, and starts an increasing batch on T55X7 tags from the first ID; returns the page.
HWND StartIncreasingSeries(CUiDriver& ui, std::uint64_t firstId)
{
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    TypeHexId(ui, page, HexId(firstId));
    StartIncreasingBatch(ui, page);
    return page;
}

// Ticks "From File" and chooses the list file in the open-file dialog.
void ChooseList(CUiDriver& ui, HWND page, const std::wstring& path)
{
    ui.Click(ui.Control(page, kFromFile));
    ui.AnswerOpenFileDialog(L"choose the ID list", path);
}

void StartupWithoutLibrary(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"startup-without-library");
    run.CopyFromBin(L"KorvelEM4305.exe");
    run.Start();
    CUiDriver ui(run);
    ui.AnswerMessageBox(L"start-up's load of the reader library", L"load KorvelRD.dll fial!", kAppTitle);
    ui.AnswerMessageBox(L"the port settings page's load of the reader library", L"load KorvelRD.dll fial!",
                        kAppTitle);
    ui.WaitForMainWindow();
    HWND page = ui.WaitForPage(kConnect, L"Connect");
    ui.WaitForToolbarField(L"port field at start", kPortField, L"COM3");
    ui.WaitForToolbarField(L"baud field at start", kBaudField, L"19200");
    ui.WaitForToolbarField(L"current-page field at start", kPageField, L"Port Setting");
    ui.WaitForToolbarField(L"tip at start", kTipField, L"");
    ui.WaitForText(L"port list at start", ui.Control(page, kPortList), L"COM3");
    ui.WaitForText(L"baud list at start", ui.Control(page, kBaudList), L"19200");
    ui.CloseProgram();
}

void ConnectDisconnect(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"connect-disconnect");
    CUiDriver ui(run);
    StartWithReader(run, ui);
    HWND page = Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    ui.SaveScreenshot(Screenshot(context, L"connect-disconnect", L"port-settings"));

    ui.Click(ui.Control(page, kGet));
    ui.WaitUntil(L"Get: library version", L"a version \"<n>.00\"", [&] {
        const std::wstring version = ui.Text(ui.Control(page, kDllVersion));
        return version.size() > 3 && version.ends_with(L".00");
    });
    const std::wstring model = ui.Text(ui.Control(page, kModel));
    Log(L"model \"" + model + L"\", library version \"" + ui.Text(ui.Control(page, kDllVersion)) + L"\"");
    if (model.empty())
        Fail(L"Get: model field", L"the reader's model string", L"an empty field");
    // The simulated reader's model "SIMULATED  3T" names all three chip groups.
    for (int box : kFamilyBoxes)
        ui.WaitForCheck(L"Get: supported families", ui.Control(page, box), true);

    ui.ChooseMenu(L"Set(&D)", L"Disconnect(&C)");
    ui.ChooseMenu(L"Set(&D)", L"Disconnect(&C)");
    ui.AnswerMessageBox(L"Disconnect while disconnected", L"Serial is not open!", kAppTitle);

    HWND em4001 = OpenPage(ui, kEm4001Page);
    ui.Click(ui.Control(em4001, kEm4001Read));
    ui.WaitForToolbarField(L"EM4001 read while disconnected: tip", kTipField, L"Serial is not open !");
    Expect(L"EM4001 read while disconnected: customer code", L"", ui.Text(ui.Control(em4001, kCustomerCode)));
    Expect(L"EM4001 read while disconnected: data item", L"", ui.Text(ui.Control(em4001, kDataItem)));
    ui.CloseProgram();

    // What reached the reader: Connect closes, opens COM3 (index 3) at 19200, sets up and
    // beeps; Get asks for the model; the first Disconnect closes the port; nothing else.
    std::wstring calls;
    for (const STraceCall& call : ParseReaderTrace(run.ReadFile(kTraceFile)).calls) {
        calls += Widen(call.entry);
        if (call.entry == "OpenComPort")
            calls += Widen("(" + call.values.at("port") + "," + call.values.at("baud") + ")");
        calls += L" ";
    }
    Expect(L"reader calls", L"CloseComPort OpenComPort(3,4B00) SysSetCom SysBeep SysGetModel GetCOMDLLVersion "
                            L"CloseComPort ",
           calls);
}

void Em4001Read(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"em4001-read");
    CUiDriver ui(run);
    // One EM4001 tag, in the field for a single read, then nothing.
    StartWithReader(run, ui, "tag em4001 id=5A00C0FFEE reads=1\nempty\n");
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenPage(ui, kEm4001Page);
    ui.Click(ui.Control(page, kEm4001Read));
    ui.WaitForToolbarField(L"read the tag: tip", kTipField, L"ReadEM4001 Success");
    ui.WaitForText(L"read the tag: customer code", ui.Control(page, kCustomerCode), L"5A");
    ui.WaitForText(L"read the tag: data item", ui.Control(page, kDataItem), L"00C0FFEE");
    ui.SaveScreenshot(Screenshot(context, L"em4001-read", L"page"));

    // The tag is gone: the next read fails and empties both fields.
    ui.Click(ui.Control(page, kEm4001Read));
    ui.WaitForToolbarField(L"read with no tag: tip", kTipField, L"ReadEM4001 Fail");
    ui.WaitForText(L"read with no tag: customer code", ui.Control(page, kCustomerCode), L"");
    ui.WaitForText(L"read with no tag: data item", ui.Control(page, kDataItem), L"");
    ui.CloseProgram();
}

void ContinuousIncrease(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x12345678F5;
    constexpr size_t kTags = 25;
    CProgramRun run(context.binDir, L"continuous-increase");
    CUiDriver ui(run);
    StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6 count=25\n");
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    HWND write = ui.Control(page, kWriteToggle);
    // A nine-digit ID is refused and "Write" pops up again.
    TypeHexId(ui, page, L"123456789");
    ui.Click(write);
    ui.AnswerMessageBox(L"Write with a nine-digit ID", L"请输入10位16进制ID号/Please input 10 ID in hex!",
                        L"ID号错误/Error ID");
    ui.WaitForCheck(L"\"Write\" up after the refusal", write, false);
    // The decimal field converts as it is typed into, capping at the largest ID with a warning.
    HWND decimal = ui.Control(page, kDecId);
    ui.Type(decimal, L"1099511627776");
    ui.AnswerMessageBox(L"a decimal ID above the largest",
                        L"卡号不能大于1099511627775/ID can't be greater than 1099511627775!", L"错误/Error");
    ui.WaitForText(L"a decimal ID above the largest: hexadecimal field", ui.Control(page, kHexId), L"FFFFFFFFFF");
    ui.Type(decimal, std::to_wstring(kFirstId));
    ui.WaitForText(L"the first ID typed in decimal: hexadecimal field", ui.Control(page, kHexId), HexId(kFirstId));

    StartIncreasingBatch(ui, page);
    HWND list = ui.Control(page, kMessages);
    ui.WaitForListLines(L"the batch runs", list, 5);
    const SSeriesStatus early = ReadSeriesStatus(ui, page, L"the batch runs: status");
    Expect(L"the batch runs: state", L"写卡中/RUNNING", early.state);
    // Younger than a minute, the run's pace exceeds its count: it is over the time run so far.
    if (early.tags < 5 || early.perMinute <= early.tags)
        Fail(L"the batch runs: status", L"at least 5 tags and a pace above the count",
             std::to_wstring(early.tags) + L" tags, pace " + std::to_wstring(early.perMinute) + L"/min");
    ui.SaveScreenshot(Screenshot(context, L"continuous-increase", L"batch-running"));
    ui.WaitForListLines(L"25 fed tags counted", list, kTags, 60000);
    const SSeriesStatus late = ReadSeriesStatus(ui, page, L"25 fed tags counted: status");
    Expect(L"25 fed tags counted: count", L"25", std::to_wstring(late.tags));
    Expect(L"25 fed tags counted: last identity", HexId(kFirstId + kTags - 1), late.last);
    if (late.perMinute <= late.tags)
        Fail(L"25 fed tags counted: pace", L"more than " + std::to_wstring(late.tags) + L"/min",
             std::to_wstring(late.perMinute) + L"/min");
    ExpectCounterLines(L"counter lines", StopBatch(ui, page), kFirstId, kTags);
    const SSeriesStatus stopped = ReadSeriesStatus(ui, page, L"stopped: status");
    Expect(L"stopped: state", L"已停止/STOPPED", stopped.state);
    Expect(L"stopped: count", L"25", std::to_wstring(stopped.tags));
    ui.WaitForCheck(L"\"Write\" released", ui.Control(page, kWriteToggle), false);
    ui.CloseProgram();

    const SReaderTrace trace = ParseReaderTrace(run.ReadFile(kTraceFile));
    const auto counted = ExpectCountedInTrace(L"trace", trace, kFirstId, kTags);
    ExpectFeedingOrder(L"trace", counted);
    ExpectTagsReadBack(L"trace", trace, counted);

    const std::vector<std::string> rows = RecordedRows(run);
    if (rows.size() != kTags)
        Fail(L"production record", L"25 rows", std::to_wstring(rows.size()));
    for (size_t i = 0; i < kTags; ++i)
        Expect(L"production record: row " + std::to_wstring(i + 1),
               L",COM3,Write EM4001 Format,T55X7," + HexId(kFirstId + i) + L",,," + std::to_wstring(i + 1) + L",,",
               Widen(rows[i]));
}

void FromFile(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"from-file");
    CUiDriver ui(run);
    StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6 count=12\n");
    // Twelve lines with a byte-order mark and CR LF ends; the 9- and 12-digit lines are no IDs.
    std::vector<std::wstring> entries;
    std::string file = "\xEF\xBB\xBF";
    for (int i = 1; i <= 12; ++i) {
        if (i == 4)
            file += "123456789\r\n";
        else if (i == 9)
            file += "ABCDEF012345\r\n";
        else {
            entries.push_back(HexId(0xA0000000 + 0x11 * static_cast<std::uint64_t>(entries.size())));
            file += ToUtf8(entries.back()) + "\r\n";
        }
    }
    run.WriteFile(L"ids.txt", file);
    const std::wstring path = (run.Folder() / L"ids.txt").wstring();

    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    HWND list = ui.Control(page, kMessages);
    ChooseList(ui, page, path);
    auto lines = ui.WaitForListLines(L"list loaded", list, 3);
    Expect(L"list loaded: file line", L"File: " + path, lines[0]);
    Expect(L"list loaded: total line", L"A total of 10 data.", lines[1]);
    Expect(L"list loaded: the lines that are no IDs",
           L"跳过的行（长度不是 10 个字符）：2（第 4, 9 行）/Lines skipped, not 10 characters long: 2 (lines 4, 9)",
           lines[2]);
    ui.WaitForCheck(L"list loaded: \"From File\"", ui.Control(page, kFromFile), true);

    ui.Click(ui.Control(page, kWriteToggle));
    lines = ui.WaitForListLines(L"the list written", list, 3 + entries.size() + 1, 60000);
    for (size_t i = 0; i < entries.size(); ++i)
        Expect(L"counter line " + std::to_wstring(i + 1),
               L"Tag counter:  " + std::to_wstring(i + 1) + L" " + entries[i], lines[3 + i]);
    Expect(L"list finished", L"标签写完了/Finish Writting!", lines.back());
    ui.WaitForCheck(L"list finished: \"Write\" popped up", ui.Control(page, kWriteToggle), false);
    ui.WaitForCheck(L"list finished: \"From File\" cleared", ui.Control(page, kFromFile), false);
    const SSeriesStatus finished = ReadSeriesStatus(ui, page, L"list finished: status");
    Expect(L"list finished: state", L"已写完/FINISHED", finished.state);
    Expect(L"list finished: list position", L"10 of 10", finished.list);
    Expect(L"list finished: last identity", entries.back(), finished.last);
    const auto position = ui.Query(ui.Control(page, kProgress), PBM_GETPOS, 0, 0);
    if (position != 10)
        Fail(L"list finished: progress bar", L"position 10", L"position " + std::to_wstring(position));
    ui.SaveScreenshot(Screenshot(context, L"from-file", L"list-finished"));
    ui.CloseProgram();

    const SReaderTrace trace = ParseReaderTrace(run.ReadFile(kTraceFile));
    const auto counted = CountedTagsInTrace(trace, L"trace");
    if (counted.size() != entries.size())
        Fail(L"trace", L"10 tags counted", std::to_wstring(counted.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        Expect(L"trace: ID of counted tag " + std::to_wstring(i + 1), entries[i], Widen(counted[i].id));
    ExpectFeedingOrder(L"trace", counted);
    ExpectTagsReadBack(L"trace", trace, counted);

    // Every counted tag is on record, with its list entry.
    const std::vector<std::string> rows = RecordedRows(run);
    if (rows.size() != entries.size())
        Fail(L"production record", L"10 rows", std::to_wstring(rows.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        Expect(L"production record: row " + Widen(number),
               Widen(",COM3,Write EM4001 Format,T55X7," + ToUtf8(entries[i]) + ",,," + number + "," + number + ",ids.txt"),
               Widen(rows[i]));
    }
}

void InjectedFailures(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x00000000F0;
    CProgramRun run(context.binDir, L"injected-failures");
    CUiDriver ui(run);
    // A fifth of the reads and writes fail, and every seventh write loses its tag midway.
    StartWithReader(run, ui,
                    "latency-scale = 0.2\nseed = 7\nfeeder t5577 every=8 count=20\n"
                    "fail ReadEM4001 share=0.2\nfail ATA5567_WriteEM4001 share=0.2\n"
                    "remove ATA5567_WriteEM4001 every=7\n");
    HWND page = StartIncreasingSeries(ui, kFirstId);
    // The feeder is done when the reads find no tag after the twentieth.
    ui.WaitUntil(L"all 20 tags fed", L"reads of an empty antenna after tag 20", [&] {
        const SReaderTrace trace = ParseReaderTrace(run.ReadFile(kTraceFile));
        bool lastTagSeen = false;
        for (const STraceCall& call : trace.calls)
            if (call.tag == 20)
                lastTagSeen = true;
            else if (lastTagSeen && call.tag == 0 && call.entry == "ReadEM4001")
                return true;
        return false;
    }, 60000);
    const auto lines = StopBatch(ui, page);
    ui.CloseProgram();

    const SReaderTrace trace = ParseReaderTrace(run.ReadFile(kTraceFile));
    int failedReads = 0, failedWrites = 0, removals = 0;
    for (const STraceCall& call : trace.calls) {
        failedReads += call.entry == "ReadEM4001" && call.injected;
        failedWrites += call.entry == "ATA5567_WriteEM4001" && call.injected;
        removals += call.entry == "ATA5567_WriteEM4001" && !call.injected && !call.ok;
    }
    Log(L"injected: " + std::to_wstring(failedReads) + L" failed reads, " + std::to_wstring(failedWrites) +
        L" failed writes, " + std::to_wstring(removals) + L" tags removed mid-write");
    if (!failedReads || !failedWrites || !removals)
        Fail(L"trace", L"failed reads, failed writes and tags removed mid-write", L"not all of them happened");
    const auto counted = ExpectCountedInTrace(L"trace", trace, kFirstId, lines.size());
    ExpectCounterLines(L"counter lines", lines, kFirstId, counted.size());
    // A counted tag lingering unreadable is asked through its chip before it could be written
    // again with the next ID: no counted ID ends on no tag.
    std::map<int, int> countsPerTag;
    for (const SCountedTag& tag : counted)
        ++countsPerTag[tag.tag];
    std::set<std::string> carried;
    for (const auto& [tag, memory] : trace.finalMemory)
        carried.insert(memory.em4001);
    std::size_t lost = 0;
    for (const SCountedTag& tag : counted)
        lost += carried.count(tag.id) == 0;
    Log(std::to_wstring(counted.size()) + L" counts over " + std::to_wstring(countsPerTag.size()) +
        L" of 20 fed tags, " + std::to_wstring(lost) + L" counted IDs on no tag");
    if (lost != 0)
        Fail(L"batch under failures", L"every counted ID on a tag at the end", std::to_wstring(lost) + L" on no tag");
    if (counted.size() < 5)
        Fail(L"batch under failures", L"most tags counted despite the failures",
             std::to_wstring(counted.size()) + L" of 20");
    ExpectTagsReadBack(L"trace", trace, counted);
}

// A UTF-16 settings file, which the system reads whatever the paths in it hold.
std::string Utf16SettingsFile(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The run command's headless demonstration: ten fed tags written through the real window.
// The feeder stops after ten, so the picture, taken with "Write" still down, shows the very
// lines printed. The records go to the output folder's demo-records, for the overview to show.
void Demo(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x0100000001;
    CProgramRun run(context.binDir, L"demo");
    const std::filesystem::path records = context.outDir / L"demo-records";
    std::error_code ignored;
    std::filesystem::remove_all(records, ignored);
    run.WriteFile(L"KorvelEM4305.ini", Utf16SettingsFile(L"[Records]\r\nFolder=" + records.wstring() + L"\r\n"));
    CUiDriver ui(run);
    StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6 count=10\n");
    HWND page = StartIncreasingSeries(ui, kFirstId);
    HWND list = ui.Control(page, kMessages);
    ui.WaitForListLines(L"ten fed tags", list, 10, 60000);
    ui.SaveScreenshot(Screenshot(context, L"demo", L"main-window"));
    const auto lines = ui.ListLines(list);
    for (const std::wstring& line : lines)
        Log(L"message list: " + line);
    ExpectCounterLines(L"counter lines", lines, kFirstId, 10);
    StopBatch(ui, page);
    ui.CloseProgram();
}

// A released program where the operator put it (installed or unpacked), with the simulated
// reader copied beside it: it starts, shows its main window and connects through that library.
void ReleasedProgram(const SScenarioContext& context)
{
    CProgramRun run(CProgramRun::SInPlace{}, context.binDir);
    CUiDriver ui(run);
    const ULONGLONG start = GetTickCount64();
    run.Start();
    ui.WaitForMainWindow();
    Log(L"main window shown " + std::to_wstring(GetTickCount64() - start) + L" ms after the start");
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    ui.CloseProgram();
}

// One picture for the operator's guide: the program started with the simulated reader running
// the scenario, connected, then one page put to use.
void TakeGuidePicture(const SScenarioContext& context, const std::wstring& what, const std::string& scenario,
                      const std::function<void(CUiDriver&)>& use, bool seriesRunning = false)
{
    CProgramRun run(context.binDir, L"guide-" + what);
    CUiDriver ui(run);
    StartWithReader(run, ui, scenario);
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    use(ui);
    ui.SaveScreenshot(Screenshot(context, L"guide", what));
    ui.CloseProgram(seriesRunning);
}

void WaitForFilledField(CUiDriver& ui, const std::wstring& step, HWND field)
{
    ui.WaitUntil(step, L"the field filled", [&] { return !ui.Text(field).empty(); });
}

// The operator's guide's pictures: each of the eight pages in use, with the tags it works on.
void GuidePictures(const SScenarioContext& context)
{
    constexpr char kBlankTags[] = "latency-scale = 0.2\nfeeder t5577 every=6 count=6\n";
    TakeGuidePicture(context, L"port-settings", "", [](CUiDriver& ui) {
        HWND page = ui.WaitForPage(kConnect, L"Connect");
        ui.Click(ui.Control(page, kGet));
        WaitForFilledField(ui, L"Get: library version", ui.Control(page, kDllVersion));
    });
    TakeGuidePicture(context, L"em4001", "tag em4001 id=5A00C0FFEE\n", [](CUiDriver& ui) {
        ui.Click(ui.Control(OpenPage(ui, kEm4001Page), kEm4001Read));
        ui.WaitForToolbarField(L"read the tag: tip", kTipField, L"ReadEM4001 Success");
    });
    TakeGuidePicture(context, L"iso11784", "tag animal national=208000123456 country=900 user=ABCDEF\n",
                     [](CUiDriver& ui) {
                         HWND page = OpenPage(ui, kAnimalPage);
                         ui.Click(ui.Control(page, 1063));
                         WaitForFilledField(ui, L"read the animal tag: national code", ui.Control(page, 1079));
                     });
    TakeGuidePicture(context, L"em4305", "tag em4305 uid=1A2B3C4D\n", [](CUiDriver& ui) {
        HWND page = OpenPage(ui, kEm4305Page);
        ui.Click(ui.Control(page, 1076)); // Bi-phase RF/32, as the factory configuration sends
        ui.Click(ui.Control(page, 1017)); // AllSelect
        ui.Click(ui.Control(page, 1048)); // Read
        WaitForFilledField(ui, L"read all words: PRO2", ui.Control(page, 1075));
    });
    TakeGuidePicture(context, L"t55x7", "tag t5577\n", [](CUiDriver& ui) {
        HWND page = OpenPage(ui, kT55x7Page);
        ui.Click(ui.Control(page, 1039)); // T55x7_Read
        WaitForFilledField(ui, L"T55x7_Read: the tag's regular read", ui.Control(page, 1085));
    });
    TakeGuidePicture(context, L"hitag-s", "tag hitag-s256\n", [](CUiDriver& ui) {
        HWND page = OpenPage(ui, kHitagPage);
        ui.Click(ui.Control(page, 1061)); // Request
        WaitForFilledField(ui, L"Request: the UID as page 0", ui.Control(page, 1142));
        ui.Click(ui.Control(page, 1062)); // Select
        WaitForFilledField(ui, L"Select: the configuration as page 1", ui.Control(page, 1143));
        Tick(ui, page, 1104); // Read ALL?
        ui.Click(ui.Control(page, 1064));
        ui.WaitForToolbarField(L"read all pages: tip", kTipField, L"Read HITAG success !");
    });
    TakeGuidePicture(context, L"write-em4001", kBlankTags, [](CUiDriver& ui) {
        HWND page = OpenBatchPageForT55x7(ui);
        TypeHexId(ui, page, L"0100000001");
        StartIncreasingBatch(ui, page);
        ui.WaitForListLines(L"six fed tags", ui.Control(page, kMessages), 6, 60000);
    }, true);
    TakeGuidePicture(context, L"write-animal-id", kBlankTags, [](CUiDriver& ui) {
        HWND page = OpenPage(ui, kAnimalBatchPage);
        ui.SelectComboItem(ui.Control(page, kChipType), L"T55X7");
        ui.Type(ui.Control(page, 1079), L"306DC60200"); // national code 208000123392
        ui.Type(ui.Control(page, 1080), L"0384");       // country 900
        ui.Type(ui.Control(page, 1082), L"ABCDEF");     // user data
        Tick(ui, page, kContinuous);
        Tick(ui, page, kIncrease);
        ui.Click(ui.Control(page, kWriteToggle));
        ui.WaitForToolbarField(L"batch started: tip", kTipField, L"写动物标签/Format to ISO11784/85 mode");
        ui.WaitForListLines(L"six fed tags", ui.Control(page, kMessages), 6, 60000);
    }, true);
}

std::wstring RectText(const RECT& rc)
{
    return L"(" + std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L")-(" + std::to_wstring(rc.right) + L"," +
           std::to_wstring(rc.bottom) + L")";
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The main window at the desktop's resolution (run-e2e.sh's KORVEL_E2E_SCREEN): the whole frame,
// its status bar and a batch page inside the work area, the running series' status line and
// message list whole within the page's pane, and a picture of it.
void Frame(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"frame");
    CUiDriver ui(run);
    StartWithReader(run, ui);
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    TypeHexId(ui, page, L"0100000001");
    StartIncreasingBatch(ui, page);
    ui.WaitForListLines(L"the series runs", ui.Control(page, kMessages), 3, 60000);
    Expect(L"the series runs: state", L"写卡中/RUNNING", ReadSeriesStatus(ui, page, L"the series runs: status").state);
    RECT work{}, frame{}, status{}, shown{}, pane{}, statusLine{}, messages{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(ui.MainWindow(), &frame);
    HWND statusBar = FindWindowExW(ui.MainWindow(), nullptr, STATUSCLASSNAMEW, nullptr);
    GetWindowRect(statusBar, &status);
    GetWindowRect(page, &shown);
    GetClientRect(GetParent(page), &pane);
    MapWindowPoints(GetParent(page), nullptr, reinterpret_cast<POINT*>(&pane), 2);
    GetWindowRect(ui.Control(page, kSeriesStatus), &statusLine);
    GetWindowRect(ui.Control(page, kMessages), &messages);
    const std::wstring seen = L"work area " + RectText(work) + L", frame " + RectText(frame) + L", status bar " +
                              RectText(status) + L", page " + RectText(shown) + L", pane " + RectText(pane) +
                              L", status line " + RectText(statusLine) + L", message list " + RectText(messages);
    Log(seen);
    const std::wstring screen =
        std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L"x" + std::to_wstring(GetSystemMetrics(SM_CYSCREEN));
    if (!IsWindowVisible(statusBar) || !Inside(frame, work) || !Inside(status, work) || !Inside(shown, frame))
        Fail(L"the frame at " + screen, L"frame, status bar and page inside the work area", seen);
    if (!Inside(statusLine, pane) || !Inside(messages, pane) || !Inside(pane, work))
        Fail(L"the series at " + screen, L"status line and message list whole in the page's pane", seen);
    ui.SaveScreenshot(Screenshot(context, L"frame", screen));
    ui.CloseProgram(true);
}

// A double click on Write starts a series and leaves it running. Closing the main window during
// the series asks first: No keeps it writing, Yes stops it and the program ends.
void SeriesGuards(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"series-guards");
    CUiDriver ui(run);
    StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6\n");
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    TypeHexId(ui, page, L"0100000001");
    Tick(ui, page, kContinuous);
    HWND write = ui.Control(page, kWriteToggle);
    ui.Click(write);
    ui.Click(write);
    ui.WaitForToolbarField(L"double press: batch started", kTipField, L"写ID卡/Format to ID mode");
    HWND list = ui.Control(page, kMessages);
    ui.WaitForListLines(L"double press: the series writes", list, 2, 30000);
    if (!ui.IsChecked(write))
        Fail(L"double press", L"\"Write\" still down", L"up");

    ui.RequestClose();
    ui.AnswerMessageBox(L"close during the series", L"正在批量写卡，是否停止？/A series is running: stop it?", kAppTitle,
                        IDNO);
    const size_t written = ui.ListLines(list).size();
    ui.WaitForListLines(L"No: the series goes on", list, written + 1, 30000);

    // Emptying the message list leaves the status as it was.
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    ui.WaitUntil(L"double-click the message list", L"the list emptied", [&] { return ui.ListLines(list).size() < 2; });
    const SSeriesStatus status = ReadSeriesStatus(ui, page, L"the list emptied: status");
    Expect(L"the list emptied: state", L"写卡中/RUNNING", status.state);
    if (status.tags < static_cast<long long>(written) + 1)
        Fail(L"the list emptied: count", L"at least " + std::to_wstring(written + 1) + L" tags", std::to_wstring(status.tags));
    ui.CloseProgram(true);
}

// A records folder as the program reads it when a series starts.
class CRecordsRead {
public:
    CRecordsRead(const std::filesystem::path& folder, const std::wstring& step)
        : m_folder(folder), m_unwritten(m_folder), m_ledger(m_folder, m_unwritten, KORVEL_VERSION_TEXT)
    {
        if (const auto failure = m_ledger.Load())
            Fail(step, L"the records folder read", failure->where + L": " + failure->reason);
    }
    // The latest entry of an EM4001 ID.
    std::optional<LedgerEntry> Issued(const std::wstring& id) const
    {
        return m_ledger.Find("Write EM4001 Format", ToUtf8(id));
    }

private:
    std::filesystem::path m_folder;
    CPlainRecordFolder m_unwritten; // never written: the ledger is only read
    CFileLedger m_ledger;
};

// The box that offers the next identity not issued in place of an issued start.
constexpr wchar_t kIssuedAt[] = L"此标识已发放/This identity was already issued: ";
constexpr wchar_t kStartFromNext[] = L"从下一个未发放的标识开始？/Start from the next identity not issued: ";

std::wstring ClockText(const SYSTEMTIME& time)
{
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return text;
}

// When an entry was made, as the boxes show it: on this computer's clock, UTC beside it.
std::wstring WhenText(const LedgerEntry& entry)
{
    const SYSTEMTIME utc{static_cast<WORD>(entry.time.year), static_cast<WORD>(entry.time.month), 0,
                         static_cast<WORD>(entry.time.day), static_cast<WORD>(entry.time.hour),
                         static_cast<WORD>(entry.time.minute), static_cast<WORD>(entry.time.second), 0};
    SYSTEMTIME local{};
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return ClockText(local) + L" (UTC " + ClockText(utc) + L")";
}

// The box's text, as the records' latest entry of the start names its time and station.
std::wstring IssuedStartQuestion(const LedgerEntry& issued, const std::wstring& next)
{
    return kIssuedAt + Widen(issued.identity) + L"\n时间/When: " + WhenText(issued) + L"\n位置/Where: " +
           Widen(issued.station + " " + issued.port) + L"\n" + kStartFromNext + next;
}

// The EM4001 IDs the tags of every world carry at the end; an ID on two tags fails the step.
void ExpectNoIdOnTwoTags(const std::wstring& step, const std::vector<SReaderTrace>& worlds)
{
    std::map<std::string, int> carriers;
    for (const SReaderTrace& trace : worlds)
        for (const auto& [tag, memory] : trace.finalMemory)
            if (!memory.em4001.empty() && ++carriers[memory.em4001] == 2)
                Fail(step, L"no EM4001 ID on two tags", Widen(memory.em4001) + L" on two tags");
    Log(std::to_wstring(carriers.size()) + L" tags carry an EM4001 ID, each its own");
}

// The counter lines among the message list's lines.
std::vector<std::wstring> CounterLines(const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> counters;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(counters),
                 [](const std::wstring& line) { return line.starts_with(L"Tag counter:"); });
    return counters;
}

// The tags each station's series counts.
constexpr size_t kStationTags = 12;

// A station of the two-station scenarios: the program in a folder of its own with its settings,
// its own simulated reader on its own port.
struct SStation {
    SStation(const SScenarioContext& context, const std::wstring& name, const std::wstring& port)
        : run(context.binDir, name), ui(run), port(port)
    {
    }
    CProgramRun run;
    CUiDriver ui;
    std::wstring port;
    HWND page = nullptr;
    std::vector<std::wstring> counted; // the identities of its counter lines, in order
    size_t passedOver = 0;
    std::wstring messages;             // the message list's lines
};

// What the operator and the record may show of the connection: nothing of its string, above
// all not the password.
void ExpectNoSecret(const std::wstring& step, const std::wstring& shown, const std::string& connection)
{
    const std::wstring password = Widen(ConnectionValue(connection, "Pwd").value_or(connection));
    if (shown.find(password) != std::wstring::npos || shown.find(Widen(connection)) != std::wstring::npos)
        Fail(step, L"neither the connection string nor its password", L"one of them shown");
}

// Write pressed on a station while the other may already hold the start: either the series
// starts, or the box offers the next identity not issued, which the operator takes.
void AwaitSeriesStart(SStation& station, const std::wstring& start)
{
    const std::wstring step = L"Write on " + station.port;
    std::optional<std::wstring> box;
    station.ui.WaitUntil(step, L"the series running, or the box offering the next identity", [&] {
        box = station.ui.MessageBoxText();
        return box || station.ui.ToolbarField(kTipField) == L"写ID卡/Format to ID mode";
    }, CUiDriver::kTimeoutMs, CUiDriver::EBoxes::Awaited);
    if (!box)
        return;
    if (!box->starts_with(kIssuedAt + start) || box->find(kStartFromNext) == std::wstring::npos)
        Fail(step, L"the box offering the next identity not issued after " + start, *box);
    station.ui.AnswerMessageBox(step + L": take the next identity", *box, kAppTitle, IDYES);
    station.ui.WaitForToolbarField(step + L": the series runs", kTipField, L"写ID卡/Format to ID mode");
}

// Both stations' programs started with these settings, connected to their own ports, both series
// "Continuous" and "Increase ID" from the same start at once, each stopped after its tags were
// counted and the program closed.
void RunBothSeries(std::span<SStation> stations, const std::wstring& settings, const std::wstring& start)
{
    for (SStation& station : stations) {
        station.run.WriteFile(L"KorvelEM4305.ini", Utf16SettingsFile(settings));
        StartWithReader(station.run, station.ui,
                        "latency-scale = 0.2\nfeeder t5577 every=6 count=" +
                            std::to_string(kStationTags) + "\n");
        Connect(station.ui, station.ui.WaitForPage(kConnect, L"Connect"), station.port);
        station.page = OpenBatchPageForT55x7(station.ui);
        TypeHexId(station.ui, station.page, start);
        Tick(station.ui, station.page, kContinuous);
        Tick(station.ui, station.page, kIncrease);
    }
    for (SStation& station : stations)
        station.ui.Click(station.ui.Control(station.page, kWriteToggle));
    for (SStation& station : stations)
        AwaitSeriesStart(station, start);
    for (SStation& station : stations) {
        HWND list = station.ui.Control(station.page, kMessages);
        station.ui.WaitUntil(L"the tags of " + station.port + L" counted", std::to_wstring(kStationTags) + L" counter lines",
                             [&] {
                                 return std::ranges::count_if(station.ui.ListLines(list), [](const std::wstring& line) {
                                            return line.starts_with(L"Tag counter: ");
                                        }) == static_cast<long>(kStationTags);
                             },
                             60000);
        for (const std::wstring& line : StopBatch(station.ui, station.page)) {
            station.messages += line + L"\n";
            if (line.starts_with(L"Tag counter: "))
                station.counted.push_back(line.substr(line.rfind(L' ') + 1));
            station.passedOver += line.find(L"passed over: ") != std::wstring::npos ? 1 : 0;
        }
        station.ui.CloseProgram();
    }
}

// The tags the station's trace shows counted: the identities of its counter lines, each read back
// from its tag. Returns the trace.
SReaderTrace ExpectCountedAsTraced(const std::wstring& step, const SStation& station)
{
    SReaderTrace trace = ParseReaderTrace(station.run.ReadFile(kTraceFile));
    const std::vector<SCountedTag> tags = CountedTagsInTrace(trace, step + L": trace");
    if (tags.size() != station.counted.size())
        Fail(step + L": trace", std::to_wstring(station.counted.size()) + L" tags counted", std::to_wstring(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i)
        Expect(step + L": counted tag " + std::to_wstring(i + 1), station.counted[i], Widen(tags[i].id));
    ExpectTagsReadBack(step + L": trace", trace, tags);
    return trace;
}

// Two program instances on one database ledger, both series at once, "Increase ID" from one
// start: the tags carry no identity twice, and every identity counted is counted on the
// server and in its station's own record.
void TwoStationsDatabase(const SScenarioContext& context)
{
    const char* connection = std::getenv("KORVEL_TEST_ODBC");
    if (connection == nullptr || *connection == '\0') {
        Log(L"skipped: KORVEL_TEST_ODBC names no database");
        return;
    }
    constexpr wchar_t kKind[] = L"Write EM4001 Format";
    // A start of this run's own, far from any other run's on the same database.
    const std::wstring start = HexId((1 + std::random_device()() % 0xFFFE) << 24);
    SStation stations[] = {{context, L"database-a", L"COM3"}, {context, L"database-b", L"COM4"}};
    RunBothSeries(stations, L"[Ledger]\r\nConnection=" + Widen(connection) + L"\r\n", start);
    Log(L"passed over: " + std::to_wstring(stations[0].passedOver) + L" and " + std::to_wstring(stations[1].passedOver));
    if (stations[0].passedOver + stations[1].passedOver == 0)
        Fail(L"both series at once", L"identities passed over that the other station held", L"none");

    COdbcLedger server(connection);
    if (const std::optional<LedgerFailure> failure = server.Load())
        Fail(L"the database ledger", L"read", failure->where + L": " + failure->reason);
    std::vector<SReaderTrace> worlds;
    for (const SStation& station : stations) {
        const std::wstring step = L"station " + station.port;
        worlds.push_back(ExpectCountedAsTraced(step, station));
        ExpectNoSecret(step + L": message list", station.messages, connection);
        for (const auto& file : std::filesystem::directory_iterator(station.run.Folder() / L"records"))
            ExpectNoSecret(step + L": record " + file.path().filename().wstring(),
                           Widen(station.run.ReadFile(L"records\\" + file.path().filename().wstring())), connection);
        const CRecordsRead record(station.run.Folder() / L"records", step + L": record");
        for (const std::wstring& id : station.counted) {
            const std::optional<LedgerEntry> onServer = server.Find(ToUtf8(kKind), ToUtf8(id));
            const std::optional<LedgerEntry> onRecord = record.Issued(id);
            if (!onServer || onServer->state != EntryState::Counted || onServer->port != ToUtf8(station.port))
                Fail(step + L": " + id + L" on the server", L"counted at " + station.port, L"not so");
            if (!onRecord || onRecord->state != EntryState::Counted)
                Fail(step + L": " + id + L" in the station's record", L"counted", L"not so");
        }
    }
    ExpectNoIdOnTwoTags(L"tags of both stations", worlds);
}

// A single Write at one station reserves and counts its identity on the database ledger: an
// "Increase ID" series at a second station sharing the database passes it over, and no identity
// goes on two tags.
void SingleWriteDatabase(const SScenarioContext& context)
{
    const char* connection = std::getenv("KORVEL_TEST_ODBC");
    if (connection == nullptr || *connection == '\0') {
        Log(L"skipped: KORVEL_TEST_ODBC names no database");
        return;
    }
    const std::uint64_t start = (1 + std::random_device()() % 0xFFFE) << 24;
    const std::wstring settings = L"[Ledger]\r\nConnection=" + Widen(connection) + L"\r\n";
    SStation single{context, L"single-write-a", L"COM3"};
    single.run.WriteFile(L"KorvelEM4305.ini", Utf16SettingsFile(settings));
    StartWithReader(single.run, single.ui, "latency-scale = 0.2\ntag t5577\n");
    Connect(single.ui, single.ui.WaitForPage(kConnect, L"Connect"), single.port);
    single.page = OpenBatchPageForT55x7(single.ui);
    TypeHexId(single.ui, single.page, HexId(start + 1));
    single.ui.Click(single.ui.Control(single.page, kWriteToggle));
    single.ui.WaitForCheck(L"the single write done", single.ui.Control(single.page, kWriteToggle), false);
    single.ui.CloseProgram();

    SStation series{context, L"single-write-b", L"COM4"};
    series.run.WriteFile(L"KorvelEM4305.ini", Utf16SettingsFile(settings));
    StartWithReader(series.run, series.ui, "latency-scale = 0.2\nfeeder t5577 every=6 count=2\n");
    Connect(series.ui, series.ui.WaitForPage(kConnect, L"Connect"), series.port);
    series.page = OpenBatchPageForT55x7(series.ui);
    TypeHexId(series.ui, series.page, HexId(start));
    Tick(series.ui, series.page, kContinuous);
    Tick(series.ui, series.page, kIncrease);
    series.ui.Click(series.ui.Control(series.page, kWriteToggle));
    HWND list = series.ui.Control(series.page, kMessages);
    std::vector<std::wstring> lines;
    series.ui.WaitUntil(L"the second station's series", L"two counter lines", [&] {
        lines = series.ui.ListLines(list);
        return CounterLines(lines).size() == 2;
    }, 60000);
    Expect(L"the second station's series: lines",
           L"Tag counter: 1 " + HexId(start) + L"\n标识已发放，跳过/Identity already issued, passed over: " +
               HexId(start + 1) + L"\nTag counter: 2 " + HexId(start + 2),
           lines.size() == 3 ? lines[0] + L"\n" + lines[1] + L"\n" + lines[2] : L"lines: " + std::to_wstring(lines.size()));
    Sleep(600); // a press this soon after Write would be taken for its bounce
    StopBatch(series.ui, series.page);
    series.ui.CloseProgram();
    ExpectNoIdOnTwoTags(L"tags of both stations", {ParseReaderTrace(single.run.ReadFile(kTraceFile)),
                                                   ParseReaderTrace(series.run.ReadFile(kTraceFile))});
}

// Two program instances sharing one records folder, both series at once, "Increase ID" from one
// start: the tags carry no identity twice, every identity counted is counted in the folder at
// its station, and every file holds the rows of the one station and port its name gives.
void TwoStationsFolder(const SScenarioContext& context)
{
    constexpr std::uint64_t kStart = 0x0300000001;
    CProgramRun share(context.binDir, L"shared-records");
    const std::filesystem::path folder = share.Folder() / L"records";
    SStation stations[] = {{context, L"folder-a", L"COM3"}, {context, L"folder-b", L"COM4"}};
    RunBothSeries(stations, L"[Records]\r\nFolder=" + folder.wstring() + L"\r\n", HexId(kStart));
    Log(L"passed over: " + std::to_wstring(stations[0].passedOver) + L" and " + std::to_wstring(stations[1].passedOver));

    const CRecordsRead records(folder, L"the shared records");
    std::vector<SReaderTrace> worlds;
    for (const SStation& station : stations) {
        const std::wstring step = L"station " + station.port;
        worlds.push_back(ExpectCountedAsTraced(step, station));
        for (const std::wstring& id : station.counted) {
            const std::optional<LedgerEntry> row = records.Issued(id);
            if (!row || row->state != EntryState::Counted || row->port != ToUtf8(station.port))
                Fail(step + L": " + id + L" in the shared records", L"counted at " + station.port, L"not so");
        }
    }
    ExpectNoIdOnTwoTags(L"tags of both stations", worlds);

    std::set<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = ToUtf8(file.path().filename().wstring());
        CJournalReader reader;
        reader.Read(share.ReadFile(L"records\\" + file.path().filename().wstring()), [&](const LedgerEntry& row) {
            if (JournalFileName(row.time, row.station, row.port) != name)
                Fail(L"the shared records: " + Widen(name), L"rows of the station and port the name gives",
                     Widen(row.station + " " + row.port));
        });
        files.insert(name);
    }
    if (files.size() != std::size(stations))
        Fail(L"the shared records", L"one file for each station's port", std::to_wstring(files.size()) + L" files");
}

// The program ended mid-series, as by a power failure, and started again on the same records:
// "Continuous" and "Increase ID" from the series' first identity again. The box offers the
// identity after every one issued; Yes starts from there, and no identity ends on two tags.
// Starts the program again in its folder, connects, and presses Write for "Continuous" +
// "Increase ID" on T55X7 tags from the first ID; returns the page.
HWND RestartAndPressWrite(CProgramRun& run, CUiDriver& ui, std::uint64_t firstId)
{
    run.Start();
    ui.WaitForMainWindow();
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    TypeHexId(ui, page, HexId(firstId));
    Tick(ui, page, kContinuous);
    Tick(ui, page, kIncrease);
    ui.Click(ui.Control(page, kWriteToggle));
    return page;
}

void KilledAndRestarted(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x0200000001;
    CProgramRun run(context.binDir, L"killed-and-restarted");
    SReaderTrace before;
    {
        CUiDriver ui(run);
        StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6\n");
        HWND page = StartIncreasingSeries(ui, kFirstId);
        ui.WaitForListLines(L"the first series writes", ui.Control(page, kMessages), 6, 60000);
        run.Terminate();
        before = ParseReaderTrace(run.ReadFile(kTraceFile));
    }
    // Every identity a write gave a tag is issued, and the box will offer the first one after them.
    const CRecordsRead records(run.Folder() / L"records", L"records after the program ended");
    std::uint64_t next = kFirstId;
    while (records.Issued(HexId(next)))
        ++next;
    for (const STraceCall& call : before.calls)
        if (call.entry == "ATA5567_WriteEM4001" && !records.Issued(Widen(call.values.at("id"))))
            Fail(L"records after the program ended", L"every identity written issued",
                 Widen(call.values.at("id")) + L" written, not on record");
    const std::optional<LedgerEntry> first = records.Issued(HexId(kFirstId));
    if (!first)
        Fail(L"records after the program ended", L"the first identity issued", L"not on record");

    // Fresh blank chips (a new load lays chips with serial numbers of their own).
    run.WriteFile(kScenarioFile, "latency-scale = 0.2\nfeeder t5577 every=6\n");
    CUiDriver ui(run);
    HWND page = RestartAndPressWrite(run, ui, kFirstId);
    // The identity reserved when the program was killed may or may not be on a tag: the increasing
    // series names it, unconfirmed, and starts after it once it is left; else the box offers the next.
    const std::optional<LedgerEntry> last = records.Issued(HexId(next - 1));
    if (last && last->state == EntryState::Reserved)
        ui.AnswerMessageBox(L"Write from the first identity again: leave the unconfirmed one",
                            L"此标识已预留但未确认（程序随后中断，不知是否已写到标签上）/This identity was reserved but never "
                            L"confirmed (the program was interrupted: a tag may carry it or not): " +
                                HexId(next - 1) + L"\n时间/When: " + WhenText(*last) + L"\n位置/Where: " +
                                Widen(last->station + " " + last->port) +
                                L"\n是：写入此标识（记录为覆盖）；否：不写（记录为已放弃）；取消：不开始/Yes: write it (an "
                                L"override on record); No: leave it (on record as left); Cancel: start nothing",
                            kAppTitle, IDNO);
    else
        ui.AnswerMessageBox(L"Write from the first identity again", IssuedStartQuestion(*first, HexId(next)), kAppTitle,
                            IDYES);
    ui.WaitForToolbarField(L"the series goes on: tip", kTipField, L"写ID卡/Format to ID mode");
    ui.WaitForText(L"the series goes on: the field", ui.Control(page, kHexId), HexId(next));
    const auto lines = ui.WaitForListLines(L"the series goes on", ui.Control(page, kMessages), 4, 60000);
    Expect(L"the series goes on: first counter line", L"Tag counter: 1 " + HexId(next), lines.front());
    StopBatch(ui, page);
    ui.CloseProgram();
    ExpectNoIdOnTwoTags(L"tags of both runs", {before, ParseReaderTrace(run.ReadFile(kTraceFile))});
}

// A list run ended with the program and resumed after it started again on the same records: the
// box at Write names the entries issued, Yes skips them, the run writes the rest and finishes,
// and no identity ends on two tags.
void KilledListResumes(const SScenarioContext& context)
{
    constexpr size_t kEntries = 16;
    CProgramRun run(context.binDir, L"killed-list-resumes");
    std::vector<std::wstring> entries;
    std::string file;
    for (size_t i = 0; i < kEntries; ++i) {
        entries.push_back(HexId(0x0400000000 + 0x11 * i));
        file += ToUtf8(entries.back()) + "\r\n";
    }
    run.WriteFile(L"ids.txt", file);
    const std::wstring path = (run.Folder() / L"ids.txt").wstring();
    // The list chosen on the batch page; true once "Write" runs it.
    const auto openList = [&](CUiDriver& ui) {
        Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
        HWND page = OpenBatchPageForT55x7(ui);
        ChooseList(ui, page, path);
        ui.WaitForCheck(L"list loaded: \"From File\"", ui.Control(page, kFromFile), true);
        return page;
    };
    SReaderTrace before;
    {
        CUiDriver ui(run);
        StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=6\n");
        HWND page = openList(ui);
        ui.Click(ui.Control(page, kWriteToggle));
        ui.WaitForListLines(L"the first list run writes", ui.Control(page, kMessages), 2 + 6, 60000);
        run.Terminate();
        before = ParseReaderTrace(run.ReadFile(kTraceFile));
    }
    // The run wrote the list in order: the entries issued are its first ones.
    const CRecordsRead records(run.Folder() / L"records", L"records after the program ended");
    size_t issued = 0;
    while (issued < kEntries && records.Issued(entries[issued]))
        ++issued;
    for (size_t i = issued; i < kEntries; ++i)
        if (records.Issued(entries[i]))
            Fail(L"records after the program ended", L"the list's first entries issued, the rest not", entries[i] + L" issued");
    // The entry reserved when the program was killed may or may not be on a tag: unconfirmed.
    const std::optional<LedgerEntry> last = issued > 0 ? records.Issued(entries[issued - 1]) : std::nullopt;
    const bool unconfirmed = last && last->state == EntryState::Reserved;
    const size_t countedBefore = issued - (unconfirmed ? 1 : 0);
    std::wstring question = L"清单中已发放的条目/Entries of the list already issued: " + std::to_wstring(countedBefore);
    for (size_t i = 0; i < std::min<size_t>(countedBefore, 5); ++i)
        question += L"\n第 " + std::to_wstring(i + 1) + L" 行/Line " + std::to_wstring(i + 1) + L": " + entries[i];
    question += std::wstring(countedBefore > 5 ? L"\n…" : L"") + L"\n跳过这些条目？/Skip these entries?" +
                L"\n是：跳过；否：仍然写入；取消：不开始/Yes: skip them; No: write them anyway; Cancel: start nothing";

    CUiDriver ui(run);
    run.Start();
    ui.WaitForMainWindow();
    HWND page = openList(ui);
    ui.Click(ui.Control(page, kWriteToggle));
    // Left for later, the unconfirmed entry is named again once the list's other entries are done,
    // and the run shows FINISHED only after the operator leaves it.
    std::wstring unconfirmedBox;
    if (unconfirmed) {
        const std::wstring line = std::to_wstring(issued);
        unconfirmedBox = L"清单中未确认的条目（已预留，程序随后中断，不知是否已写到标签上）/Unconfirmed entries of the "
                         L"list (reserved, then the program was interrupted: a tag may carry them or not): 1\n第 " +
                         line + L" 行/Line " + line + L": " + entries[issued - 1] + L"  " + WhenText(*last) + L"  " +
                         Widen(last->station + " " + last->port) +
                         L"\n是：写入这些条目（记录为覆盖）；否：不写（记录为已放弃）；取消：以后再决定（先不写，仍未"
                         L"确认）/Yes: write them (an override on record); No: leave them (on record as left); Cancel: "
                         L"decide later (not written, still unconfirmed)";
        ui.AnswerMessageBox(L"Decide about the unconfirmed entry later", unconfirmedBox, kAppTitle, IDCANCEL);
    } else {
        Log(L"killed with no entry reserved: nothing unconfirmed");
    }
    ui.AnswerMessageBox(L"Write the list again", question, kAppTitle, IDYES);
    HWND list = ui.Control(page, kMessages);
    if (unconfirmed) {
        const std::wstring waiting = std::to_wstring(kEntries - 1) + L" of " + std::to_wstring(kEntries) + L", 1 未确认/unconfirmed";
        ui.WaitUntil(L"the list's other entries written", L"the status line \"" + waiting + L"\"",
                     [&] { return ui.Text(ui.Control(page, kSeriesStatus)).ends_with(waiting); }, 60000);
        const SSeriesStatus pending = ReadSeriesStatus(ui, page, L"unconfirmed entry pending: status");
        Expect(L"unconfirmed entry pending: not finished", L"写卡中/RUNNING", pending.state);
        ui.AnswerMessageBox(L"Leave the unconfirmed entry", unconfirmedBox, kAppTitle, IDNO);
    }
    std::vector<std::wstring> lines;
    ui.WaitUntil(L"the list resumed", L"the list finished", [&] {
        lines = ui.ListLines(list);
        return !lines.empty() && lines.back() == L"标签写完了/Finish Writting!";
    }, 60000);
    const SSeriesStatus finished = ReadSeriesStatus(ui, page, L"the list resumed: status");
    Expect(L"the list resumed: finished", L"已写完/FINISHED", finished.state);
    Expect(L"the list resumed: every entry done", std::to_wstring(kEntries) + L" of " + std::to_wstring(kEntries),
           finished.list);
    std::vector<std::wstring> counted;
    for (const std::wstring& line : lines)
        if (line.starts_with(L"Tag counter:"))
            counted.push_back(line.substr(line.rfind(L' ') + 1));
    Expect(L"the list resumed: entries counted", std::to_wstring(kEntries - issued), std::to_wstring(counted.size()));
    for (size_t i = 0; i < counted.size(); ++i)
        Expect(L"the list resumed: counter line " + std::to_wstring(i + 1), entries[issued + i], counted[i]);
    ui.CloseProgram();
    ExpectNoIdOnTwoTags(L"tags of both runs", {before, ParseReaderTrace(run.ReadFile(kTraceFile))});
}

// Whether the reader's trace shows a read of an empty antenna after the given tag was laid.
bool EmptyAntennaAfter(const SReaderTrace& trace, int tag)
{
    bool laid = false;
    for (const STraceCall& call : trace.calls) {
        laid = laid || call.tag == tag;
        if (laid && call.tag == 0 && call.entry == "ReadEM4001")
            return true;
    }
    return false;
}

// The installed copy (the installer's marker beside it) keeps its records in the common data
// folder, whoever runs it: once with its folder writable, once with the folder marked read-only
// (under Wine the account may write there all the same: the copy's choice rests on the marker,
// never on a probe of the folder), and no identity goes on two tags. On the way: a Stop with no
// tag on the antenna, then Write, asks nothing and leaves no gap; a tag whose first read-back
// fails and whose next one verifies is counted with no set-aside line. The same folder run as a
// portable copy then refuses to start beside the records it would not read.
void InstalledCopy(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x0300000001;
    wchar_t programData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH);
    const std::filesystem::path shared = std::filesystem::path(programData) / L"KorvelEM4305";
    // The other scenarios run portable copies, which would refuse beside these records.
    struct SRemoved {
        std::filesystem::path folder;
        ~SRemoved()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed{shared};
    std::error_code ignored;
    std::filesystem::remove_all(shared, ignored);
    CProgramRun run(context.binDir, L"installed-copy");
    run.WriteFile(L"KorvelEM4305.installed", "");
    const std::filesystem::path records = shared / L"records";

    SReaderTrace writable;
    {
        CUiDriver ui(run);
        StartWithReader(run, ui,
                        "latency-scale = 0.2\nfeeder t5577 every=6 count=3\nempty reads=300\nfeeder t5577 every=6 count=2\n");
        HWND page = StartIncreasingSeries(ui, kFirstId);
        HWND list = ui.Control(page, kMessages);
        ui.WaitForListLines(L"three tags counted", list, 3, 60000);
        ui.WaitUntil(L"the third tag taken away", L"reads of an empty antenna",
                     [&] { return EmptyAntennaAfter(ParseReaderTrace(run.ReadFile(kTraceFile)), 3); }, 60000);
        StopBatch(ui, page);
        Sleep(600); // an operator's second press, not a bounce of the first
        ui.Click(ui.Control(page, kWriteToggle));
        ui.WaitForCheck(L"Write again after the stop: no box", ui.Control(page, kWriteToggle), true);
        std::vector<std::wstring> lines;
        ui.WaitUntil(L"two more tags after the stop", L"five counter lines", [&] {
            lines = CounterLines(ui.ListLines(list));
            return lines.size() == 5;
        }, 60000);
        Expect(L"after the stop: no gap", L"Tag counter: 1 " + HexId(kFirstId + 3), lines[3]);
        Expect(L"after the stop: the next", L"Tag counter: 2 " + HexId(kFirstId + 4), lines[4]);
        StopBatch(ui, page);
        ui.CloseProgram();
        writable = ParseReaderTrace(run.ReadFile(kTraceFile));
    }
    if (std::filesystem::exists(run.Folder() / L"records"))
        Fail(L"installed copy, folder writable", L"no records beside the program", L"a records folder there");
    const CRecordsRead afterWritable(records, L"records in the common data folder");
    for (std::uint64_t id = kFirstId; id < kFirstId + 5; ++id) {
        const std::optional<LedgerEntry> entry = afterWritable.Issued(HexId(id));
        Expect(L"records in the common data folder: " + HexId(id), L"counted",
               entry && entry->state == EntryState::Counted ? L"counted" : L"not counted");
    }
    const std::optional<LedgerEntry> firstIssued = afterWritable.Issued(HexId(kFirstId));

    SetFileAttributesW(run.Folder().c_str(), FILE_ATTRIBUTE_READONLY);
    run.WriteFile(kScenarioFile, "latency-scale = 0.2\nfail ReadEM4001 every=4\nfail ReadEM4001 every=5\ntag t5577\n");
    SReaderTrace readOnly;
    {
        CUiDriver ui(run);
        HWND page = RestartAndPressWrite(run, ui, kFirstId);
        ui.AnswerMessageBox(L"folder read-only: Write from the first identity again",
                            IssuedStartQuestion(*firstIssued, HexId(kFirstId + 5)), kAppTitle, IDYES);
        ui.WaitForListLines(L"folder read-only: the tag counted", ui.Control(page, kMessages), 1, 60000);
        Sleep(600); // a press this soon after Write would be taken for its bounce
        const std::vector<std::wstring> lines = StopBatch(ui, page);
        Expect(L"folder read-only: only the counter line, no set-aside line", L"Tag counter: 1 " + HexId(kFirstId + 5),
               lines.size() == 1 ? lines[0] : L"lines: " + std::to_wstring(lines.size()));
        ui.CloseProgram();
        readOnly = ParseReaderTrace(run.ReadFile(kTraceFile));
    }
    // Both read-backs of the write's own tick failed: the tag verified on a later tick.
    const auto write = std::find_if(readOnly.calls.begin(), readOnly.calls.end(),
                                    [](const STraceCall& call) { return call.entry == "ATA5567_WriteEM4001"; });
    std::vector<bool> readBacks;
    for (auto call = write; call != readOnly.calls.end() && readBacks.size() < 2; ++call)
        if (call->entry == "ReadEM4001")
            readBacks.push_back(call->injected);
    if (readBacks != std::vector<bool>{true, true})
        Fail(L"folder read-only: trace", L"both read-backs after the write failed", L"not both");
    if (std::filesystem::exists(run.Folder() / L"records"))
        Fail(L"installed copy, folder read-only", L"no records beside the program", L"a records folder there");
    const CRecordsRead afterReadOnly(records, L"records in the common data folder, folder read-only");
    if (!afterReadOnly.Issued(HexId(kFirstId + 5)))
        Fail(L"folder read-only: records", L"the tag counted in the common data folder", L"not on record");
    ExpectNoIdOnTwoTags(L"tags of both runs", {writable, readOnly});

    SetFileAttributesW(run.Folder().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove(run.Folder() / L"KorvelEM4305.installed");
    run.WriteFile(kScenarioFile, "latency-scale = 0.2\ntag t5577\n");
    CUiDriver ui(run);
    HWND page = RestartAndPressWrite(run, ui, kFirstId);
    ui.AnswerMessageBox(L"portable copy beside records in the common data folder",
                        L"在其他文件夹中找到本程序的生产记录/Production records of this program were found in another folder: " +
                            records.wstring() + L"\n现在使用的记录文件夹/Records folder in use: " +
                            (run.Folder() / L"records").wstring() +
                            L"\n请将这些文件移到现在使用的记录文件夹，然后再写卡/Move those files into the records folder in "
                            L"use, then write again.",
                        L"错误/Error");
    ui.WaitForCheck(L"portable copy: Write up again", ui.Control(page, kWriteToggle), false);
    ui.CloseProgram();
    for (const STraceCall& call : ParseReaderTrace(run.ReadFile(kTraceFile)).calls)
        if (call.entry == "ATA5567_WriteEM4001")
            Fail(L"portable copy: trace", L"no tag written", L"a write");
}

// "Lock after verify" on T5577 tags: ten tags written, locked and counted, after the question
// that locking is permanent; then the T55x7 page's write of block 1 into the last of them,
// still on the antenna, is refused by the chip and changes nothing.
void LockedSeries(const SScenarioContext& context)
{
    constexpr std::uint64_t kFirstId = 0x0A00000001;
    constexpr size_t kTags = 10;
    CProgramRun run(context.binDir, L"locked-series");
    CUiDriver ui(run);
    // Nine fed tags, then a tenth that stays for the T55x7 page.
    StartWithReader(run, ui, "latency-scale = 0.2\nfeeder t5577 every=8 count=9\ntag t5577\n");
    Connect(ui, ui.WaitForPage(kConnect, L"Connect"));
    HWND page = OpenBatchPageForT55x7(ui);
    TypeHexId(ui, page, HexId(kFirstId));
    Tick(ui, page, kLockAfterVerify);
    Tick(ui, page, kContinuous);
    Tick(ui, page, kIncrease);
    ui.Click(ui.Control(page, kWriteToggle));
    ui.AnswerMessageBox(L"Write with locking on",
                        L"锁定是永久的：锁定后的标签谁也不能再改写。锁定本批次的每个标签吗？/Locking is permanent: nobody "
                        L"can ever rewrite a locked tag. Lock every tag of this series?",
                        kAppTitle, IDYES);
    ui.WaitForToolbarField(L"batch started: tip", kTipField, L"写ID卡/Format to ID mode");
    ui.WaitForListLines(L"ten tags locked", ui.Control(page, kMessages), kTags, 60000);
    Expect(L"ten tags locked: status line", L"锁定/LOCKING", ReadSeriesStatus(ui, page, L"ten tags locked").list);
    ExpectCounterLines(L"counter lines", StopBatch(ui, page), kFirstId, kTags);

    HWND t55x7 = OpenPage(ui, kT55x7Page, page);
    ui.Type(ui.Control(t55x7, kT55x7Block1), L"12345678");
    ui.Click(ui.Control(t55x7, kStandardWrite));
    ui.WaitForToolbarField(L"block 1 written on a locked tag: tip", kTipField, L"Standard_Write Fail");
    ui.CloseProgram();

    const SReaderTrace trace = ParseReaderTrace(run.ReadFile(kTraceFile));
    const auto counted = ExpectCountedInTrace(L"trace", trace, kFirstId, kTags);
    ExpectFeedingOrder(L"trace", counted);
    ExpectTagsReadBack(L"trace", trace, counted);
    for (const SCountedTag& tag : counted)
        Expect(L"trace: lock bits of tag " + std::to_wstring(tag.tag) + L" (block 0 and the ID's blocks)", L"0,1,2",
               Widen(trace.finalMemory.at(tag.tag).locked));
    const auto write = std::find_if(trace.calls.rbegin(), trace.calls.rend(),
                                    [](const STraceCall& call) { return call.entry == "Standard_Write"; });
    if (write == trace.calls.rend())
        Fail(L"trace: the page's write", L"a Standard_Write", L"none");
    Expect(L"trace: the page's write",
           L"block=1 data=12345678 refused, tag " + std::to_wstring(counted.back().tag),
           L"block=" + Widen(write->values.at("block")) + L" data=" + Widen(write->values.at("data")) +
               (write->ok ? L" taken" : L" refused") + L", tag " + std::to_wstring(write->tag));
    if (RecordedRows(run).size() != kTags)
        Fail(L"production record", L"10 rows", std::to_wstring(RecordedRows(run).size()));
}

void PageCommands(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"page-commands");
    CUiDriver ui(run);
    StartWithReader(run, ui);
    HWND previous = ui.WaitForPage(kConnect, L"Connect");
    for (const SPageCommand& command : kPageCommands)
        previous = OpenPage(ui, command, previous);
    ui.CloseProgram();
}

} // namespace

void RunScenario(const std::wstring& name, const SScenarioContext& context)
{
    static const std::map<std::wstring, void (*)(const SScenarioContext&)> scenarios = {
        {L"startup-without-library", StartupWithoutLibrary},
        {L"connect-disconnect", ConnectDisconnect},
        {L"em4001-read", Em4001Read},
        {L"continuous-increase", ContinuousIncrease},
        {L"from-file", FromFile},
        {L"injected-failures", InjectedFailures},
        {L"page-commands", PageCommands},
        {L"demo", Demo},
        {L"released-program", ReleasedProgram},
        {L"guide", GuidePictures},
        {L"frame", Frame},
        {L"series-guards", SeriesGuards},
        {L"two-stations-database", TwoStationsDatabase},
        {L"killed-and-restarted", KilledAndRestarted},
        {L"two-stations-folder", TwoStationsFolder},
        {L"killed-list-resumes", KilledListResumes},
        {L"installed-copy", InstalledCopy},
        {L"single-write-database", SingleWriteDatabase},
        {L"locked-series", LockedSeries},
    };
    const auto found = scenarios.find(name);
    if (found == scenarios.end())
        Fail(L"choose the scenario", L"a known scenario name", name);
    Log(L"scenario " + name);
    found->second(context);
}
