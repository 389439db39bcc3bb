#pragma once
// A failed step of a whole-program scenario: what was being done, what was expected, what was seen.
#include <stdexcept>
#include <string>

struct CStepFailure : std::runtime_error {
    CStepFailure(std::wstring step, std::wstring expected, std::wstring seen)
        : std::runtime_error("step failed"), step(std::move(step)), expected(std::move(expected)),
          seen(std::move(seen)) {}
    std::wstring step;
    std::wstring expected;
    std::wstring seen;
};

[[noreturn]] inline void Fail(const std::wstring& step, const std::wstring& expected, const std::wstring& seen)
{
    throw CStepFailure(step, expected, seen);
}

inline void Expect(const std::wstring& step, const std::wstring& expected, const std::wstring& seen)
{
    if (expected != seen)
        Fail(step, L"\"" + expected + L"\"", L"\"" + seen + L"\"");
}
