// The simulated KorvelRD.Dll: the portable entry functions exported by the .def file,
// with the scenario and the trace file found beside the DLL or named by the environment.
#include "simulator/Scenario.h"
#include "simulator/SimulatorControl.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr wchar_t kScenarioVariable[] = L"KORVEL_SIM_SCENARIO";
constexpr wchar_t kTraceVariable[] = L"KORVEL_SIM_TRACE";
constexpr wchar_t kScenarioFile[] = L"KorvelRD.scenario";
constexpr wchar_t kTraceFile[] = L"KorvelRD.trace";

std::filesystem::path DllFolder()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&DllFolder), &self);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

std::filesystem::path FromEnvironment(const wchar_t* name, const std::filesystem::path& otherwise)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1)
        return otherwise;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

void LoadWorld()
{
    const std::filesystem::path folder = DllFolder();
    const std::filesystem::path scenarioPath = FromEnvironment(kScenarioVariable, folder / kScenarioFile);
    std::ifstream file(scenarioPath);
    std::string text = sim::kDefaultScenario;
    if (file) {
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    std::string error;
    const bool loaded = sim::LoadScenario(text, &error);
    // A broken scenario leaves no port to open, so the mistake cannot go unnoticed.
    if (!loaded)
        sim::LoadScenario("absent-ports = 0 1 2 3 4 5 6 7\n", nullptr);
    sim::OpenTraceFile(FromEnvironment(kTraceVariable, folder / kTraceFile));
    const std::u8string path = scenarioPath.u8string();
    const std::string source = file ? std::string(path.begin(), path.end()) : "built-in default";
    sim::TraceNote("simulated reader, scenario: " + source);
    if (!loaded)
        sim::TraceNote("scenario error, " + error + "; every port is absent");
}

const bool g_loaderSet = (sim::SetWorldLoader(&LoadWorld), true);

} // namespace
