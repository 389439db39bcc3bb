#pragma once
// The ODBC calls, from Windows' own ODBC or from unixODBC elsewhere; the same code speaks to both.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>

// Text as the wide ODBC calls take it: UTF-16 units.
using OdbcText = std::basic_string<SQLWCHAR>;
