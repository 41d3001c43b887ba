#pragma once
// The library window's two update checks: the quiet one when it opens, which writes the own
// version and any newer one into its title, and the one the user asks for in the Options menu.

class QDialog;

// background: the title notice; it runs on the event loop and sets the title when it ends.
// Otherwise the on-demand update, which answers whether its installer has started: the
// library then ends, after an open reader has closed through its Mark && Exit. A second
// on-demand check while one runs is not started.
bool RunUpdateCheck(QDialog* library, bool background);
