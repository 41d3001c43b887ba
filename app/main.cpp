#include "app/FolionexApp.h"
#include "reader/BookSchemeHandler.h"

int main(int argc, char* argv[])
{
    // The engine learns of its URL schemes before the application object exists.
    CBookSchemeHandler::RegisterScheme();
    CFolionexApp app(argc, argv);
    return app.InitInstance();
}
