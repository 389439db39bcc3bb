#pragma once
#include "framework/ComboBox.h"
#include "common/CPage.h"

// The HITAG-S page: requests and selects a HITAG S 32/256/2048 tag (its pages 0 and 1,
// the latter telling the memory size), reads and writes single 32-bit pages by
// address, and reads all data pages one after another on a timer.
class CHitagSDlg : public CPage {
public:
    explicit CHitagSDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;
    void OnTimer(UINT_PTR id) override;
    // Pages 0 and 1 (UID and configuration) stand out in red.
    std::optional<COLORREF> FieldTextBackground(HWND field) const override;

private:
    void OnRequest();
    void OnSelect();
    void OnWritePage();
    void OnReadPage();
    void OnClear();
    void StartReadAll();
    void StopReadAll();
    void ReadAllStep();

    HWND PageField(int page) const;
    // The page the Address list names, or -1 while its empty first item is selected.
    int SelectedPage() const;
    void EmptyDataPages();
    void Warn(const std::wstring& text);

    bool m_bReadingAll = false;

    // Highest page the read-all run reads, set by Select from the memory size.
    int m_nLastPage = 63;
    // The page the next tick of the read-all run reads.
    int m_nReadAllCursor = 2;
    CComboBox m_comboAddress;
};
