#pragma once
// A page of the whole program, opened by its menu command after start-up, with the
// scripted reader in the entry-point table and the reader taken as connected.
#include "framework/ComboBox.h"
#include "reader/Connection.h"
#include "tests/win/pages/ScriptedReader.h"
#include "tests/win/support/ShellFixture.h"

#include <optional>
#include <string>

template <typename PageClass, UINT command>
class PageFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(StartUp());
        // After start-up, which fills the table from the library beside the program.
        reader.emplace();
        MarkConnected(L"COM3");
        Command(command);
        page = dynamic_cast<PageClass*>(Page());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetSafeHwnd(), nullptr);
    }
    void TearDown() override
    {
        reader.reset();
        ShellFixture::TearDown();
    }

    std::wstring Text(int id) const { return CWindow(page->GetDlgItem(id)).GetWindowText(); }
    void SetText(int id, const std::wstring& text) const { ::SetDlgItemTextW(page->m_hWnd, id, text.c_str()); }
    bool Enabled(int id) const { return ::IsWindowEnabled(page->GetDlgItem(id)) != FALSE; }
    bool Checked(int id) const { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
    CComboBox Combo(int id) const { return CComboBox(page->GetDlgItem(id)); }
    UINT LimitText(int id) const { return static_cast<UINT>(::SendDlgItemMessageW(page->m_hWnd, id, EM_GETLIMITTEXT, 0, 0)); }

    std::optional<CScriptedReader> reader;
    PageClass* page = nullptr;
};
