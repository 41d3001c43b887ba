#pragma once
// The library window's two update checks: the quiet one when it opens, which writes the own
// version and any newer one into its title, and the one the user asks for in the Options menu.

class CFolionexDlg;

// background: the title notice; it runs on the event loop and sets the title when it ends.
// Otherwise the on-demand update; once its installer has started, an open reader closes
// through its Mark && Exit and the library ends. A second on-demand check while one runs is
// not started.
void RunUpdateCheck(CFolionexDlg* library, bool background);
