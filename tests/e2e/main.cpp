// korvel-e2e: whole-program scenarios. Runs one scenario against the built program and the
// simulated reader, under Wine inside a virtual desktop (see run-e2e.sh).
// usage: korvel-e2e <scenario> <bin folder> <out folder> <result file>
#include "tests/e2e/Log.h"
#include "tests/e2e/Scenarios.h"
#include "tests/e2e/StepFailure.h"

#include <windows.h>

#include <fstream>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        Log(L"usage: korvel-e2e <scenario> <bin folder> <out folder> <result file>");
        return 2;
    }
    const std::wstring name = argv[1];
    const SScenarioContext context{argv[2], argv[3]};
    std::filesystem::create_directories(context.outDir);
    OpenLog((context.outDir / (name + L".log")).wstring());

    bool passed = false;
    const ULONGLONG start = GetTickCount64();
    try {
        RunScenario(name, context);
        passed = true;
    } catch (const CStepFailure& failure) {
        Log(L"FAILED at step: " + failure.step);
        Log(L"  expected: " + failure.expected);
        Log(L"  seen:     " + failure.seen);
    } catch (const std::exception& error) {
        Log(L"FAILED: " + std::wstring(error.what(), error.what() + strlen(error.what())));
    }
    Log(std::wstring(passed ? L"PASS " : L"FAIL ") + name + L" (" +
        std::to_wstring((GetTickCount64() - start) / 1000.0).substr(0, 4) + L" s)");
    std::ofstream(std::filesystem::path(argv[4]), std::ios::binary) << (passed ? "pass\n" : "fail\n");
    return passed ? 0 : 1;
}
