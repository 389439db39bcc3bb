#pragma once
// A batch writer page under test, told apart from the other by its traits (BatchPageTraits.h):
// another tag lies on the antenna at the start.
#include "tests/win/pages/BatchPageFixture.h"
#include "tests/win/pages/BatchPageTraits.h"

#include <span>
#include <string>
#include <vector>

template <typename Traits>
class BatchPageTest : public BatchPageFixture<typename Traits::Page, Traits::kCommand> {
protected:
    using Fixture = BatchPageFixture<typename Traits::Page, Traits::kCommand>;

    void SetUp() override
    {
        Fixture::SetUp();
        PutTag(Traits::kOtherTag);
    }

    void PutTag(const Bytes& answer) { (*this->reader).*Traits::kTag = answer; }
    void TakeTagAway() { ((*this->reader).*Traits::kTag).reset(); }
    void SetTexts(const FieldTexts& texts) const
    {
        for (const auto& [id, text] : texts)
            this->SetText(id, text);
    }
    void EnterIdentity() const { SetTexts(Traits::kIdentityTexts); }
    std::vector<std::wstring> Texts(std::span<const int> ids) const
    {
        std::vector<std::wstring> texts;
        for (const int id : ids)
            texts.push_back(this->Text(id));
        return texts;
    }
    void ExpectTexts(const FieldTexts& expected) const
    {
        for (const auto& [id, text] : expected)
            EXPECT_EQ(this->Text(id), text) << "field " << id;
    }
    // The page opened afresh, with the reader connected again.
    void Reopen()
    {
        this->Command(Traits::kCommand);
        this->page = dynamic_cast<typename Traits::Page*>(this->Page());
        MarkConnected(L"COM3");
    }
    // Types into a field that has the focus, as the operator does, after emptying it.
    void Type(int id, const std::wstring& chars) const
    {
        const HWND edit = this->page->GetDlgItem(id);
        ::SetFocus(edit);
        ::SetWindowTextW(edit, L"");
        for (const wchar_t c : chars)
            ::SendMessageW(edit, WM_CHAR, c, 1);
    }
    // Whether every control a batch disables takes input.
    void ExpectBatchControlsEnabled(bool enabled) const
    {
        for (const int id : kBatchDisabled)
            EXPECT_EQ(this->Enabled(id), enabled) << "control " << id;
    }
};
