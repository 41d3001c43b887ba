#pragma once
// Hiding a window of the program into the tray, with the greeting balloon limited to the
// first runs that use the tray.

class QWidget;

// What this run of the program (this process) has done about the greeting balloon.
struct CGreetingRun {
    bool m_bShownByHide = false; // the Hide button has greeted in this run
    bool m_bBalloonCounted = false; // this run has been counted in "BalloonCount"
};

// The one record of this run; a test starts a new run by resetting it.
CGreetingRun& ThisRun();

// Hides `window` (the library or the reader) into the tray, saving its placement as
// "FrameSet". The first time in a run that a window really goes into the tray, the run
// is counted in "BalloonCount" and, when no earlier run was counted, the greeting balloon
// is shown. Without a tray host the window is minimised and nothing is counted.
// True when the window went into the tray.
bool SendToTray(QWidget* window);
