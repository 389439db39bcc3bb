#pragma once
// The scenario log: UTF-8 lines to a file that the wrapper script shows (a program started
// inside a Wine virtual desktop has no console to write to).
#include <string>

void OpenLog(const std::wstring& path);
void Log(const std::wstring& line);
std::string ToUtf8(const std::wstring& text);
