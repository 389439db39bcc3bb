#pragma once
// One run of the program from a fresh folder of its own, as an operator would install it:
// the program, and beside it whatever the scenario lays there (reader library, scenario, lists).
#include <windows.h>

#include <filesystem>
#include <string>

class CProgramRun {
public:
    CProgramRun(std::filesystem::path binDir, const std::wstring& name);
    // Runs the program where it already lies (an installed or unpacked release), and leaves
    // the folder as it is.
    struct SInPlace {};
    CProgramRun(SInPlace, std::filesystem::path folder);
    ~CProgramRun();
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    // Copies a file of the build's bin folder into the run's folder.
    void CopyFromBin(const std::wstring& fileName);
    void WriteFile(const std::wstring& fileName, const std::string& bytes);
    std::string ReadFile(const std::wstring& fileName) const;
    const std::filesystem::path& Folder() const { return m_folder; }

    // Starts the program; again after it ended, in the same folder.
    void Start();
    // Ends the program at once, as a power failure would, and waits until it is gone.
    void Terminate();
    DWORD Pid() const { return m_process.dwProcessId; }
    bool HasExited(DWORD* exitCode) const;
    // Waits for the process to end on its own; false on timeout.
    bool WaitForExit(DWORD timeoutMs) const;

private:
    void CloseProcess();

    std::filesystem::path m_binDir;
    std::filesystem::path m_folder;
    bool m_ownsFolder = true;
    PROCESS_INFORMATION m_process{};
};
