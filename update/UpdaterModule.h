#pragma once
// The updater as a module of its own beside the program, which loads it with the first update
// check: until then the program runs without Qt Network and the proxy, TLS and Kerberos
// libraries it links, which would otherwise add to its start-up time and its memory at rest.

#include <QtGlobal>

class QDialog;

// The module's file, in the program's folder.
#ifdef _WIN32
inline constexpr char kUpdaterModuleFileName[] = "folionex-updater.dll";
#else
inline constexpr char kUpdaterModuleFileName[] = "folionex-updater.so";
#endif

// The module's one entry, found by this name: the network part of the library's update checks
// (library/UpdateCheck.h). background: the quiet probe, which writes a newer version on the
// server into library's title. Otherwise the on-demand update; true when its installer started.
extern "C" Q_DECL_EXPORT bool FolionexUpdateCheck(QDialog* library, bool background);
inline constexpr char kUpdaterModuleEntry[] = "FolionexUpdateCheck";

// The same check as the library makes it: through the module in the program
// (app/UpdaterModule.cpp), directly in programs that link the updater in. When the module
// cannot be loaded, the quiet probe does nothing and the on-demand update says why.
bool RunUpdaterCheck(QDialog* library, bool background);
