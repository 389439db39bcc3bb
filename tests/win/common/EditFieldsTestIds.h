#pragma once

#define IDD_EDIT_FIELDS 100
#define IDC_HEX 1001
#define IDC_DEC 1002
#define IDC_DISPLAY 1003
#define IDC_PLAIN 1004
