#pragma once
// What every page template shares: a child window without a frame of its own,
// its texts in the program's Chinese font (the point size is each page's).
#define PAGE_STYLE DS_SETFONT | WS_CHILD
#define PAGE_FONT_FACE "宋体"

// The control styles of the page templates, by what each control is for.
#define ENTRY_FIELD ES_AUTOHSCROLL                      // the operator types into it
#define DISPLAY_FIELD ES_AUTOHSCROLL | NOT WS_TABSTOP   // it shows a value, and Tab passes it by
#define OPTION_BOX BS_LEFTTEXT | BS_VCENTER             // a check box, its text on the left
#define TOGGLE_BUTTON BS_PUSHLIKE | BS_VCENTER          // a check box drawn as a button that stays in
#define CHOICE_LIST CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
#define SORTED_CHOICE_LIST CHOICE_LIST | CBS_SORT
#define MESSAGE_LIST LBS_NOTIFY | LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP
