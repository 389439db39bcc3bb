#pragma once
#include "common/CHexEdit.h"
#include "common/CPage.h"

#include <windows.h>

#include <memory>

struct AnimalReadParam;

// The ISO 11784/85 page: reads animal-identification tags once on request, or
// continuously while a reading run goes, one short-lived worker per timer tick.
class CAnimalIDDlg : public CPage {
public:
    explicit CAnimalIDDlg(HWND parent = nullptr);
    ~CAnimalIDDlg() override;

    bool IsRunning() const { return m_bRunning != FALSE; }
    // The latest reading worker's thread (nullptr when none is left), to wait on it.
    HANDLE Worker() const { return m_hWorker; }

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(UINT id) override;
    void OnTimer(UINT_PTR id) override;
    // The page object outlives its window: a worker still reading must neither
    // write into the going window nor outlive it.
    void OnDestroy() override;

private:
    void OnRead();
    void OnStartOrPause();
    void OnStop();
    void StartWorker();
    bool WorkerRunning() const;
    // Tells the latest worker to leave the window alone, waits until it has ended (the
    // texts it sends meanwhile are handled), then releases its handle and record.
    void FinishWorker();

    BOOL m_bRunning = FALSE;
    // The latest worker, kept until it has ended and the next one starts, or the window goes.
    HANDLE m_hWorker = nullptr;
    std::unique_ptr<AnimalReadParam> m_pWorkerParam;
    CHexEdit m_editCountry;
    CHexEdit m_editTrailer;
    CHexEdit m_editNational;
};
