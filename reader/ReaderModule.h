#pragma once
// The reader as a module of its own beside the program, which loads it when the first book
// opens: until then the program runs without the web engine's and Qt PDF's libraries, which
// would otherwise make up most of its start-up time and of its memory at rest in the tray.

#include <QtGlobal>

#include <string>

class CReaderWindow;
class QWidget;
struct BookToRead;

// The module's file, in the program's folder.
#ifdef _WIN32
inline constexpr char kReaderModuleFileName[] = "folionex-reader.dll";
#else
inline constexpr char kReaderModuleFileName[] = "folionex-reader.so";
#endif

// The module's one entry, found by this name: a reader window as MakeReaderWindow makes it,
// owned by the caller. The first call readies the engine for the reader's books.
extern "C" Q_DECL_EXPORT CReaderWindow* FolionexReaderWindow(QWidget* library, const BookToRead& book,
                                                             const std::string& booksFolder, bool onTop);
inline constexpr char kReaderModuleEntry[] = "FolionexReaderWindow";
