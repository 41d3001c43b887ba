#pragma once
#include <string>
#include <vector>

// The web engine's switches that the book view needs. Its request interceptor sees URL
// requests only; what reaches out without one is closed here, for the whole engine: WebRTC
// may use nothing but a proxy, so it sends no UDP at all, and every host name and address
// resolves to nothing, so no DNS prefetch, preconnect, WebTransport or TURN over TCP leaves
// the machine. Pages of the engine's own (the PDF viewer) and local files need neither.
//
// The engine reads its switches once, when it starts: from QTWEBENGINE_CHROMIUM_FLAGS when
// that is set (it then ignores the program's arguments), else from the arguments after
// --webEngineArgs. Build this before the application object and give that object Argc() and
// Argv(); they stay valid as long as this object.
class CEngineSwitches {
public:
    CEngineSwitches(int argc, char** argv);
    CEngineSwitches(const CEngineSwitches&) = delete;
    CEngineSwitches& operator=(const CEngineSwitches&) = delete;

    int& Argc() { return m_nArgc; }
    char** Argv() { return m_argv.data(); }

    static const std::vector<std::string>& Switches();

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_nArgc = 0;
};
