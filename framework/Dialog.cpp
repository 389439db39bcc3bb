#include "framework/Dialog.h"

CDialog::~CDialog()
{
    const HWND hWnd = m_hWnd;
    DetachObject();
    if (hWnd != nullptr && !m_bModal)
        ::DestroyWindow(hWnd);
}

bool CDialog::Create(HWND parent)
{
    if (m_hWnd != nullptr)
        return false;
    m_bModal = false;
    if (parent != nullptr)
        m_hParentWnd = parent;
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nTemplateId), m_hParentWnd, DialogProc,
                                reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CDialog::DoModal(HWND parent)
{
    if (m_hWnd != nullptr)
        return -1;
    m_bModal = true;
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nTemplateId), parent, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int result)
{
    ::EndDialog(m_hWnd, result);
}

bool CDialog::OnCommand(UINT, UINT)
{
    return false;
}

bool CDialog::OnButtonClicked(UINT)
{
    return false;
}

void CDialog::OnOK()
{
    if (m_bModal)
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    if (m_bModal)
        EndDialog(IDCANCEL);
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&)
{
    return false;
}

INT_PTR CDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = 0;
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (OnCommand(id, code) || (code == BN_CLICKED && OnButtonClicked(id)))
            return TRUE;
        if (id == IDOK)
            OnOK();
        else if (id == IDCANCEL)
            OnCancel();
        else
            break;
        return TRUE;
    }
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default:
        if (!IsCtlColorMessage(msg))
            break;
        if (const HBRUSH brush = ReflectCtlColor(msg, wParam, lParam))
            return reinterpret_cast<INT_PTR>(brush);
        break;
    }
    if (!OnMessage(msg, wParam, lParam, result))
        return FALSE;
    if (ReturnsResultDirectly(msg))
        return result;
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

bool CDialog::ReturnsResultDirectly(UINT msg)
{
    return IsCtlColorMessage(msg) || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSCROLLBAR || msg == WM_COMPAREITEM ||
           msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        self->AttachObject(hWnd);
    } else {
        // Only a CDialog creates windows with this procedure, and it binds itself at WM_INITDIALOG.
        self = static_cast<CDialog*>(FromHandle(hWnd));
    }
    if (self == nullptr)
        return FALSE;
    INT_PTR result = FALSE;
    try {
        result = self->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        result = FALSE;
    }
    if (msg == WM_NCDESTROY)
        self->DetachObject();
    return result;
}
