#include "tests/e2e/ProgramRun.h"

#include "tests/e2e/Log.h"
#include "tests/e2e/StepFailure.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

CProgramRun::CProgramRun(fs::path binDir, const std::wstring& name) : m_binDir(std::move(binDir))
{
    // Chinese in the folder name: the library, its scenario and trace, the help file and the
    // list files must all be found through paths that are not plain ASCII. The clock in it
    // too: Wine gives the driver the same process id run after run, and the program keeps its
    // index of a records folder by the folder's path, so an earlier run's folder of the same
    // name would meet that run's index.
    m_folder = fs::temp_directory_path() / (L"korvel-e2e-" + name + L"-读写器-" + std::to_wstring(GetCurrentProcessId()) +
                                            L"-" + std::to_wstring(GetTickCount64()));
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    fs::create_directories(m_folder);
}

CProgramRun::CProgramRun(SInPlace, fs::path folder) : m_folder(std::move(folder)), m_ownsFolder(false) {}

CProgramRun::~CProgramRun()
{
    CloseProcess();
    if (!m_ownsFolder)
        return;
    std::error_code ignored;
    // A scenario that fails leaves the folder for inspection.
    if (std::uncaught_exceptions() > 0)
        Log(L"run folder kept: " + m_folder.wstring());
    else
        fs::remove_all(m_folder, ignored);
}

void CProgramRun::CopyFromBin(const std::wstring& fileName)
{
    std::error_code error;
    fs::copy_file(m_binDir / fileName, m_folder / fileName, fs::copy_options::overwrite_existing, error);
    if (error)
        Fail(L"copy " + fileName + L" into the run folder", (m_binDir / fileName).wstring(),
             L"copy failed: " + std::to_wstring(error.value()));
}

void CProgramRun::WriteFile(const std::wstring& fileName, const std::string& bytes)
{
    std::ofstream out(m_folder / fileName, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail(L"write " + fileName, L"file written", L"write failed");
}

std::string CProgramRun::ReadFile(const std::wstring& fileName) const
{
    std::ifstream in(m_folder / fileName, std::ios::binary);
    if (!in)
        Fail(L"read " + fileName, L"the file in the run folder", L"no such file");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CProgramRun::CloseProcess()
{
    if (!m_process.hProcess)
        return;
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.hProcess, 1);
        WaitForSingleObject(m_process.hProcess, 5000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
    m_process = {};
}

void CProgramRun::Terminate()
{
    Log(L"terminate pid " + std::to_wstring(m_process.dwProcessId));
    CloseProcess();
}

void CProgramRun::Start()
{
    CloseProcess();
    const fs::path exe = m_folder / L"KorvelEM4305.exe";
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        m_folder.c_str(), &startup, &m_process))
        Fail(L"start the program", exe.wstring(), L"CreateProcess error " + std::to_wstring(GetLastError()));
    Log(L"started " + exe.wstring() + L" (pid " + std::to_wstring(m_process.dwProcessId) + L")");
}

bool CProgramRun::HasExited(DWORD* exitCode) const
{
    if (!m_process.hProcess || WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(m_process.hProcess, exitCode);
    return true;
}

bool CProgramRun::WaitForExit(DWORD timeoutMs) const
{
    return WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0;
}
