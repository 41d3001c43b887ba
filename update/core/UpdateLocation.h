#pragma once
// Where updates come from: a folder on the vendor's web server holding the version file, the
// installer and the installer's signature, and which addresses may be asked at all.

#include <string>
#include <string_view>

inline constexpr std::string_view kVersionFile = "update.txt";
#ifdef _WIN32
inline constexpr std::string_view kInstallerFile = "FolionexUpdate.exe";
inline constexpr std::string_view kInstallerExtension = ".exe";
#else
inline constexpr std::string_view kInstallerFile = "FolionexUpdate.run";
inline constexpr std::string_view kInstallerExtension = ".run";
#endif
// The installer's detached signature lies beside it under its name + this.
inline constexpr std::string_view kSignatureSuffix = ".sig";
// The public key the installer's signature is checked against, beside the program.
inline constexpr std::string_view kPublicKeyFile = "update.pub";

// Only the first bytes of the version file and of the signature are ever read.
inline constexpr std::size_t kVersionFileReadSize = 4096;
// A canonical address must fit, with its terminating NUL, in this many bytes.
inline constexpr std::size_t kAddressBufferSize = 1024;

// The update folder on the vendor's web server: its address + "//Folionex".
std::string UpdateBaseAddress(std::string_view vendorSite);

// A file in the update folder: base + "//" + fileName. The doubled slashes are kept; the
// server answers there.
std::string UpdateFileAddress(std::string_view baseAddress, std::string_view fileName);

// Updates travel over HTTPS; plain HTTP only to this machine (127.0.0.0/8, ::1, localhost),
// where nobody else can change them on the way. scheme and host as a URL parser gives them
// (lower case, IPv6 without brackets).
bool IsPermittedUpdateAddress(std::string_view scheme, std::string_view host);

// The text of the version file from the bytes read: a NUL byte ends it early.
std::string ServerVersionText(std::string_view bytesRead);

// Splits an installer path into its folder (up to and including the last separator, or empty)
// and its file name. False when the path does not name an installer (kInstallerExtension).
bool SplitExecutablePath(std::string_view path, std::string& folder, std::string& fileName);
