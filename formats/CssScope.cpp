/*
 * Two passes over raw CSS text share one small scanner instead of a full parser. One re-aims url()
 * and @import references. The other walks the rules and prefixes each selector, going down into
 * conditional blocks by recursion. Both step over strings, comments and escapes as units, so a
 * brace, comma or "url(" inside one is never taken for syntax. The EPUB writer runs the URL pass
 * first and scopes its result. No state outlives a call.
 */
#include "formats/CssScope.h"

#include "formats/BookText.h"

#include <vector>

namespace {

using BookText::IsSpace;
using BookText::Trim;

// Bounds how deep ScopeBlock calls itself for nested conditional blocks, so that a sheet made of
// thousands of them cannot exhaust the stack.
constexpr int kMaxNesting = 32;

// Every byte of a multi-byte UTF-8 character counts as part of a name, so a name is not cut at a
// non-ASCII letter. The cast is needed because char may be signed.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
           || static_cast<unsigned char>(c) >= 0x80;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    }
    return true;
}

// Past a comment, string or escape that starts at pos; pos itself when none does.
std::size_t SkipAtom(std::string_view css, std::size_t pos)
{
    const char c = css[pos];
    if (c == '/' && pos + 1 < css.size() && css[pos + 1] == '*') {
        const std::size_t end = css.find("*/", pos + 2);
        return end == std::string_view::npos ? css.size() : end + 2;
    }
    if (c == '"' || c == '\'') {
        // A bare newline ends the string as the quote does, so one missing quote costs a line and
        // not the rest of the sheet. A trailing backslash can push i past the end, which the min
        // below corrects.
        std::size_t i = pos + 1;
        while (i < css.size() && css[i] != c && css[i] != '\n')
            i += css[i] == '\\' ? 2 : 1;
        return std::min(i + 1, css.size());
    }
    if (c == '\\')
        return std::min(pos + 2, css.size());
    return pos;
}

// The position of the first of `stops` at nesting level 0 from pos, or css.size().
std::size_t FindAtTopLevel(std::string_view css, std::size_t pos, std::string_view stops)
{
    int depth = 0;
    while (pos < css.size()) {
        const std::size_t skipped = SkipAtom(css, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        const char c = css[pos];
        // Stops are tested before the depth changes, so a bracket can itself be a stop. With ","
        // as the stop, ":is(h1, h2), p" gives 11: the comma at 6 lies at depth 1.
        if (depth == 0 && stops.find(c) != std::string_view::npos)
            return pos;
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
        ++pos;
    }
    return css.size();
}

// Removes a leading type selector `name` (not the start of a longer name).
bool EatType(std::string_view& selector, std::string_view name)
{
    // The next character decides: "body.dark" loses its "body", while "bodyguard" is left whole.
    // The selector is changed only on success, so callers can try one name after another.
    if (!StartsWithIgnoringCase(selector, name) || (selector.size() > name.size() && IsNameChar(selector[name.size()])))
        return false;
    selector.remove_prefix(name.size());
    return true;
}

// The section stands in for the root and body elements, so these are replaced and not searched for
// inside it. With scope "#fx-3", "html > body.dark p" loses "html", then ">", then "body", and
// becomes "#fx-3.dark p"; a plain "p" becomes "#fx-3 p".
std::string ScopeSelector(std::string_view selector, std::string_view scope)
{
    selector = Trim(selector);
    bool root = false;
    if (EatType(selector, "html") || EatType(selector, ":root")) {
        root = true;
        selector = Trim(selector);
        if (!selector.empty() && selector.front() == '>')
            selector = Trim(selector.substr(1));
    }
    // No space is added: what followed "body" (a class, or a combinator with its own space) must
    // still apply to the scope element itself.
    if (EatType(selector, "body"))
        return std::string(scope) + std::string(selector);
    if (root && selector.empty())
        return std::string(scope);
    return std::string(scope) + " " + std::string(selector);
}

// Each selector of the list needs its own prefix, since a prefix binds only up to the comma: "h1,
// body" becomes "#fx-3 h1, #fx-3". Empty items are dropped.
std::string ScopeSelectors(std::string_view selectors, std::string_view scope)
{
    std::string out;
    std::size_t start = 0;
    while (start <= selectors.size()) {
        const std::size_t comma = FindAtTopLevel(selectors, start, ",");
        const std::string_view one = Trim(selectors.substr(start, comma - start));
        if (!one.empty()) {
            if (!out.empty())
                out += ", ";
            out += ScopeSelector(one, scope);
        }
        start = comma + 1;
    }
    return out;
}

// Scopes the rules of css[pos...] up to the "}" that closes the block (or the end);
// returns the position after that "}".
std::size_t ScopeBlock(std::string_view css, std::size_t pos, std::string_view scope, int nesting, std::string& out)
{
    while (pos < css.size()) {
        const char c = css[pos];
        if (IsSpace(c)) {
            out += c;
            ++pos;
            continue;
        }
        if (c == '/' && pos + 1 < css.size() && css[pos + 1] == '*') {
            pos = SkipAtom(css, pos);
            continue;
        }
        // The brace is consumed but not written; the caller that opened the block writes it.
        if (c == '}')
            return pos + 1;
        if (c == ';') { // a stray one
            ++pos;
            continue;
        }
        // Only an at-rule can end at a ";" without a block, so for a style rule the ";" is no
        // stop. A "}" stops both, which keeps a broken rule from running out of its enclosing
        // block.
        const std::size_t stop = FindAtTopLevel(css, pos, c == '@' ? "{;}" : "{}");
        if (stop >= css.size() || css[stop] != '{') {
            // An at-rule ended by ";" or something unreadable: as it stands.
            const std::size_t end = stop < css.size() && css[stop] == ';' ? stop + 1 : stop;
            out += css.substr(pos, end - pos);
            pos = end;
            continue;
        }
        const std::string_view prelude = css.substr(pos, stop - pos);
        const std::size_t blockEnd = FindAtTopLevel(css, stop + 1, "}");
        const std::size_t after = std::min(blockEnd + 1, css.size());
        if (c == '@') {
            const bool conditional = StartsWithIgnoringCase(prelude, "@media") || StartsWithIgnoringCase(prelude, "@supports");
            if (conditional && nesting < kMaxNesting) {
                out += prelude;
                out += '{';
                // The recursive call returns the position after the inner "}", or the end of the
                // sheet. The closing brace is written in either case, so the output stays balanced
                // when the input is cut short.
                pos = ScopeBlock(css, stop + 1, scope, nesting + 1, out);
                out += '}';
            } else {
                out += css.substr(pos, after - pos);
                pos = after;
            }
            continue;
        }
        out += ScopeSelectors(prelude, scope);
        out += ' ';
        // Declarations are copied untouched with both braces; only the prelude is changed.
        out += css.substr(stop, after - stop);
        // The sheet ended inside this block: the missing brace is supplied, so "p{color:red" comes
        // out as "#fx-3 p {color:red}".
        if (after == css.size() && (blockEnd >= css.size()))
            out += '}';
        pos = after;
    }
    return pos;
}

// The result is quoted whatever the source used, so spaces and parentheses in a rewritten
// reference need no care. A quote or backslash is escaped to keep it from ending or altering the
// string.
void AppendUrl(std::string& out, const std::string& reference)
{
    out += "url(\"";
    for (const char c : reference) {
        if (c == '"' || c == '\\' || c == '\n')
            out += '\\';
        out += c;
    }
    out += "\")";
}

} // namespace

