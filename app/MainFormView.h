#pragma once
#include "framework/View.h"

// The upper pane: the program's background colour, and the parent of the current page.
class MainFormView : public CView {
protected:
    void OnPaint() override;
    bool OnEraseBkgnd(HDC dc) override;
};
