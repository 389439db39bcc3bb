#pragma once
#include "framework/Document.h"
#include "framework/Wnd.h"

// A child window that shows a document. Paint calls OnDraw between BeginPaint and
// EndPaint; derived views override OnPaint or OnEraseBkgnd for their own handling.
class CView : public CWnd {
public:
    bool Create(HWND parent, UINT id, const RECT& rc, CDocument* document);
    CDocument* GetDocument() const { return m_pDocument; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void OnPaint();
    virtual void OnDraw(HDC) {}
    // True when the view erased its background itself.
    virtual bool OnEraseBkgnd(HDC) { return false; }

private:
    CDocument* m_pDocument = nullptr;
};
