#pragma once
// Files and folders made with the access they need from the start, never widened or narrowed
// afterwards, and file moves that never replace what is already there: what the settings store
// and the logon entry need beyond std::filesystem.

#include <string>
#include <string_view>

// Who may read what is made: only the user, or every user of the machine (writing stays the
// user's alone either way).
enum class FileAccess { UserOnly,
                        Everyone };

// Makes folder and every missing folder above it with that access; true when it is there.
bool MakeFolders(const std::string& folder, FileAccess access);

// Makes an empty file at path with that access, unless something is there already.
enum class NewFile { Created,
                     Exists,
                     Failed };
NewFile CreateNewFile(const std::string& path, FileAccess access);

// Renames from to `to` unless `to` is taken; NameTaken then, and nothing changes.
enum class Move { Done,
                  NameTaken,
                  Failed };
Move MoveWithoutReplacing(const std::string& from, const std::string& to);

// Writes content to path through a temporary file beside it that then takes the name, so that
// a reader sees the old file or the new one, never half of one. The temporary file's name does
// not end like path's. The file is readable by the user only.
bool ReplaceFileContent(const std::string& path, std::string_view content);
// The same for a file that is written again at each change and copied elsewhere by a sync
// engine: it does not wait for the disk (a kill still leaves the old file or the new one, never
// half of one), and where the system allows the new file has no name until it is whole, so that
// a kill amid the writing leaves nothing behind. Readable as the user's umask allows.
bool ReplaceFileContentUnflushed(const std::string& path, std::string_view content);
