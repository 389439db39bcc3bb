#pragma once
#include "common/CHexEdit.h"
#include "common/CPage.h"

#include <array>

// The EM4305 page: reads and writes the sixteen 32-bit words of an EM4205/EM4305 tag,
// logs in to a protected tag, writes a new password and sets the reader's encoder rate.
class CEM4305Dlg : public CPage {
public:
    static constexpr int kWordCount = 16;

    explicit CEM4305Dlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;
    // The UID and password words on red, the configuration word on yellow.
    std::optional<COLORREF> FieldTextBackground(HWND field) const override;

private:
    void OnAllSelect();
    void OnAllCancel();
    void OnRead();
    void OnWrite();
    void OnClear();
    void OnNoPassword();
    void OnLogin();
    void OnNewPassword();
    void OnEncoderRate(int clickedId, int rate);

    bool Ticked(int word) const;
    // Warns and puts the caret into the field unless it holds a whole word in hexadecimal.
    bool CheckWordText(HWND field, const wchar_t* text, const wchar_t* caption);

    // By word number.
    std::array<HWND, kWordCount> m_checkWord{};
    std::array<HWND, kWordCount> m_editWord{};
    CHexEdit m_editNewPassword;
    CHexEdit m_editLoginPassword;
};
