#pragma once
// What each of the program's bitmaps is drawn from: its SVG source in resources/pictures/, its
// exact size, the colour of its transparent pixels and the background its soft edges blend
// into. folionex-render-pictures draws them at build time, so that the program only decodes
// finished bitmaps (PictureData) and never renders SVG while it starts.

#include <array>

namespace Pictures {

using Argb = unsigned int; // 0xAARRGGBB: a QRgb

constexpr unsigned kProgramIcon = 128;
constexpr unsigned kMakerLogo = 130;
constexpr unsigned kProductLogo = 132;
constexpr unsigned kAboutLogo = 134;
constexpr unsigned kClosedBook = 137;
constexpr unsigned kOpenBook = 138;

// The toolbar pictures of the reader; the second of each pair is the highlighted (hot)
// variant of the first.
constexpr unsigned kPrint = 139, kPrintHot = 143;
constexpr unsigned kPreview = 144, kPreviewHot = 147;
constexpr unsigned kSearch = 141, kSearchHot = 142;
constexpr unsigned kLarger = 151, kLargerHot = 148;
constexpr unsigned kSmaller = 149, kSmallerHot = 150;
constexpr unsigned kAutoScroll = 153, kAutoScrollHot = 155;
constexpr unsigned kFinished = 163, kFinishedHot = 162;
constexpr unsigned kTray = 160, kTrayHot = 159;
constexpr unsigned kMarkExit = 156, kMarkExitHot = 152;
constexpr unsigned kContents = 165, kContentsHot = 166;

constexpr Argb kMagenta = 0xFFFF00FF;
constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kSilver = 0xFFC0C0C0;

struct BitmapSource {
    unsigned id;
    const char* file; // in resources/pictures/
    int width;
    int height;
    Argb mask; // colour of the transparent pixels
    Argb matte; // the background the picture is shown on: soft edges blend into it
    bool hot; // the highlighted variant: the picture on a warm glow
};

constexpr Argb kBookListBack = 0xFFAFDEF8; // RGB(175,222,248)
constexpr Argb kToolbarBack = 0xFF63A4D1; // RGB(99,164,209)
// The library window's gradient where the two logos sit: near its top and its bottom.
constexpr Argb kGradientTop = 0xFF2170AF;
constexpr Argb kGradientBottom = 0xFFA0D2F0;

constexpr BitmapSource Toolbar(unsigned id, const char* file, bool hot)
{
    return {id, file, 65, 64, kMagenta, kToolbarBack, hot};
}

inline constexpr std::array kBitmapSources{
    BitmapSource{kMakerLogo, "maker_logo.svg", 280, 52, kSilver, kGradientBottom, false},
    BitmapSource{kProductLogo, "product_logo.svg", 257, 52, kSilver, kGradientTop, false},
    BitmapSource{kAboutLogo, "about_logo.svg", 68, 106, kWhite, kWhite, false},
    BitmapSource{kClosedBook, "closed_book.svg", 20, 20, kWhite, kBookListBack, false},
    BitmapSource{kOpenBook, "open_book.svg", 20, 20, kWhite, kBookListBack, false},
    Toolbar(kPrint, "print.svg", false),
    Toolbar(kPrintHot, "print.svg", true),
    Toolbar(kPreview, "preview.svg", false),
    Toolbar(kPreviewHot, "preview.svg", true),
    Toolbar(kSearch, "search.svg", false),
    Toolbar(kSearchHot, "search.svg", true),
    Toolbar(kLarger, "larger.svg", false),
    Toolbar(kLargerHot, "larger.svg", true),
    Toolbar(kSmaller, "smaller.svg", false),
    Toolbar(kSmallerHot, "smaller.svg", true),
    Toolbar(kAutoScroll, "autoscroll.svg", false),
    Toolbar(kAutoScrollHot, "autoscroll.svg", true),
    Toolbar(kFinished, "finished.svg", false),
    Toolbar(kFinishedHot, "finished.svg", true),
    Toolbar(kTray, "tray.svg", false),
    Toolbar(kTrayHot, "tray.svg", true),
    Toolbar(kMarkExit, "mark_exit.svg", false),
    Toolbar(kMarkExitHot, "mark_exit.svg", true),
    Toolbar(kContents, "contents.svg", false),
    Toolbar(kContentsHot, "contents.svg", true),
};

// Icon 128, program_icon.svg, in the sizes a desktop asks a window for.
inline constexpr const char* kProgramIconFile = "program_icon.svg";
inline constexpr std::array kProgramIconSizes{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

} // namespace Pictures
