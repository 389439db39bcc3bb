#include "program/KorvelEM4305App.h"
#include "framework/WinApp.h"

#include <windows.h>

namespace {

CKorvelEM4305App theApp;

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return AfxWinMain();
}
