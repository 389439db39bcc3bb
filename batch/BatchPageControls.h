#pragma once
// What the two batch writer pages do alike with their windows: the ID list file
// dialog, the message list, switching groups of controls, and the texts they share.
#include "framework/ListBox.h"

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

inline constexpr wchar_t kBatchErrorCaption[] = L"错误/Error";
inline constexpr wchar_t kBatchPortNotOpen[] = L"端口未打开/Port is not open!";
inline constexpr wchar_t kBatchRunning[] = L"......";
inline constexpr wchar_t kBatchSuccess[] = L"Success";
// A "From File" batch asked for while no list was loaded.
inline constexpr wchar_t kBatchListEmpty[] = L"没有可写的ID/The ID list is empty, choose a file with \"From File\" first.";

// The open-file dialog for an ID list, owned by the page; nothing when cancelled.
std::optional<std::wstring> AskIdListFile(HWND owner);

// Appends the line and scrolls it to the top of the list, as far as the list scrolls.
void AddMessageLine(CListBox& list, const std::wstring& line);
// The engine's UTF-8 lines, in order.
void AddMessageLines(CListBox& list, const std::vector<std::string>& lines);

void EnableDlgItems(HWND dialog, std::initializer_list<int> ids, bool enable);

