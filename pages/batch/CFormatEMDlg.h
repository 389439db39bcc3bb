#pragma once
#include "pages/batch/CBatchWriterDlg.h"
#include "common/CDecEdit.h"
#include "common/CDisplayEdit.h"
#include "common/CHexEdit.h"

#include <optional>
#include <string>

// The EM4001-ID batch writer: writes 40-bit EM4001 identifiers into EM4305,
// HITAG S or T55x7 chips, one tag or a series (one ID kept or increased, or IDs
// from a list file), verifying each by reading it back; also reads EM4001 IDs once
// or continuously.
class CFormatEMDlg : public CBatchWriterDlg {
public:
    explicit CFormatEMDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code) override;

    std::optional<IdentityBytes> CaptureContinuousInputs() override;
    std::optional<SingleWriteResult> WriteSingleTag() override;
    void ShowTagRead(const unsigned char* buffer) override;
    void ShowNextIdentity(const IdentityBytes& identity) override;
    void ClearIdentityFields() override;

private:
    void OnDecimalIdChanged();
    bool CaptureId(IdentityBytes& id);
    void ShowId(const unsigned char* id);

    CHexEdit m_editHexID;
    CDecEdit m_editDecID;
    CDisplayEdit m_editDec3;
    CDisplayEdit m_editDec4;
};
