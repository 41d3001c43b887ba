#pragma once
// The web engine's side of a content anchor: the scripts that tell which line of a document
// is the first one visible, and that bring an anchored line back to the top; and the
// conversions between their answers and WebAnchor. The scripts run in the reader's own world
// of the page, out of reach of the book's scripts.

#include <QString>
#include <QVariant>

#include <optional>

#include "catalog/ContentAnchor.h"

namespace AnchorScripts {

// Defines the page's functions the two expressions below call; run at each document's creation.
extern const char kFunctions[];
// An expression answering the first visible line as a value for AnchorOfAnswer.
extern const char kFirstLine[];

// The anchor a kFirstLine answer names; nothing where the page has no visible text.
std::optional<WebAnchor> AnchorOfAnswer(const QVariant& answer);
// An expression answering [the offset that puts the anchored line at the top, the page's
// devicePixelRatio]; null when the anchored text is not in the document.
QString GoToLine(const WebAnchor& anchor);

} // namespace AnchorScripts
