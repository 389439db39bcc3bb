#include "program/PageTypes.h"

#include "pages/batch/CFormatAnimalDlg.h"
#include "pages/batch/CFormatEMDlg.h"
#include "pages/CAnimalIDDlg.h"
#include "pages/CEM4001Dlg.h"
#include "pages/CEM4305Dlg.h"
#include "pages/CHitagSDlg.h"
#include "pages/CT55x7Dlg.h"
#include "reader/PortSetDlg.h"
#include "res/resource.h"

// A page joins the program by naming its class here (MakePage<CClassDlg> in place of
// nullptr, with its header included above and its library linked into korvel_app);
// a row whose page is not built yet keeps its menu item, which then does nothing.
std::span<const PageType> ProgramPageTypes()
{
    static const PageType types[] = {
        {0, ID_CARD_EM4305, L"EM4305", MakePage<CEM4305Dlg>},
        {1, ID_CARD_T55X7, L"T55x7", MakePage<CT55x7Dlg>},
        {2, ID_CARD_EM4001, L"EM4001", MakePage<CEM4001Dlg>},
        {3, ID_SET_PORT, L"Set Serial", MakePage<CPortSetDlg>},
        {5, ID_TOOLS_FORMAT_EM, L"Fomat EM", MakePage<CFormatEMDlg>},
        {6, ID_TOOLS_FORMAT_ANIMAL, L"Fomat Animal", MakePage<CFormatAnimalDlg>},
        {7, ID_CARD_HITAGS, L"HITAGS", MakePage<CHitagSDlg>},
        {8, ID_CARD_ANIMALID, L"ISO11874/85", MakePage<CAnimalIDDlg>},
    };
    return types;
}
