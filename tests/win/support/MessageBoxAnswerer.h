#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

// Answers the message boxes that the calling thread shows, so that no box blocks
// a test. Answers are queued with Answer(); a box that finds the queue empty is
// closed with IDCANCEL and counted as unexpected. A watchdog thread closes a box
// that is still up after a few seconds (one the hook could not answer) and counts
// it as missed. Every box's text and caption are captured.
// One instance at a time per thread.
class CMessageBoxAnswerer {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        int answer;
    };

    CMessageBoxAnswerer();
    ~CMessageBoxAnswerer();
    CMessageBoxAnswerer(const CMessageBoxAnswerer&) = delete;
    CMessageBoxAnswerer& operator=(const CMessageBoxAnswerer&) = delete;

    // Queue the answer for the next box (IDOK, IDYES, IDNO, IDCANCEL, ...).
    void Answer(int answer, int times = 1);

    const std::vector<Box>& Boxes() const { return m_boxes; }
    std::vector<std::wstring> Texts() const;
    int Unexpected() const { return m_unexpected; }
    int Missed() const { return m_missed.load(); }
    size_t Pending() const { return m_answers.size(); }
    void Clear();

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI WatchdogThread(void* self);
    void OnActivate(HWND box);

    HHOOK m_hook = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_stop = nullptr;
    HANDLE m_watchdog = nullptr;
    std::deque<int> m_answers;
    std::vector<Box> m_boxes;
    int m_unexpected = 0;
    std::atomic<int> m_missed{0};
};
