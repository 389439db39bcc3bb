#pragma once
#include <windows.h>

#include <deque>
#include <optional>
#include <string>

// Answers the open-file dialogs that the calling thread shows: each takes the next
// queued file name and is confirmed, or is cancelled for an empty answer (and when
// nothing is queued). Records how many dialogs came up. One instance at a time.
class CFileDialogAnswerer {
public:
    CFileDialogAnswerer();
    ~CFileDialogAnswerer();
    CFileDialogAnswerer(const CFileDialogAnswerer&) = delete;
    CFileDialogAnswerer& operator=(const CFileDialogAnswerer&) = delete;

    void Choose(const std::wstring& path) { m_answers.push_back(path); }
    void Cancel() { m_answers.push_back(std::nullopt); }
    int Shown() const { return m_shown; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam);
    void OnActivate(HWND dialog);
    void OnAnswerTaken(const MSG& msg);

    HHOOK m_hook = nullptr;
    HHOOK m_messageHook = nullptr;
    // The dialog showing, and the name it is to take.
    HWND m_dialog = nullptr;
    std::optional<std::wstring> m_name;
    std::deque<std::optional<std::wstring>> m_answers;
    int m_shown = 0;
};
