#include "tests/e2e/Scenarios.h"

#include "tests/e2e/Log.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/StepFailure.h"
#include "tests/e2e/UiDriver.h"

#include <map>

namespace {

// Message boxes that name no caption of their own carry the application title.
constexpr wchar_t kAppTitle[] = L"Vantreo300 Ferrolyn DEMO V1.01";

// Fields on the toolbar.
constexpr int kPortField = 32779, kBaudField = 32781, kPageField = 32783, kTipField = 32785;
// Port settings page.
constexpr int kConnect = 1053, kGet = 1035, kPortList = 1051, kBaudList = 1052, kModel = 1133, kDllVersion = 1016;
// EM4001 page.
constexpr int kEm4001Read = 1061, kCustomerCode = 1016, kDataItem = 1017;

struct SPageCommand {
    const wchar_t* popup;
    const wchar_t* item;
    int controlId; // a control only this page has, with its text
    const wchar_t* controlText;
    const wchar_t* label; // the current-page field after the command
};

const SPageCommand kPortSettings{L"Set(&D)", L"Port Set(&P)", kConnect, L"Connect", L"Set Serial"};
const SPageCommand kEm4001Page{L"Choose Card(&S)", L"EM4001(EMID)", kEm4001Read, L"Read", L"EM4001"};

const SPageCommand kPageCommands[] = {
    kEm4001Page,
    {L"Choose Card(&S)", L"ISO11784/85", 1063, L"Read", L"ISO11874/85"},
    {L"Choose Card(&S)", L"EM4205/4305", 1047, L"AllCancel", L"EM4305"},
    {L"Choose Card(&S)", L"T5557/ATA55x7", 1036, L"Direct_Access_PWD", L"T55x7"},
    {L"Choose Card(&S)", L"HTAG-S32/256/2048", 1061, L"Request", L"HITAGS"},
    {L"Tools(&Y)", L"Write EM4001 Format", 1109, L"Increase ID", L"Fomat EM"},
    {L"Tools(&Y)", L"Write AnimalID Format ", 1109, L"Increase National Code", L"Fomat Animal"},
    kPortSettings,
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

// Starts the program from a fresh folder with the simulated reader beside it.
void StartWithReader(CProgramRun& run, CUiDriver& ui)
{
    run.CopyFromBin(L"KorvelEM4305.exe");
    run.CopyFromBin(L"KorvelRD.Dll");
    run.Start();
    ui.WaitForMainWindow();
}

HWND Connect(CUiDriver& ui, HWND portPage)
{
    ui.SelectComboItem(ui.Control(portPage, kPortList), L"COM3");
    ui.SelectComboItem(ui.Control(portPage, kBaudList), L"19200");
    ui.Click(ui.Control(portPage, kConnect));
    ui.WaitForToolbarField(L"Connect: tip", kTipField, L"Connect success!");
    ui.WaitForToolbarField(L"Connect: port field", kPortField, L"COM3");
    ui.WaitForToolbarField(L"Connect: baud field", kBaudField, L"19200");
    return portPage;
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

    ui.ChooseMenu(L"Set(&D)", L"Disconnect(&C)");
    ui.ChooseMenu(L"Set(&D)", L"Disconnect(&C)");
    ui.AnswerMessageBox(L"Disconnect while disconnected", L"Serial is not open!", kAppTitle);

    HWND em4001 = OpenPage(ui, kEm4001Page);
    ui.Click(ui.Control(em4001, kEm4001Read));
    ui.WaitForToolbarField(L"EM4001 read while disconnected: tip", kTipField, L"Serial is not open !");
    Expect(L"EM4001 read while disconnected: customer code", L"", ui.Text(ui.Control(em4001, kCustomerCode)));
    Expect(L"EM4001 read while disconnected: data item", L"", ui.Text(ui.Control(em4001, kDataItem)));
    ui.CloseProgram();
}

void PageCommands(const SScenarioContext& context)
{
    CProgramRun run(context.binDir, L"page-commands");
    CUiDriver ui(run);
    StartWithReader(run, ui);
    HWND previous = ui.WaitForPage(kConnect, L"Connect");
    for (const SPageCommand& command : kPageCommands)
        previous = OpenPage(ui, command, previous);
    // The command of the page already shown replaces it by a fresh one.
    OpenPage(ui, kPortSettings, previous);
    ui.CloseProgram();
}

} // namespace

void RunScenario(const std::wstring& name, const SScenarioContext& context)
{
    static const std::map<std::wstring, void (*)(const SScenarioContext&)> scenarios = {
        {L"startup-without-library", StartupWithoutLibrary},
        {L"connect-disconnect", ConnectDisconnect},
        {L"page-commands", PageCommands},
    };
    const auto found = scenarios.find(name);
    if (found == scenarios.end())
        Fail(L"choose the scenario", L"a known scenario name", name);
    Log(L"scenario " + name);
    found->second(context);
}
