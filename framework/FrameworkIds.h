#pragma once
// The framework's standard ids: string, command, indicator and child-window ids the
// framework itself relies on. Plain #defines, so that the resource compiler reads
// them too (res/resource.h includes this file); no number here is repeated anywhere.

#define IDC_STATIC                  -1
#define ID_SEPARATOR                0
#define AFX_IDS_APP_TITLE           57344
#define AFX_IDS_IDLEMESSAGE         57345
#define ID_FILE_NEW                 57600
#define ID_FILE_OPEN                57601
#define ID_FILE_SAVE                57603
#define ID_FILE_PRINT               57607
#define ID_EDIT_COPY                57634
#define ID_EDIT_CUT                 57635
#define ID_EDIT_PASTE               57637
#define ID_EDIT_UNDO                57643
#define ID_APP_ABOUT                57664
#define ID_APP_EXIT                 57665
#define ID_NEXT_PANE                57680
#define ID_PREV_PANE                57681
#define ID_INDICATOR_CAPS           59137
#define ID_INDICATOR_NUM            59138
#define ID_INDICATOR_SCRL           59139
#define AFX_IDW_TOOLBAR             59392
#define AFX_IDW_STATUS_BAR          59393
#define AFX_IDW_PANE_FIRST          59648
