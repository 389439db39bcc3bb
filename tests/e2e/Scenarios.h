#pragma once
#include <filesystem>
#include <string>

struct SScenarioContext {
    std::filesystem::path binDir; // the program and the simulated reader library
    std::filesystem::path outDir; // logs and screenshots
};

// Runs the named scenario; throws CStepFailure at the first step that goes wrong.
void RunScenario(const std::wstring& name, const SScenarioContext& context);
