#pragma once
// A batch writer page as its tests drive it: the controls of the batch writing cycle,
// which both batch writer pages share.
#include "common/Settings.h"
#include "framework/ListBox.h"
#include "framework/ModulePath.h"
#include "framework/ProgressCtrl.h"
#include "res/resource.h"
#include "tests/win/pages/FileDialogAnswerer.h"
#include "tests/win/pages/PageFixture.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The settings file beside the test program, in UTF-16 so that it carries any folder name.
inline void WriteSettingsFile(const std::wstring& content)
{
    const std::wstring text = L"\xFEFF" + content;
    std::ofstream(std::filesystem::path(PathBesideExecutable(kSettingsFileName)), std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
}

// Every control that a batch disables.
inline constexpr int kBatchDisabled[] = {IDC_BATCH_CHIPTYPE,         IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_CHECK_CHANGEPW,
                                         IDC_BATCH_PASSWORD,         IDC_BATCH_NEWPASSWORD,    IDC_BATCH_READ,
                                         IDC_BATCH_CHECK_CONTINUOUS, IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};
// The option boxes, in the order Options() reports them.
inline constexpr int kOptionBoxes[] = {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_CHECK_CONTINUOUS,
                                       IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};

template <typename PageClass, UINT command>
class BatchPageFixture : public PageFixture<PageClass, command> {
protected:
    // Tests press Write again within microseconds; the guard against a double click has its own test.
    void SetUp() override
    {
        PageFixture<PageClass, command>::SetUp();
        if (this->page != nullptr)
            this->page->SetRepeatPressInterval(0);
        // Each test starts with a records folder of its own: no identity is issued yet.
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        records = std::filesystem::path(temp) / (L"korvel-batch-records-" + std::to_wstring(::GetCurrentProcessId()));
        std::error_code ignored;
        std::filesystem::remove_all(records, ignored);
        WriteSettingsFile(L"[Records]\r\nFolder=" + records.wstring() + L"\r\n");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(records, ignored);
        ::DeleteFileW(PathBesideExecutable(kSettingsFileName).c_str());
        PageFixture<PageClass, command>::TearDown();
    }
    // A click as the operator makes it: check boxes change state first.
    void Press(int id) const { ::SendMessageW(this->page->GetDlgItem(id), BM_CLICK, 0, 0); }
    void SelectChip(int index) const
    {
        const HWND combo = this->page->GetDlgItem(IDC_BATCH_CHIPTYPE);
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        this->page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_CHIPTYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    void Tick(UINT_PTR timer) const { this->page->SendMessage(WM_TIMER, timer); }
    CListBox MessageList() const { return CListBox(this->page->GetDlgItem(IDC_BATCH_MSGLIST)); }
    std::vector<std::wstring> Lines() const
    {
        const CListBox list = MessageList();
        std::vector<std::wstring> lines;
        for (int i = 0; i < list.GetCount(); ++i)
            lines.push_back(list.GetText(i));
        return lines;
    }
    std::wstring LastLine() const { return MessageList().GetText(MessageList().GetCount() - 1); }
    // The page's one progress bar.
    CProgressCtrl Progress() const { return CProgressCtrl(::FindWindowExW(this->page->m_hWnd, nullptr, PROGRESS_CLASSW, nullptr)); }
    int ProgressPos() const { return Progress().GetPos(); }
    std::vector<bool> Options() const
    {
        std::vector<bool> states;
        for (const int box : kOptionBoxes)
            states.push_back(this->Checked(box));
        return states;
    }
    // The identity bytes of every call of one write entry, in call order.
    std::vector<Bytes> Written(const std::string& entry) const
    {
        std::vector<Bytes> identities;
        for (const ReaderCall& call : this->reader->CallsOf(entry))
            identities.push_back(call.data);
        return identities;
    }
    // A list file of its own per page and test program, so that no two tests share one.
    std::wstring WriteListFile(const char* content) const
    {
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, folder);
        const std::wstring path = std::wstring(folder) + L"korvel-ids-" + std::to_wstring(command) + L"-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L".txt";
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
        return path;
    }
    // Loads the list file through the page's open-file dialog.
    void LoadList(const std::wstring& path)
    {
        files.Choose(path);
        Press(IDC_BATCH_CHECK_FROMFILE);
    }

    CFileDialogAnswerer files;
    // The test's records folder, which the settings file names.
    std::filesystem::path records;
};
