#pragma once
#include "framework/Wnd.h"

#include <vector>

// The frame's status bar (common controls): a message pane that stretches, then
// indicator panes sized to their texts. The caps, num and scroll lock indicators
// show their text while the key's toggle is on.
class CStatusBar : public CWnd {
public:
    bool Create(HWND parent, DWORD style, UINT id);
    // ids: string ids of the panes, ID_SEPARATOR for the message pane.
    bool SetIndicators(const UINT* ids, int count);
    void SetPaneText(int index, const std::wstring& text);
    std::wstring GetPaneText(int index) const;
    // Re-reads the lock keys' states into their indicators.
    void UpdateIndicators();
    // Sizes the panes to the bar's width; the frame calls this after moving the bar.
    void RecalcPanes();
    int GetHeight() const;

private:
    struct Pane {
        UINT id;
        std::wstring text;
        int width;
    };
    std::vector<Pane> m_panes;
};
