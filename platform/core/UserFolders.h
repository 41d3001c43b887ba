#pragma once
// The user's own folders that the program keeps its files in. Each is an absolute path without
// a trailing separator, or empty when there is none.

#include <string>

// Where the user's settings live: $XDG_CONFIG_HOME, else .config in the home folder (from $HOME,
// else the user database). A relative $XDG_CONFIG_HOME is ignored, as the XDG rules ask.
std::string UserConfigFolder();

// Where the desktop looks for programs to start at logon: "autostart" in the config folder.
std::string UserAutostartFolder();

// A folder for the running program's private files (the single-instance lock, the wake-up
// socket): $XDG_RUNTIME_DIR/folionex, else folionex-<uid> in the temp folder. It is made when
// missing and accepted only as a real folder (not a symlink) owned by the user, so no one else
// can plant or read what is in it. Empty when there is no such folder.
std::string UserRuntimeFolder();
