/*
 * Reduces a text to a form in which case and accents no longer matter. ASCII text is only
 * lower-cased; other text is decomposed, stripped of marks, respelt from a small table and case
 * folded. Both sides of a comparison must go through it.
 */
#include "library/FilterText.h"

#include <algorithm>

#include <QList>

namespace {

// Letters that NFKD leaves whole, and the plain spelling a reader types for them.
struct Spelling {
    char32_t letter;
    const char* plain;
};
constexpr Spelling kSpelt[] = {
    {U'ß', "ss"},
    {U'ẞ', "ss"},
    {U'æ', "ae"},
    {U'Æ', "ae"},
    {U'œ', "oe"},
    {U'Œ', "oe"},
    {U'ø', "o"},
    {U'Ø', "o"},
    {U'ł', "l"},
    {U'Ł', "l"},
    {U'đ', "d"},
    {U'Đ', "d"},
    {U'ð', "d"},
    {U'Ð', "d"},
    {U'þ', "th"},
    {U'Þ', "th"},
    {U'ı', "i"},
};

bool IsMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray FilterText(const QString& text)
{
    // Nearly every name is plain ASCII: lower case is all it needs.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower().toLatin1();

    QString plain;
    // Decomposing first splits "É" into "E" and a mark, which the loop drops. Whole code points,
    // not UTF-16 units, keep letters beyond U+FFFF in one piece.
    for (const uint code : text.normalized(QString::NormalizationForm_KD).toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        if (IsMark(c))
            continue;
        // Folding comes last, so the table has to hold capitals too: "Ø" is looked up as it
        // stands.
        const auto spelt = std::find_if(std::begin(kSpelt), std::end(kSpelt), [c](const Spelling& s) { return s.letter == c; });
        if (spelt != std::end(kSpelt))
            plain += QLatin1String(spelt->plain);
        else
            plain += QString::fromUcs4(&c, 1);
    }
    return plain.toCaseFolded().toUtf8();
}
