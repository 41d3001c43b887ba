/*
 * Builds the addresses of the update files, decides which scheme and host may be asked, and takes
 * apart what was read or stored. It works on text alone, without network or disk access.
 */
#include "update/core/UpdateLocation.h"

namespace {

bool IsLoopbackHost(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8 in dotted-quad form: four numbers 0..255, the first 127.
    if (!host.starts_with("127."))
        return false;
    // "127.1" yields two parts and is refused; "127.0.0.1.example.com" fails at "example".
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view part = host.substr(start, end - start);
        // The order matters: std::stoi throws on text without digits, and three digits cannot
        // overflow an int, so the other tests must come first.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos
            || std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

} // namespace

std::string UpdateBaseAddress(std::string_view vendorSite)
{
    return std::string(vendorSite) + "//Folionex";
}

std::string UpdateFileAddress(std::string_view baseAddress, std::string_view fileName)
{
    return std::string(baseAddress) + "//" + std::string(fileName);
}

bool IsPermittedUpdateAddress(std::string_view scheme, std::string_view host)
{
    if (host.empty())
        return false;
    return scheme == "https" || (scheme == "http" && IsLoopbackHost(host));
}

std::string ServerVersionText(std::string_view bytesRead)
{
    // Without a NUL, find gives npos and substr takes the whole text.
    return std::string(bytesRead.substr(0, bytesRead.find('\0')));
}

bool SplitExecutablePath(std::string_view path, std::string& folder, std::string& fileName)
{
    if (path.find(kInstallerExtension) == std::string_view::npos)
        return false;
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("\\/");
#else
    const std::size_t slash = path.rfind('/');
#endif
    // The separator stays with the folder, so folder + fileName gives the path again.
    folder = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    fileName = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return true;
}