std::string ScopeStyleSheet(std::string_view css, std::string_view scope)
{
    std::string out;
    // A guess at the room the prefixes take; the string still grows if they need more.
    out.reserve(css.size() + css.size() / 4);
    std::size_t pos = 0;
    while (pos < css.size()) {
        pos = ScopeBlock(css, pos, scope, 0, out); // a stray "}" at the top ends a block: go on after it
    }
    return out;
}

std::string RewriteCssUrls(std::string_view css, const std::function<std::string(std::string_view)>& rewrite)
{
    std::string out;
    out.reserve(css.size());
    std::size_t pos = 0;
    while (pos < css.size()) {
        const std::size_t skipped = SkipAtom(css, pos);
        if (skipped != pos && css[pos] == '/') { // comments go
            pos = skipped;
            continue;
        }
        // @import "sheet.css" names its sheet by a plain string.
        if (StartsWithIgnoringCase(css.substr(pos), "@import") && (pos + 7 == css.size() || !IsNameChar(css[pos + 7]))) {
            std::size_t start = pos + 7;
            while (start < css.size() && IsSpace(css[start]))
                ++start;
            const std::size_t end = start < css.size() && (css[start] == '"' || css[start] == '\'') ? SkipAtom(css, start) : start;
            // Only a string closed by its own quote is taken. For @import "a.css" the reference is
            // the 5 characters between the quotes. An @import with url() has end equal to start
            // and falls through to the general url() handling below.
            if (end > start + 1 && css[end - 1] == css[start]) {
                out += "@import ";
                AppendUrl(out, rewrite(css.substr(start + 1, end - start - 2)));
                pos = end;
                continue;
            }
        }
        if (skipped != pos) { // strings and escapes as they are
            out += css.substr(pos, skipped - pos);
            pos = skipped;
            continue;
        }
        // The character before must not belong to a name, or the tail of a longer function name
        // would match.
        if (!StartsWithIgnoringCase(css.substr(pos), "url(") || (pos > 0 && IsNameChar(css[pos - 1]))) {
            out += css[pos++];
            continue;
        }
        std::size_t start = pos + 4;
        while (start < css.size() && IsSpace(css[start]))
            ++start;
        std::size_t end;
        std::string_view reference;
        if (start < css.size() && (css[start] == '"' || css[start] == '\'')) {
            end = SkipAtom(css, start);
            reference = css.substr(start + 1, end > start + 1 ? end - start - 2 : 0);
            // The search for ")" starts after the string, so a parenthesis inside the quotes does
            // not end the url().
            end = css.find(')', end);
        } else {
            end = css.find(')', start);
            reference = Trim(css.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        }
        if (end == std::string_view::npos) {
            out += css.substr(pos); // unterminated: left alone
            break;
        }
        AppendUrl(out, rewrite(reference));
        pos = end + 1;
    }
    return out;
}
