#include "reader/ReaderLib.h"

#include "framework/AppMessageBox.h"
#include "framework/ModulePath.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "reader/ReaderGate.h"

namespace {

constexpr wchar_t kLibraryName[] = L"\\KorvelRD.Dll";

// Loads held by CReaderLib objects: when the last goes, the library may leave the
// process, and the table must not keep pointers into it.
int g_nLoads = 0;

bool TableComplete()
{
#define READER_ENTRY_PRESENT(name, params, args) && g_readerEntries.name != nullptr
    return true READER_ENTRY_POINTS(READER_ENTRY_PRESENT);
#undef READER_ENTRY_PRESENT
}

void ResolveEntries(HMODULE module)
{
    ReaderEntryTable table;
#define READER_ENTRY_RESOLVE(name, params, args)                       \
    table.name = reinterpret_cast<decltype(table.name)>(               \
        reinterpret_cast<void (*)()>(::GetProcAddress(module, #name)));
    READER_ENTRY_POINTS(READER_ENTRY_RESOLVE)
#undef READER_ENTRY_RESOLVE
    SetReaderEntries(table);
}

HWND MessageOwner()
{
    const CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->m_hWnd : nullptr;
}

} // namespace

CReaderLib::CReaderLib()
{
    // By full path only, and the library's own dependencies from its folder or the
    // system's: never through the search path.
    const std::wstring path = PathBesideExecutable(kLibraryName);
    if (!path.empty())
        m_hModule = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m_hModule != nullptr) {
        ResolveEntries(m_hModule);
        ++g_nLoads;
    }
    if (TableComplete())
        return;
    AppMessageBox(MessageOwner(), L"load KorvelRD.dll fial!", nullptr, MB_OK);
    if (m_hModule != nullptr) {
        // A refused library leaves no pointer into it behind.
        SetReaderEntries({});
        ::FreeLibrary(m_hModule);
        m_hModule = nullptr;
        --g_nLoads;
    }
}

CReaderLib::~CReaderLib()
{
    if (m_hModule == nullptr)
        return;
    // Emptied before the library may go: a call of another thread finishes first.
    if (--g_nLoads == 0)
        SetReaderEntries({});
    ::FreeLibrary(m_hModule);
}
