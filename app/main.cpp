#include "app/FolionexApp.h"

#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A write past the user's file-size limit then fails as it does on a full disk, and the
    // settings store falls back to defaults, rather than the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CFolionexApp app(argc, argv);
    return app.InitInstance();
}
