#pragma once
#include "app/PageHost.h"

#include <span>

// The program's page types, one row per page the upper pane can show.
std::span<const PageType> ProgramPageTypes();
