#pragma once
#include <QDialog>

// The library window: the program's main window, run modally for the life of the process.
class CFolionexDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFolionexDlg(QWidget* parent = nullptr);

    // Set before the window runs: the command line was exactly "Start".
    bool m_bStartedAtLogon = false;

public Q_SLOTS:
    // A second start of the program asks the running copy to come to the front.
    void OnWakeUp();
};
