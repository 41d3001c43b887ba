#pragma once
// The program's modules (the reader, the updater) lie beside it and are loaded when first
// needed, so that the libraries they bring stay out of the program's start-up and its memory
// at rest.

#include <QString>
#include <QtGlobal>

// The entry named entry of the module fileName in the program's folder; nullptr, with why in
// error, when the module cannot be loaded. A loaded module is kept for the rest of the run.
QFunctionPointer LoadProgramModule(const char* fileName, const char* entry, QString& error);
