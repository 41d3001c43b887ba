/*
 * Remembers a reading position in a web page as the first visible line and finds that line again
 * after the layout has changed. The script in kFunctions installs two functions on the window;
 * kFirstLine calls the one that describes the line, and AnchorOfAnswer turns its four-part answer
 * into a WebAnchor. GoToLine writes such an anchor back into a call of the other function, which
 * answers with a scroll position. Both directions must agree on the order of the parts, on the way
 * offsets are counted and on how the text sample is collapsed.
 */
#include "reader/AnchorScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AnchorScripts {

// A line is taken as visible when more than half of it shows: the line before one put at the
// top may reach a pixel into the view, where the font's box is taller than its line.
// Elements are found by their position among their parent's child elements, from the body,
// and a place in an element's text counts the characters of every text node inside it. The
// visible text nodes are listed once per document (again after the book changes its own
// content), so that each question is a search in that list, not a walk through the book.
const char kFunctions[] = R"JS(
(function () {
    var listed = null;
    var watch = null;
    var range = document.createRange();
    function shown(node) {
        if (!/\S/.test(node.data))
            return false;
        for (var e = node.parentElement; e; e = e.parentElement) {
            var name = e.localName;
            if (name === 'script' || name === 'style' || name === 'noscript' || name === 'template' || name === 'title')
                return false;
        }
        return true;
    }
    function texts() {
        if (listed && listed.body === document.body)
            return listed.nodes;
        var nodes = [];
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (shown(node))
                nodes.push(node);
        }
        listed = {body: document.body, nodes: nodes};
        if (watch)
            watch.disconnect();
        watch = new MutationObserver(function () { listed = null; });
        watch.observe(document.body, {childList: true, subtree: true, characterData: true});
        return nodes;
    }
    // Whether the line holding the character before end of node is below the view's top.
    function below(node, end) {
        range.setStart(node, 0);
        range.setEnd(node, end);
        var rects = range.getClientRects();
        if (rects.length === 0)
            return false;
        var last = rects[rects.length - 1];
        return (last.top + last.bottom) / 2 > 0;
    }
    // The first index in 0..count for which test holds, test being false then true.
    function first(count, test) {
        var low = 0, high = count;
        while (low < high) {
            var middle = (low + high) >> 1;
            if (test(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }
    // Up to 64 characters of the text of element from character at of node on, spaces collapsed.
    function textFrom(element, node, at) {
        var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        walker.currentNode = node;
        var raw = node.data.slice(at, at + 400);
        for (var next = walker.nextNode(); next && raw.length < 400; next = walker.nextNode())
            raw += next.data.slice(0, 400);
        return Array.from(raw.replace(/\s+/g, ' ').replace(/^ /, '')).slice(0, 64).join('');
    }
    function pathOf(element) {
        var path = [];
        for (var e = element; e && e !== document.body; e = e.parentElement) {
            var index = 0;
            for (var sibling = e.previousElementSibling; sibling; sibling = sibling.previousElementSibling)
                ++index;
            path.unshift(index);
        }
        return path;
    }
    window.folionexFirstLine = function () {
        if (!document.body)
            return null;
        var nodes = texts();
        var found = first(nodes.length, function (k) { return below(nodes[k], nodes[k].length); });
        if (found === nodes.length)
            return null;
        var node = nodes[found];
        if (!node.isConnected) {
            listed = null;
            return null;
        }
        var at = first(node.length, function (i) { return below(node, i + 1); });
        while (at < node.length && /\s/.test(node.data[at]))
            ++at;
        var element = node.parentElement;
        var offset = at;
        var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (var before = walker.nextNode(); before && before !== node; before = walker.nextNode())
            offset += before.length;
        return [pathOf(element), element.id || '', offset, textFrom(element, node, at)];
    };
    window.folionexGoToLine = function (anchor) {
        var body = document.body;
        var e = document.scrollingElement;
        if (!body || !e)
            return null;
        var candidates = [];
        if (anchor.id)
            candidates.push(document.getElementById(anchor.id));
        var byPath = body;
        for (var i = 0; byPath && i < anchor.path.length; ++i)
            byPath = byPath.children[anchor.path[i]];
        candidates.push(byPath);
        for (var c = 0; c < candidates.length; ++c) {
            var element = candidates[c];
            if (!element || !body.contains(element))
                continue;
            var left = anchor.offset;
            var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
            var node = walker.nextNode();
            while (node && left >= node.length) {
                left -= node.length;
                node = walker.nextNode();
            }
            if (!node || textFrom(element, node, left).indexOf(anchor.text) !== 0)
                continue;
            range.setStart(node, left);
            range.setEnd(node, left + 1);
            var rects = range.getClientRects();
            var top = rects.length ? rects[0].top : element.getBoundingClientRect().top;
            return [Math.max(0, Math.floor(top + e.scrollTop)), window.devicePixelRatio];
        }
        return null;
    };
})();
)JS";

// folionexFirstLine does two binary searches: for the first listed text node whose end is below
// the view's top, then for the first such character in it. Both rely on later text lying lower on
// the page. A line counts when its middle is below 0: one from -8 to 12 has its middle at 2 and
// counts, one from -12 to 8 has it at -2 and does not. Leading white space is then skipped. The
// answer is null without a body or a visible line, and also where the functions were not
// installed.
const char kFirstLine[] = "(window.folionexFirstLine ? folionexFirstLine() : null)";

// Takes the parts in the order folionexFirstLine returns them: path, id, offset, text.
std::optional<WebAnchor> AnchorOfAnswer(const QVariant& answer)
{
    const QVariantList values = answer.toList();
    // A null answer converts to an empty list, so a page without a visible line ends here.
    if (values.size() != 4)
        return std::nullopt;
    WebAnchor anchor;
    // Each step is a zero-based position among child elements: 1, 3 means the body's second child,
    // then that one's fourth. An empty path is the body itself. Negative numbers are raised to 0,
    // since the cast would turn -1 into 4294967295.
    for (const QVariant& step : values[0].toList())
        anchor.path.push_back(static_cast<std::uint32_t>(std::max(0, step.toInt())));
    anchor.id = values[1].toString().toStdString();
    // Counted from the start of the element across its text nodes, not within one node. With nodes
    // of 5 and 20 characters, offset 12 is character 7 of the second, which is how
    // folionexGoToLine walks it back.
    anchor.offset = static_cast<std::uint32_t>(std::max(0, values[2].toInt()));
    anchor.text = values[3].toString().toStdString();
    return anchor;
}

// The script tries the element with the id first, then the one at the path. A candidate is taken
// only if its text at the offset begins with the saved sample, so a changed book gives null rather
// than a wrong place. The answer is a pair: the line's top in the whole document, in CSS pixels,
// rounded down and at least 0, and the page's device pixel ratio.
QString GoToLine(const WebAnchor& anchor)
{
    QJsonArray path;
    for (const std::uint32_t step : anchor.path)
        path.append(static_cast<qint64>(step));
    // The keys are the property names the script reads from its anchor argument. qint64 holds
    // every 32-bit unsigned value, where an int would turn the large ones negative.
    const QJsonObject object{{QStringLiteral("path"), path},
                             {QStringLiteral("id"), QString::fromStdString(anchor.id)},
                             {QStringLiteral("offset"), static_cast<qint64>(anchor.offset)},
                             {QStringLiteral("text"), QString::fromStdString(anchor.text)}};
    // JSON escapes quotes, backslashes and line breaks in the id and text, so they stay inside
    // their string literals in the script. arg is called once, so a "%1" within the book's text is
    // not replaced in turn.
    return QStringLiteral("(window.folionexGoToLine ? folionexGoToLine(%1) : null)")
        .arg(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace AnchorScripts
