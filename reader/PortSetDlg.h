#pragma once
#include "common/CHexEdit.h"
#include "framework/ComboBox.h"
#include "common/CPage.h"
#include "reader/ReaderLib.h"

#include <span>

// The port settings page: connect to the reader on a chosen COM port and baud rate,
// and read the reader's model (ticking the tag families it supports) and the
// library's version. Holds a load of the reader library of its own.
class CPortSetDlg : public CPage {
public:
    explicit CPortSetDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;

private:
    void OnConnect();
    void OnGet();
    void OnAntenna(int on);
    void TickSupportedFamilies(const unsigned char* model);
    void Tick(std::span<const int> boxes);

    CReaderLib m_readerLib;
    CHexEdit m_editModel;
    CHexEdit m_editDllVer;
    CComboBox m_comboPort;
    CComboBox m_comboBaud;
};
