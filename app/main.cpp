#include "app/FolionexApp.h"

int main(int argc, char* argv[])
{
    CFolionexApp app(argc, argv);
    return app.InitInstance();
}
