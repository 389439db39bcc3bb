#pragma once
// What every page template shares: a child window without a frame of its own,
// its texts in the program's Chinese font (the point size is each page's).
#define PAGE_STYLE DS_SETFONT | WS_CHILD
#define PAGE_FONT_FACE "宋体"
