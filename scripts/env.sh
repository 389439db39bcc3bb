# Sourced by the scripts: where the Wine prefixes live and how Wine is called.
KORVEL_WINE_ROOT=${KORVEL_WINE_ROOT:-$HOME/.cache/korvel-wine}
# "null": no display at all, for the win tests; "x11": a real display (Xvfb), for e2e and the run command.
KORVEL_PREFIX_NULL=$KORVEL_WINE_ROOT/null
KORVEL_PREFIX_X11=$KORVEL_WINE_ROOT/x11
# The HTTP library's header-only source, for the Windows builds of the overview (scripts/setup.sh).
KORVEL_HTTPLIB_SOURCE=${KORVEL_HTTPLIB_SOURCE:-$HOME/.cache/korvel-httplib}
# The embedded database's one-file source, for every build (scripts/setup.sh).
KORVEL_SQLITE_SOURCE=${KORVEL_SQLITE_SOURCE:-$HOME/.cache/korvel-sqlite}
WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts when a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LANG=C.UTF-8
