#pragma once
#include "pages/batch/CBatchWriterDlg.h"
#include "common/CDecEdit.h"
#include "common/CHexEdit.h"

#include <optional>
#include <string>

// The animal-ID batch writer: writes ISO 11784/85 animal identifications (national
// code, country code, user data) into EM4305, HITAG S or T55x7 chips, one tag or a
// series (one record, its national code kept or increased, or records from a list
// file), verifying each by reading it back; also reads animal tags once or
// continuously.
class CFormatAnimalDlg : public CBatchWriterDlg {
public:
    explicit CFormatAnimalDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code) override;

    std::optional<IdentityBytes> CaptureContinuousInputs() override;
    std::optional<SingleWriteResult> WriteSingleTag() override;
    void ShowTagRead(const unsigned char* buffer) override;
    void ShowNextIdentity(const IdentityBytes& identity) override;
    void ClearIdentityFields() override;

private:
    void OnDecimalChanged(UINT id);
    bool CaptureRecord(const Warning (&messages)[3], IdentityBytes& record);
    void ShowNationalCode(const unsigned char* national);

    CHexEdit m_editHexNational;
    CHexEdit m_editHexCountry;
    CHexEdit m_editHexUser;
    CDecEdit m_editDecNational;
    CDecEdit m_editDecCountry;
    CDecEdit m_editDecUser;
};
