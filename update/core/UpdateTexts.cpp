/*
 * Composes the user's texts for the update check from result codes and version texts. Versions
 * pass through FirstFive, so a long text from the server cannot stretch the question or the title.
 */
#include "update/core/UpdateTexts.h"

#include "update/core/DottedVersion.h"

std::string UpdateResultMessage(int result)
{
    switch (result) {
    case UpdateNoConnection: return "Error could not connect to the internet!";
    case UpdateOpenFailed: return "Error could not connect to the internet Session!";
    case UpdateVersionUnread: return "Error could not Check Version!";
    case UpdateDownloadFailed: return "Unable to download update!";
    case UpdateNoOwnVersion: return "Could not write temp file!";
    case UpdateNotNewer: return "Latest Version already installed";
    case UpdateDeclined: return "Update Cancelled";
    case UpdateNotVerified: return "The downloaded update could not be verified and was not started.";
    case UpdateStartFailed: return "Unable to start the update installer.";
    // UpdateOk has no case of its own and would land here too, like a number outside the enum.
    default: return "Unknown error trying to update";
    }
}

std::string UpdateQuestion(std::string_view serverVersion)
{
    // The version is inserted as text; the blank before the full stop belongs to the question.
    return "Version " + FirstFive(serverVersion) + " is available . Do you wish to update now?";
}

std::string LibraryTitle(std::string_view ownVersion, std::string_view serverVersion)
{
    std::string title = "Folionex v" + FirstFive(ownVersion);
    // No comparison happens here: a non-empty serverVersion is enough for the notice, so the
    // caller must have found it newer beforehand.
    if (!serverVersion.empty())
        title += " - NEW UPDATE Available: v" + FirstFive(serverVersion) + " Please Use 'Options' -> 'Check for Updates..'";
    return title;
}
