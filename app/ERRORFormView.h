#pragma once
#include "app/KorvelEM4305Doc.h"
#include "framework/View.h"

// The lower pane: paints the result log of its document.
class ERRORFormView : public CView {
public:
    CKorvelEM4305Doc* GetDocument() const { return static_cast<CKorvelEM4305Doc*>(CView::GetDocument()); }

    // Names in blue at x 20, results in the colour of the last report at x 800, one row every 20 pixels.
    static void PaintLog(HDC dc, const CKorvelEM4305Doc& doc);

protected:
    void OnPaint() override;
};
