#pragma once
// A Kindle book (MOBI, AZW, AZW3 and the KF8 part of a hybrid file) read through libmobi
// into memory: its text parts in reading order, their style sheets and pictures, under the
// names libmobi gives them when it rewrites the book's links ("part00001.html",
// "flow00001.css", "resource00003.jpg"). The package it makes is read like an EPUB's.

#include "formats/EpubPackage.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

// Books larger than this are refused before libmobi reads them into memory; their text, as
// the book states it, may be no larger either.
constexpr long kMaxMobiBytes = 256l << 20;

struct MobiBook {
    EpubPackage package; // the text parts as its spine; style sheets and pictures besides
    std::unordered_map<std::string, std::string> files; // every file of the package by its path
};

// Reads the book from the start of file. Nothing when it is no Kindle book, is damaged or
// too large, has no text part, or is locked by DRM (refused before its text is read). Its
// pictures are kept as they are: the served book sizes them before serving them.
std::optional<MobiBook> ReadMobiBook(std::FILE* file);
