#include "app/FolionexApp.h"
#include "reader/EngineStart.h"

int main(int argc, char* argv[])
{
    // The engine learns of its URL schemes before the application object exists; its
    // OpenGL context waits for the first book.
    CEngineStart::BeforeApplication();
    CFolionexApp app(argc, argv);
    return app.InitInstance();
}
