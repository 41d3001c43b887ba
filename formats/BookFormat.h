#pragma once
// What a book file is, and so which reader shows it: the one place the program decides it.
// A new format is one entry here and one reader.

#include <string>
#include <string_view>

enum class BookFormat {
    NotABook, // nothing to show: no regular readable file, or a name its content belies
    Html, // anything else: the web engine shows what it can
    Pdf,
    Epub,
    Text,
    Fb2, // FictionBook, or a zip of one (.fb2.zip)
    Comic, // a comic book archive: CBZ, CBT, CB7, CBR
    Mobi, // Kindle: MOBI, AZW, AZW3
    Djvu,
};

// By the file's start (its first few bytes, or the whole file when it is shorter) and its
// name. The content wins where it says PDF, whatever the name; otherwise the name's
// extension decides, ASCII case ignored: ".epub" and ".fb2.zip" (which must then be zips),
// ".mobi", ".azw" and ".azw3" (a Palm database of type BOOKMOBI), ".djvu" and ".djv" (a DjVu
// file, one page or many), ".txt", ".fb2", ".cbz", ".cbt", ".cb7" and ".cbr" (whatever archive
// they hold), ".pdf" for an empty file (it says nothing of itself), and HTML for the rest.
BookFormat FormatOf(std::string_view firstBytes, std::string_view fileName);

// The format of the file at path (its bytes, symbolic links followed). NotABook for a file
// that is missing or unreadable, and for anything but a regular file: a folder, a device,
// or a named pipe, which is never opened (opening it would wait for a writer).
BookFormat FormatOfFile(const std::string& path);
