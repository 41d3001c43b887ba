/*
 * Builds the JavaScript text that the book view runs in a page; nothing here runs it or keeps
 * state between calls. Each public function turns its argument into a JSON literal and puts it in
 * the single %1 of a script template, so quotes and line breaks in a style sheet or a title cannot
 * end the script early. One script installs or removes the colour scheme's style, the other
 * measures where the contents entries lie and answers with a list.
 */
#include "reader/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A COLORREF keeps red in its lowest byte, the reverse of CSS order, so the channels are taken out
// one by one: 0xD1A463 gives #63a4d1. The zero padding keeps a channel below 16 at two digits.
QString CssColour(COLORREF colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(colour), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(colour), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(colour), 2, 16, QLatin1Char('0'));
}

// The repeated :not(#...) lifts the rules above a book's own, ids and !important included,
// unless it sets colours in style attributes. Everything but pictures, drawings and video
// takes the page's ground through its transparency, so that no text of the book keeps a
// ground of its own.
const char kSchemeSheet[] = R"CSS(
html:not(#fx-a):not(#fx-b), html:not(#fx-a):not(#fx-b) body { background-color: %1 !important; color: %2 !important; }
html:not(#fx-a):not(#fx-b) body *:not(img, svg, svg *, video, canvas, picture, iframe, object, embed) {
    background-color: transparent !important; color: inherit !important; text-shadow: none !important;
    -webkit-text-fill-color: currentcolor !important; border-color: currentcolor !important; }
html:not(#fx-a):not(#fx-b) body *::before, html:not(#fx-a):not(#fx-b) body *::after {
    color: inherit !important; background-color: transparent !important; }
html:not(#fx-a):not(#fx-b):not(#fx-c) body a[href] { color: %3 !important; }
html:not(#fx-a):not(#fx-b) { color-scheme: %4 !important; }
)CSS";

// The fixed id keeps it to one style element: a second run refills and moves it. Without a root
// element yet, the observer waits for one. The DOMContentLoaded run appends the element again,
// which moves it behind sheets that the parser added meanwhile.
const char kInstallStyle[] = R"JS(
(function (sheet) {
    function install() {
        var root = document.documentElement;
        if (!root)
            return false;
        var style = document.getElementById('fx-scheme-style');
        if (sheet === '') {
            if (style)
                style.remove();
            return true;
        }
        if (!style) {
            style = document.createElement('style');
            style.id = 'fx-scheme-style';
        }
        style.textContent = sheet;
        // Last in the page, after the book's own sheets, wherever the parser is.
        (document.head || root).appendChild(style);
        return true;
    }
    if (!install()) {
        var watch = new MutationObserver(function () {
            if (install())
                watch.disconnect();
        });
        watch.observe(document, {childList: true});
    }
    if (sheet !== '')
        document.addEventListener('DOMContentLoaded', install);
})(%1)
)JS";

// The rectangle's top counts from the view's edge, so adding scrollTop makes the offset
// independent of the current scrolling: 150 below the edge at scrollTop 1000 gives 1150. Entries
// whose id is missing are dropped, so the answer can be shorter than the list. Heading depth
// counts from the highest level found: with only h2 and h3, they get 0 and 1.
const char kContentsPlaces[] = R"JS(
(function (entries) {
    var e = document.scrollingElement;
    if (!e || !document.body)
        return [];
    function place(node) {
        return Math.round(node.getBoundingClientRect().top + e.scrollTop);
    }
    function shows(node) {
        return node.getClientRects().length > 0;
    }
    var out = [];
    if (entries.length > 0) {
        entries.forEach(function (entry) {
            var node = document.getElementById(entry[2]);
            if (node)
                out.push([entry[0], entry[1], place(node)]);
        });
        return out;
    }
    var headings = Array.prototype.filter.call(document.querySelectorAll('h1, h2, h3'), shows);
    var top = 3;
    headings.forEach(function (h) { top = Math.min(top, Number(h.tagName.charAt(1))); });
    headings.forEach(function (h) {
        var title = h.textContent.replace(/\s+/g, ' ').trim();
        if (title !== '')
            out.push([title, Number(h.tagName.charAt(1)) - top, place(h)]);
    });
    return out;
})(%1)
)JS";

QString JsonText(const QJsonValue& value)
{
    // Wrapped in an array: a bare string is no JSON document.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Takes off the array's brackets: ["a"] becomes "a", quotes kept, ready as a script literal.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

namespace PageScripts {

QString SchemeStyle(ColourScheme scheme)
{
    QString sheet;
    // For Day the sheet stays empty, which the script takes as the order to remove its style.
    if (scheme != ColourScheme::Day) {
        const SchemeColours colours = ColoursOf(scheme);
        // The engine's own parts (scroll bars, form fields) follow a dark page too.
        const QString engineParts = scheme == ColourScheme::Night ? QStringLiteral("dark") : QStringLiteral("light");
        sheet = QString::fromLatin1(kSchemeSheet).arg(CssColour(colours.page), CssColour(colours.text), CssColour(colours.link), engineParts);
    }
    return QString::fromLatin1(kInstallStyle).arg(JsonText(sheet));
}

QString ContentsPlaces(const std::vector<ContentsEntry>& entries)
{
    QJsonArray list;
    // The order title, depth, target is what the script reads as entry[0] to entry[2]. An empty
    // list becomes [], which sends the script to the page's headings.
    for (const ContentsEntry& entry : entries)
        list.append(QJsonArray{QString::fromStdString(entry.title), entry.depth, QString::fromStdString(entry.target)});
    // A single substitution does not look at the inserted text again, so a title containing %1
    // stays as written.
    return QString::fromLatin1(kContentsPlaces).arg(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

} // namespace PageScripts
