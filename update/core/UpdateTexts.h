#pragma once
// What the update check tells the user: the result of an on-demand update, its messages and
// question, and the library window's title with the notice of a newer version.

#include <string>
#include <string_view>

enum UpdateResult {
    UpdateOk = 0, // the installer was downloaded, verified and started
    UpdateNoConnection = 1, // the system reports no network connection
    UpdateOpenFailed = 2, // the version file or the installer cannot be opened on the server
    UpdateVersionUnread = 3, // the version file delivered no bytes
    UpdateDownloadFailed = 4, // the installer did not reach the disk completely
    UpdateNoOwnVersion = 5, // the program's own version is empty
    UpdateNotNewer = 6, // the server's version is not greater, or a version is malformed
    UpdateDeclined = 7, // the user answered No, or cancelled the download
    UpdateNotVerified = 8, // the installer's signature is missing or does not verify
    UpdateStartFailed = 9, // the verified installer could not be started
};

// The message shown for a result other than UpdateOk.
std::string UpdateResultMessage(int result);

// The question before the download; serverVersion is shown as its first five characters.
std::string UpdateQuestion(std::string_view serverVersion);
inline constexpr std::string_view kUpdateCaption = "Update";

// The library window's title: the own version, and the notice when the server has a newer one
// (serverVersion empty: no notice). Both versions are shown as their first five characters.
std::string LibraryTitle(std::string_view ownVersion, std::string_view serverVersion = {});
