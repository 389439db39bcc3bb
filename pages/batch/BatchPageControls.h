#pragma once
// What the two batch writer pages do alike with their windows: the ID list file
// dialog, the chip type list and option boxes, the message list, switching groups of
// controls, and the texts they share.
#include "batch/BatchSeries.h"
#include "framework/ComboBox.h"
#include "framework/ListBox.h"

#include <windows.h>

#include <array>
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

// Fills the chip type list; its sorted entries stand in the order of ChipType.
void FillChipTypes(CComboBox& chipTypes);
// The options as the chip type list and the option boxes show them, and the other way.
SeriesOptions ReadOptionControls(HWND dialog);
void ShowOptionControls(HWND dialog, const SeriesOptions& options);
// The option an option box changes; nothing for another control.
std::optional<SeriesOption> OptionOfBox(int id);

// Appends the line and scrolls it to the top of the list, as far as the list scrolls.
void AddMessageLine(CListBox& list, const std::wstring& line);
// The engine's UTF-8 lines, in order.
void AddMessageLines(CListBox& list, const std::vector<std::string>& lines);

// The controls a continuous read switches off while it lasts, besides its toggle.
void EnableReadRunControls(HWND dialog, bool enable);
// The controls a batch switches off while it lasts, besides its toggle; the password
// controls come back for EM4305 chips only.
void EnableBatchRunControls(HWND dialog, bool enable, ChipType chip);
// The EM4305 password controls, on for EM4305 chips only.
void EnablePasswordControls(HWND dialog, ChipType chip);
// "Lock after verify" on for chips that can be locked, "Password-protect after verify" for T55x7.
void EnableLockControls(HWND dialog, ChipType chip);

// The password that protects tags, from the settings file ([Batch] ProtectPassword, eight
// hexadecimal digits); nothing when it is missing or malformed. Never shown on the page.
std::optional<std::array<unsigned char, 4>> ReadProtectionPassword();

