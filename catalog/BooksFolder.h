#pragma once
// The Books folder beside the program, its volumes (direct sub-folders) and the book
// files of a volume. Names are the file system's bytes; a folder that cannot be read gives
// nothing.

#include <string>
#include <string_view>
#include <vector>

// The Books folder, ending in "/", for a program whose executable is at exePath: the
// executable's folder, cut just after a "/debug", "/release" or "/demobuild" found in it
// (case-sensitive substrings, each searched in the result of the previous cut), + "Books/".
std::string BooksFolderForExecutable(std::string_view exePath);

// The Books folder of the running program ("Books/" when its path cannot be found).
std::string GetBooksFolder();

// A file whose name contains ".exe", ".zip" or ".rar" anywhere is never a book, but for the
// ".zip" that ends a zipped FictionBook's name ("Title.fb2.zip").
bool IsSkippedBookName(std::string_view name);

// The direct sub-folders of booksFolder, by name with ASCII case ignored (then by bytes).
std::vector<std::string> ListVolumes(const std::string& booksFolder);

// The files of a volume folder that may be books, in the order the file system gives them:
// no folders, nothing skipped by name, nothing that is not a regular file (or a link to one).
std::vector<std::string> ListBookFiles(const std::string& volumeFolder);
