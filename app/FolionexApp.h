#pragma once

// The application object: decides at process start what the process is for. It answers the kill
// verb, or wakes the copy that already runs, or runs the library window until it closes.
class CFolionexApp {
public:
    CFolionexApp(int& argc, char** argv);

    // Returns the process's exit code: 0 on every path, as nothing here is reported.
    int InitInstance();

private:
    int& m_nArgc;
    char** m_argv;
};
