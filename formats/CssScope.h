#pragma once
// Style sheets of one chapter among many in one document: their rules are bent to apply
// inside the chapter's own section only, and their url() references can be re-aimed.

#include <functional>
#include <string>
#include <string_view>

// The style sheet with every style rule's selectors limited to the element that `scope`
// selects (for example "#fx-3"): a selector of the root or body element selects the scope
// itself. Rules inside @media and @supports are scoped as well; other at-rules (@font-face,
// @page, @keyframes, @import) are kept as they are. Malformed input is copied through as
// far as it can be read.
std::string ScopeStyleSheet(std::string_view css, std::string_view scope);

// css with the reference of each url(...) replaced by what `rewrite` makes of it.
std::string RewriteCssUrls(std::string_view css, const std::function<std::string(std::string_view)>& rewrite);
