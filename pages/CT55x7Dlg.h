#pragma once
#include "common/CHexEdit.h"
#include "framework/ComboBox.h"
#include "common/CPage.h"

#include <optional>
#include <vector>

// The T55x7 page: the T5557/ATA55x7 command set (standard and password writes,
// wake-up, direct access, regular read, reset, read, and a confirmed write of the
// configuration block 0), composed from the opcode, lock and block lists, eight
// block data fields and a password field.
class CT55x7Dlg : public CPage {
public:
    explicit CT55x7Dlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;

private:
    void OnStandardWrite();
    void OnProtectedWrite();
    void OnWakeUp();
    void OnDirectAccessPwd();
    void OnDirectAccess();
    void OnReset();
    void OnRead();
    void OnWriteBlock0();
    void OnPageRegularRead();

    // The block's field for a write, once the reader is connected and the field holds a
    // whole block; nothing after a refusal.
    std::optional<std::vector<unsigned char>> BlockToWrite(int block) const;
    // Shows the message box of a refused input; the opcode refusals also repaint the log.
    void Refuse(const wchar_t* message) const;
    void RefuseOpcode(const wchar_t* message) const;
    // Reports the command in this page's words: "<name> success!" or the failure tip.
    void ReportCommand(int status, const wchar_t* name, const wchar_t* failTip) const;

    CHexEdit m_editResult;
    CHexEdit m_editPassword;
    CComboBox m_comboBlock;
    CComboBox m_comboLock;
    CComboBox m_comboOpcode;
};
