#include "app/FolionexApp.h"
#include "reader/EngineStart.h"

int main(int argc, char* argv[])
{
    // The web engine's OpenGL context waits for the first book (see CEngineStart).
    CEngineStart::BeforeApplication();
    CFolionexApp app(argc, argv);
    return app.InitInstance();
}
