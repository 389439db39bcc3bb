#pragma once
#include "common/CHexEdit.h"
#include "common/CPage.h"

// The EM4001 page: reads the identifier of a read-only EM4001 tag and shows its
// customer code and its four data bytes in hexadecimal.
class CEM4001Dlg : public CPage {
public:
    explicit CEM4001Dlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;

private:
    void OnRead();

    CHexEdit m_editCustomerCode;
    CHexEdit m_editDataItem;
};
