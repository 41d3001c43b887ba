#include "reader/EngineSwitches.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char kArgumentsMarker[] = "--webEngineArgs";

} // namespace

const std::vector<std::string>& CEngineSwitches::Switches()
{
    static const std::vector<std::string> switches = {
        "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
        "--host-resolver-rules=MAP * ~NOTFOUND",
    };
    return switches;
}

CEngineSwitches::CEngineSwitches(int argc, char** argv)
{
    m_arguments.assign(argv, argv + argc);
    if (qEnvironmentVariableIsSet(kFlagsVariable)) {
        // Quoted, as the engine splits the variable at spaces outside quotes.
        QByteArray flags = qgetenv(kFlagsVariable);
        for (const std::string& engineSwitch : Switches())
            flags += " \"" + QByteArray::fromStdString(engineSwitch) + '"';
        qputenv(kFlagsVariable, flags);
    } else {
        // The program's own arguments come before the marker; the engine takes what follows.
        m_arguments.emplace_back(kArgumentsMarker);
        m_arguments.insert(m_arguments.end(), Switches().begin(), Switches().end());
    }
    for (std::string& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_nArgc = static_cast<int>(m_arguments.size());
}
