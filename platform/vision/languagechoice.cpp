#include "languagechoice.h"

#include "ink.h"
#include "inkpieces.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace visionstandin::detail {

namespace {

// A read is unsure when Tesseract trusts its words less than kSureConfidence
// on the whole, or when a good part of its characters lie in words it trusts
// less than kSureWord: a line in another script comes back as Latin letters
// and signs with confidences well below those of a line in the model's own
// script ("BIRD, ASBMB." for fourteen Chinese glyphs), and the Chinese words
// of a mixed line as short runs of capitals and signs beside English words
// read surely.
constexpr double kSureConfidence = 65;
constexpr double kSureWord = 75;
constexpr double kUnsureShare = 0.25;
// Chinese characters that a second read of a cell must find for its answer
// to be taken.
constexpr int kLeastCjk = 2;

// A cell looks Chinese through and through when a good share of its inked
// columns cross kManyStrokes strokes or more: a column through a Chinese
// character crosses four strokes or more again and again (the bars of 言,
// 書, 目), one through Latin letters, digits and signs three at most (e, B,
// 8, ≡) bar an accent over a letter. On real screens, the cells of Chinese
// lines have 2 % to 27 % of such columns, most of them over 5 %; of a
// thousand Latin cells, one had 7 % and all others under 4 %.
constexpr int kManyStrokes = 4;
constexpr double kChineseThroughShare = 0.05;

// The shape of a Chinese character where strokes cannot be counted (at 11 px
// a character's bars run together): a glyph about as wide as it is tall,
// that fills most of the line's height, and is far larger than the Latin
// glyphs that the line reads surely. Latin glyphs are narrower than they are
// tall but for lower case m and w, which are short; capitals and digits that
// touch are wider than tall. Measured on real screens (xterm at 11 to 16 px,
// pages at 15 and 16 px): every run of Chinese characters read as Latin
// letters holds such a glyph (0.85 to 1.25 times as tall as wide, at least
// 1.4 times as wide and 1.15 times as tall as the median glyph of the
// line's sure words, its smaller side 0.7 of the line's height); of some
// 250 unsure stretches of Latin code, tables, logs and prose, none does.
constexpr double kSquareLeast = 0.85; // height over width
constexpr double kSquareMost = 1.25;
constexpr double kLineHeightShare = 0.7; // the smaller side over the line's height
constexpr double kWiderThanSure = 1.4;
constexpr double kTallerThanSure = 1.15;
// A Chinese character of the font a line's Latin writing is drawn in stands
// some 1.3 times as tall as its capitals, digits and ascenders; an icon
// beside a title (a tab's, 16 pixels beside 13-pixel writing) half as tall
// again. A capital M or O, or letters that touch in a proportional font
// ("fo", "ft", "ff"), are as wide as a character but stand no taller than
// the capitals and ascenders: on real screens, 1.0 to 1.05 times them and
// at most 1.82 times as wide as the median glyph; Chinese characters 1.11
// times as tall and more, or, the flat ones (开 in a terminal's two cells),
// twice as wide.
constexpr double kTallerThanSureAtMost = 1.4;
// Capitals, digits and ascenders stand this much above the small letters
// of a line and more (1.3 to 1.5 times them in the fonts of real screens).
constexpr double kAboveSmallLetters = 1.2;
constexpr double kTallerThanTallAtLeast = 1.08;
constexpr double kWiderThanSureFlat = 1.9;
// No screen draws a Chinese character smaller than this many pixels a side
// (at the frame's size): its strokes would run together. Line numbers and
// the asterisks of a comment's blank line in a small font are as square
// and fill their line.
constexpr int kSmallestCharacter = 8;
// Tesseract's box of a line that is this much taller than its glyphs
// reach holds more than the line.
constexpr double kBoxBeyondWriting = 1.3;
// Without sure glyphs to compare with, two such glyphs side by side, with
// nothing between them but marks under this share of their height (a
// comma, a full stop).
constexpr double kMarkHeightShare = 0.5;
// Side by side: at most this share of their width apart, room for a
// full-width comma between them. A toolbar's buttons (back, forward,
// reload; a star and a profile picture) stand twice their width apart and
// more.
constexpr double kSideBySideGap = 1.5;
// Sure glyphs needed to compare with.
constexpr size_t kLeastSureGlyphs = 3;
// Chinese characters whose rims touch, taken apart, in one piece at most.
constexpr int kMostTouching = 6;
// Where two of them meet, within this share of a character's width of where
// the pitch puts it, a column holds ink in this share of their height at
// most.
constexpr double kMeetingReach = 0.15;
constexpr double kMeetingInk = 0.25;
// A line of this many words at most (a name, a time, a date) is looked at
// for Chinese shapes even when its Latin read is sure.
constexpr size_t kShortLineWords = 3;

// A round glyph (a tab's icon, a filled disc or a ring; an "@", a
// profile picture, an "o" or a "0") has an outline that lies this share of
// its larger side off the ellipse its box holds, on the average: on real
// screens, tab and toolbar icons and a chat's avatars 0.033 at most, each
// "@" of a hunk header 0.028 to 0.044, Chinese characters 0.051 and more.
constexpr double kRoundOff = 0.04;
// Its height over its width: a disc's 1, an "@" of a monospace font with
// its tail 1.6.
constexpr double kRoundTallLeast = 0.75;
constexpr double kRoundTallMost = 1.7;
constexpr int kSmallestRound = 8;
// Round glyphs whose rims touch, taken apart at their pitch, in one piece at
// most.
constexpr int kMostRoundTouching = 3;

// The Chinese answer of a group is taken when it holds a Chinese character,
// Tesseract trusts it this much and more than the Latin one.
constexpr double kSureGroup = kSureConfidence;
constexpr double kFarSurer = 30;
constexpr double kLatinMargin = 10;

int byteAt(const l_uint32 *data, int wpl, int x, int y)
{
    return static_cast<int>(GET_DATA_BYTE(data + static_cast<size_t>(y) * wpl, x));
}

struct Image
{
    explicit Image(const Pix *image)
        : pix(const_cast<Pix *>(image))
        , width(static_cast<int>(pixGetWidth(pix)))
        , height(static_cast<int>(pixGetHeight(pix)))
        , wpl(static_cast<int>(pixGetWpl(pix)))
        , data(pixGetData(pix))
        , ground(static_cast<int>(GET_DATA_BYTE(data, 0)))
    {
    }

    Pix *pix;
    int width, height, wpl;
    const l_uint32 *data;
    int ground;
};

struct Rect
{
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// How far the outline of a glyph lies from the ellipse its box holds, in
// pixels on the average: where each row's ink begins from the left, and
// each column's from the top. A disc, a ring or an "@" follows it closely
// there (an "@"'s right and bottom, where its a and tail meet the ring, do
// not); a Chinese character's outline is that of its strokes, square at
// the corners (口, 日) or drawn in at the top or sides (中, 人), and an icon
// is no writing: its middle columns, as an "@"'s, cross four strokes and
// more.
template<typename InkAt>
double outlineOffEllipse(const InkAt &inkAt, const Rect &glyph)
{
    double sum = 0;
    // Along each of `lines` rows (or columns) of `length` pixels, where the
    // ink begins, against where the ellipse of radii `across` and `along`
    // begins.
    const auto side = [&](int lines, int length, double across, double along, const auto &inkOf) {
        for (int i = 0; i < lines; ++i) {
            int first = 0;
            while (first < length && !inkOf(i, first))
                ++first;
            const double d = (i + 0.5) / across - 1, reach = along * std::sqrt(std::max(0.0, 1 - d * d));
            sum += std::abs(first - (along - reach));
        }
    };
    const double a = glyph.width() / 2.0, b = glyph.height() / 2.0;
    side(glyph.height(), glyph.width(), b, a, [&](int row, int x) { return inkAt(glyph.left + x, glyph.top + row); });
    side(glyph.width(), glyph.height(), a, b, [&](int column, int y) { return inkAt(glyph.left + column, glyph.top + y); });
    return sum / (glyph.width() + glyph.height());
}

std::vector<Rect> glyphsIn(const InkMask &ink, int left, int right);

// The round glyphs of a piece of ink: itself, or those of the two or three
// glyphs whose rims touch in it side by side at an even pitch ("@@" of a
// terminal at 11 or 13 px; at 11 px one "@" of four may not be so round).
std::vector<Rect> roundParts(const InkMask &ink, const Rect &glyph)
{
    std::vector<Rect> round;
    for (int n = 1; n <= kMostRoundTouching && round.empty(); ++n) {
        const double part = static_cast<double>(glyph.width()) / n;
        if (part < kSmallestRound || glyph.height() < kSmallestRound)
            break;
        const double tall = glyph.height() / part;
        if (tall < kRoundTallLeast || tall > kRoundTallMost)
            continue;
        for (int k = 0; k < n; ++k) {
            Rect one{glyph.left + static_cast<int>(std::lround(k * part)), glyph.bottom,
                     glyph.left + static_cast<int>(std::lround((k + 1) * part)) - 1, glyph.top};
            for (int y = glyph.top; y <= glyph.bottom; ++y) {
                for (int x = one.left; x <= one.right; ++x) {
                    if (ink.at(x, y)) {
                        one.top = std::min(one.top, y), one.bottom = std::max(one.bottom, y);
                        break;
                    }
                }
            }
            const auto inkAt = [&](int x, int y) { return x >= one.left && x <= one.right && ink.at(x, y); };
            if (one.height() >= kSmallestRound
                && outlineOffEllipse(inkAt, one) <= kRoundOff * std::max(one.width(), one.height()))
                round.push_back(one);
        }
    }
    return round;
}

// The stroke cores of the box, row by row, without the rules drawn along
// the writing: a link's underline, a button's border, a table's rule or a
// row of dashes crosses every column above or below the letters, and made
// an "e" beside it cross four strokes. A run of core pixels along a row
// longer than the writing stands tall is such a rule: a character's bar
// spans one character at most, and a character is about as wide as tall.
std::vector<unsigned char> strokeCoresWithoutRules(const Image &image, const InkScale &scale, int left, int top,
                                                   int right, int bottom)
{
    const int width = right - left + 1, height = bottom - top + 1;
    std::vector<unsigned char> core(static_cast<size_t>(std::max(0, width)) * std::max(0, height), 0);
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool dark = scale.isStrokeCore(byteAt(image.data, image.wpl, left + x, top + y));
            core[static_cast<size_t>(y) * width + x] = dark ? 1 : 0;
            if (dark) {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
    }
    const int tall = lastRow - firstRow + 1;
    for (int y = std::max(firstRow, 0); y <= lastRow; ++y) {
        unsigned char *row = core.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && row[end])
                ++end;
            if (end - x > tall)
                std::fill(row + x, row + end, 0);
            x = end;
        }
    }
    return core;
}

// The share of the inked columns of the box that cross kManyStrokes strokes
// or more, those of the box's columns marked `uncounted` not counted as such.
double manyStrokeShare(const Image &image, int left, int top, int right, int bottom,
                       const std::vector<bool> &uncounted = {})
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width - 1);
    bottom = std::min(bottom, image.height - 1);
    if (right < left || bottom < top)
        return 0;
    const InkScale scale = InkScale::ofCell(image.pix, left, top, right - left + 1, bottom - top + 1);
    const int width = right - left + 1, height = bottom - top + 1;
    const std::vector<unsigned char> core = strokeCoresWithoutRules(image, scale, left, top, right, bottom);
    int inked = 0, many = 0;
    // Whether the column before crossed many strokes: a character's bars
    // run across several columns, a dashed rule down a page's grid crosses
    // many dashes in one column alone.
    bool manyBefore = false, countedBefore = false;
    for (int x = 0; x < width; ++x) {
        int strokes = 0;
        bool inStroke = false;
        for (int y = 0; y < height; ++y) {
            const bool dark = core[static_cast<size_t>(y) * width + x] != 0;
            strokes += dark && !inStroke ? 1 : 0;
            inStroke = dark;
        }
        inked += strokes > 0 ? 1 : 0;
        const bool manyHere =
            strokes >= kManyStrokes && !(static_cast<size_t>(x) < uncounted.size() && uncounted[x]);
        if (manyHere && manyBefore)
            many += countedBefore ? 1 : 2;
        countedBefore = manyHere && manyBefore;
        manyBefore = manyHere;
    }
    return inked > 0 ? static_cast<double>(many) / inked : 0;
}

// The glyphs of a line's rows, in the image's coordinates: its connected
// pieces of ink, those whose columns overlap taken as one (the parts of 京
// or of i stand above each other), within the columns [left, right].
std::vector<Rect> glyphsIn(const InkMask &ink, int left, int right)
{
    std::vector<InkPiece> pieces = inkPieces(ink, ink.top(), ink.bottom());
    std::sort(pieces.begin(), pieces.end(), [](const InkPiece &a, const InkPiece &b) { return a.left < b.left; });
    std::vector<Rect> glyphs;
    for (const InkPiece &piece : pieces) {
        if (piece.right <= left || piece.left > right)
            continue;
        const Rect rect{piece.left, piece.top, piece.right - 1, piece.bottom - 1};
        if (!glyphs.empty() && rect.left <= glyphs.back().right) {
            Rect &glyph = glyphs.back();
            glyph.right = std::max(glyph.right, rect.right);
            glyph.top = std::min(glyph.top, rect.top);
            glyph.bottom = std::max(glyph.bottom, rect.bottom);
        } else {
            glyphs.push_back(rect);
        }
    }
    return glyphs;
}

bool isUnsure(const WordBox &word) { return word.confidence < kSureWord; }

// Whether the UTF-8 character at text[i] (of `length` bytes) is a CJK
// ideograph, U+3400..U+9FFF, not punctuation.
bool isIdeograph(const std::string &text, size_t i, size_t length)
{
    if (length != 3)
        return false;
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto second = static_cast<unsigned char>(text[i + 1]);
    return (lead == 0xe3 && second >= 0x90) || (lead >= 0xe4 && lead <= 0xe9);
}

// Latin letters or digits and no Chinese character: what the Chinese model
// reads of an English word, a path or a number.
bool isLatinWord(const std::string &text)
{
    return cjkCharacters(text) == 0
        && std::any_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The rows of a line that its glyphs' bodies take: from its top to just below
// its baseline, so that underscores and the bottoms of descenders, which
// join glyphs into wide pieces, are left out.
Rect bodyRows(const LineBox &line)
{
    std::vector<int> baselines;
    for (const WordBox &word : line.words)
        baselines.push_back(word.baseline);
    std::nth_element(baselines.begin(), baselines.begin() + baselines.size() / 2, baselines.end());
    const int baseline = baselines.empty() ? line.bottom : baselines[baselines.size() / 2];
    // Beyond the line's box by its height: Tesseract's box of a line may
    // leave out a glyph at either end that it did not read as writing.
    const int reach = line.bottom - line.top;
    return {line.left - reach, line.top, line.right + reach, std::min(line.bottom, baseline + 1)};
}

// Whether a glyph is two that touch (s and t of a small proportional font):
// a column about its middle holds a single pixel of ink, where a Chinese
// character's middle columns cross two strokes or more, or one that runs
// down.
bool waisted(const InkMask &ink, const Rect &glyph)
{
    for (int x = glyph.left + glyph.width() / 3; x <= glyph.right - glyph.width() / 3; ++x) {
        int inked = 0;
        for (int y = glyph.top; y <= glyph.bottom && inked < 2; ++y)
            inked += ink.at(x, y) ? 1 : 0;
        if (inked < 2)
            return true;
    }
    return false;
}

// Chinese characters of one line stand a pitch apart with a pixel or none
// between them, and at 13 or 14 px their anti-aliased rims touch: a piece of
// ink about n times as wide as tall, each n-th of it as wide as tall, with a
// column of little ink where each two would meet, is taken as n glyphs side
// by side. Latin letters that touch (bold code, a ligature) are narrower
// than tall, and a cut at the line's height runs through one of them.
std::vector<Rect> splitTouchingSquares(const InkMask &ink, const std::vector<Rect> &glyphs, int lineHeight)
{
    std::vector<Rect> split;
    for (const Rect &glyph : glyphs) {
        const double w = glyph.width(), h = glyph.height();
        const int n = static_cast<int>(std::lround(w / std::max(1.0, h)));
        const double part = w / std::max(1, n);
        bool apart = n >= 2 && n <= kMostTouching && h >= kLineHeightShare * lineHeight && h >= kSquareLeast * part
            && h <= kSquareMost * part;
        std::vector<int> cuts{glyph.left};
        for (int k = 1; apart && k < n; ++k) {
            // The lightest column near where the k-th would end.
            const int around = glyph.left + static_cast<int>(std::lround(k * part));
            const int reach = std::max(1, static_cast<int>(part * kMeetingReach));
            int lightest = -1, least = glyph.height() + 1;
            for (int x = around - reach; x <= around + reach; ++x) {
                int inked = 0;
                for (int y = glyph.top; y <= glyph.bottom; ++y)
                    inked += ink.at(x, y) ? 1 : 0;
                if (inked < least)
                    least = inked, lightest = x;
            }
            apart = least <= glyph.height() * kMeetingInk;
            cuts.push_back(lightest);
        }
        if (!apart) {
            split.push_back(glyph);
            continue;
        }
        cuts.push_back(glyph.right + 1);
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            Rect piece = glyph;
            piece.left = cuts[k];
            piece.right = cuts[k + 1] - 1;
            split.push_back(piece);
        }
    }
    return split;
}

// The glyphs of a line's body, and which of them are shaped like Chinese
// characters: about as wide as tall, filling most of the line's height, and
// far larger than the other glyphs of the words the line reads surely (of
// those not under suspicion); without such glyphs to compare with (a name
// and a time of day read surely as capitals and digits, or no sure word at
// all), two such glyphs are needed before any counts.
class LineShapes
{
public:
    LineShapes(const Image &image, double scale, const LineBox &line, const Rect &body,
               const std::vector<bool> &suspect, bool compareWithSure)
        : m_ink(image.pix, body.top, body.bottom + 1)
        , m_glyphs(glyphsIn(m_ink, body.left, body.right))
    {
        // Tesseract's box of a line may reach far beyond its writing (a
        // time at the far end of a chat list's row, drawn lighter): the
        // line is no taller than its glyphs reach.
        int top = line.bottom, bottom = line.top;
        for (const Rect &glyph : m_glyphs)
            top = std::min(top, glyph.top), bottom = std::max(bottom, glyph.bottom);
        const int boxHeight = line.bottom - line.top + 1;
        const int reached = std::max(0, bottom - top) + 1;
        const int lineHeight = boxHeight > kBoxBeyondWriting * reached ? reached : boxHeight;
        m_glyphs = splitTouchingSquares(m_ink, m_glyphs, lineHeight);
        // A tab's icon beside its title (a filled disc, a globe) is as
        // square as a character, and round, as no character is.
        const auto squareFilling = [&](const Rect &glyph) {
            const double w = glyph.width(), h = glyph.height();
            return h >= kSquareLeast * w && h <= kSquareMost * w && std::min(w, h) >= kLineHeightShare * lineHeight
                && std::min(w, h) >= kSmallestCharacter * scale && !waisted(m_ink, glyph)
                && roundParts(m_ink, glyph).empty();
        };
        // Sure words whose glyphs are themselves square and fill the line
        // ("BAD" for 明天见) tell nothing of the line's Latin glyphs.
        std::vector<int> widths, heights;
        for (const Rect &glyph : m_glyphs) {
            const int centre = (glyph.left + glyph.right) / 2;
            for (size_t i = 0; i < line.words.size(); ++i) {
                const WordBox &word = line.words[i];
                if (!suspect[i] && !isUnsure(word) && centre >= word.left && centre <= word.right) {
                    if (!squareFilling(glyph)) {
                        widths.push_back(glyph.width());
                        heights.push_back(glyph.height());
                    }
                    break;
                }
            }
        }
        // One or two glyphs (a toolbar's menu button, its dots read as a
        // colon) tell nothing of how large the line's writing stands.
        const bool sure = compareWithSure && widths.size() >= kLeastSureGlyphs;
        m_compared = sure;
        // Of Latin glyphs, the tall ones (capitals, digits, ascenders) are a
        // quarter and more; a taller sign ("+" of a larger font beside them)
        // sets nothing.
        int tall = 0;
        if (sure) {
            std::vector<int> sorted = heights;
            std::sort(sorted.begin(), sorted.end());
            tall = sorted[sorted.size() * 3 / 4];
            // Words with few of them ("class FrameWorker:") have small
            // letters in their upper quarter too, and a capital W as tall
            // as the ascenders stood above that: the tall glyphs are then
            // those that stand well above the small letters, two at least.
            const int small = sorted[sorted.size() / 2];
            const auto firstTall = std::lower_bound(sorted.begin(), sorted.end(),
                                                    static_cast<int>(std::ceil(kAboveSmallLetters * small)));
            if (sorted.end() - firstTall >= 2)
                tall = std::max(tall, *(firstTall + (sorted.end() - firstTall) / 2));
        }
        if (sure) {
            std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
            std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        }
        const auto square = [&](const Rect &glyph) {
            return squareFilling(glyph)
                && (!sure
                    || (glyph.width() >= kWiderThanSure * widths[widths.size() / 2]
                        && glyph.height() >= kTallerThanSure * heights[heights.size() / 2]
                        && (glyph.height() >= kTallerThanTallAtLeast * tall
                            || glyph.width() >= kWiderThanSureFlat * widths[widths.size() / 2])
                        && glyph.height() <= kTallerThanSureAtMost * tall));
        };
        for (const Rect &glyph : m_glyphs)
            m_chinese.push_back(square(glyph));
        if (compareWithSure && !sure)
            keepSquaresSideBySide();
    }

    // Whether glyphs of the line's sure Latin writing were there to compare
    // with.
    bool compared() const { return m_compared; }

    // Whether a Chinese-shaped glyph lies in the columns [left, right), for
    // the most part.
    bool chineseIn(int left, int right) const
    {
        if (right <= left)
            return false;
        for (size_t g = 0; g < m_glyphs.size(); ++g) {
            const Rect &glyph = m_glyphs[g];
            const int shared = std::min(right, glyph.right + 1) - std::max(left, glyph.left);
            if (m_chinese[g] && 2 * shared >= std::min(glyph.width(), right - left))
                return true;
        }
        return false;
    }

    // Whether most glyphs in the columns [left, right) are shaped so.
    bool mostlyChineseIn(int left, int right) const
    {
        int glyphs = 0, chinese = 0;
        for (size_t g = 0; g < m_glyphs.size(); ++g) {
            const Rect &glyph = m_glyphs[g];
            const int shared = std::min(right, glyph.right + 1) - std::max(left, glyph.left);
            if (right > left && 2 * shared >= std::min(glyph.width(), right - left)) {
                ++glyphs;
                chinese += m_chinese[g] ? 1 : 0;
            }
        }
        return glyphs > 0 && 2 * chinese >= glyphs;
    }

private:
    // Without sure Latin glyphs to compare with, a square glyph alone says
    // little: a bold title's b and h, widened by their shadow, or a zero of a
    // broad monospace font, are as wide as tall and fill the line. Chinese
    // characters that the English model reads as garbage stand side by side,
    // with at most a mark (a comma) between them; those letters stand among
    // others of their word that are not square (the a and s of "bash"), and
    // a toolbar's icons stand a button's width apart.
    void keepSquaresSideBySide()
    {
        std::vector<bool> kept(m_chinese.size(), false);
        std::optional<size_t> previous; // the last glyph that is no mark
        for (size_t g = 0; g < m_glyphs.size(); ++g) {
            if (previous && m_chinese[*previous] && !m_chinese[g]
                && m_glyphs[g].height() < kMarkHeightShare * m_glyphs[*previous].height())
                continue;
            if (previous && m_chinese[*previous] && m_chinese[g]
                && m_glyphs[g].left - m_glyphs[*previous].right - 1
                    <= kSideBySideGap * std::min(m_glyphs[g].width(), m_glyphs[*previous].width()))
                kept[*previous] = kept[g] = true;
            previous = g;
        }
        m_chinese = std::move(kept);
    }

    InkMask m_ink;
    std::vector<Rect> m_glyphs;
    std::vector<bool> m_chinese;
    bool m_compared = false;
};

// What a group of words says: their confidence weighted by characters, and
// their Chinese characters.
struct GroupAnswer
{
    double confidence = 0;
    int characters = 0;
    int cjk = 0;

    void add(const WordBox &word)
    {
        const int n = characterCount(word.text);
        confidence = (confidence * characters + double(word.confidence) * n) / std::max(1, characters + n);
        characters += n;
        cjk += cjkCharacters(word.text);
    }
};

bool overlap(const WordBox &a, const WordBox &b)
{
    const int shared = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int narrower = std::max(1, std::min(a.right - a.left, b.right - b.left));
    return shared * 2 >= narrower;
}

} // namespace

bool isCjkModel(const std::string &language)
{
    return language.rfind("chi_", 0) == 0 || language.rfind("jpn", 0) == 0 || language.rfind("kor", 0) == 0;
}

bool isCjk(const std::string &text, size_t begin, size_t end)
{
    // A three-byte UTF-8 sequence in U+2E80..U+9FFF (CJK characters and
    // their punctuation) or U+FF00..U+FFEF (full-width forms such as "，").
    if (end <= begin || end - begin != 3)
        return false;
    const auto lead = static_cast<unsigned char>(text[begin]);
    const auto second = static_cast<unsigned char>(text[begin + 1]);
    return (lead >= 0xe2 && lead <= 0xe9 && !(lead == 0xe2 && second < 0xba)) || (lead == 0xef && second >= 0xbc);
}

int cjkCharacters(const std::string &text)
{
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = characterBytes(static_cast<unsigned char>(text[i]));
        if (i + length <= text.size() && isIdeograph(text, i, length))
            ++count;
        i += length;
    }
    return count;
}

bool looksChineseThroughout(const Pix *cell)
{
    const Image image(cell);
    if (manyStrokeShare(image, 0, 0, image.width - 1, image.height - 1) < kChineseThroughShare)
        return false;
    // A round glyph's middle columns cross four strokes too, an "@" its
    // ring's and its a's: a diff's hunk header (`@@ -10,9 +10,10 @@`) looked
    // Chinese through and through, as Chinese at 11 px does. Such columns
    // are no Chinese character's.
    const InkMask ink(cell, 0, image.height);
    std::vector<bool> round(static_cast<size_t>(image.width), false);
    bool anyRound = false;
    for (const Rect &glyph : glyphsIn(ink, 0, image.width - 1)) {
        for (const Rect &part : roundParts(ink, glyph)) {
            std::fill(round.begin() + part.left, round.begin() + part.right + 1, true);
            anyRound = true;
        }
    }
    return !anyRound || manyStrokeShare(image, 0, 0, image.width - 1, image.height - 1, round) >= kChineseThroughShare;
}

bool Sureness::sure() const
{
    return characters == 0 || (confidence >= kSureConfidence && unsureCharacters < kUnsureShare * characters);
}

bool Sureness::betterChineseThan(const Sureness &latin) const
{
    // A line of one character (a paragraph's last: 章。) is read by the
    // Chinese model surely, its small full stop less so, and by the English
    // one unsurely as a letter or two ("a.", "BR.").
    return (cjk >= kLeastCjk && confidence >= kSureConfidence && confidence > latin.confidence)
        || (cjk > 0 && !latin.sure() && cjkConfidence >= kSureConfidence && cjkConfidence > latin.confidence);
}

Sureness surenessOf(const std::vector<LineBox> &lines, Script script)
{
    Sureness sureness;
    double weighted = 0, cjkWeighted = 0;
    for (const LineBox &line : lines) {
        for (const WordBox &word : line.words) {
            if (script == Script::Chinese && isLatinWord(word.text))
                continue;
            const int characters = characterCount(word.text);
            weighted += word.confidence * characters;
            sureness.characters += characters;
            sureness.unsureCharacters += isUnsure(word) ? characters : 0;
            const int cjk = cjkCharacters(word.text);
            sureness.cjk += cjk;
            cjkWeighted += word.confidence * cjk;
        }
    }
    sureness.confidence = sureness.characters > 0 ? weighted / sureness.characters : 0;
    sureness.cjkConfidence = sureness.cjk > 0 ? cjkWeighted / sureness.cjk : 0;
    return sureness;
}

std::vector<Stretch> stretchesToReadAgain(const std::vector<LineBox> &lines, const Pix *pix, double scale,
                                          Script firstRead)
{
    std::vector<Stretch> stretches;
    const Image image(pix);
    for (size_t l = 0; l < lines.size(); ++l) {
        const LineBox &line = lines[l];
        const std::vector<WordBox> &words = line.words;
        const size_t n = words.size();
        std::vector<bool> candidate(n);
        for (size_t i = 0; i < n; ++i)
            candidate[i] = firstRead == Script::Latin ? isUnsure(words[i]) : isLatinWord(words[i].text);
        // A lone character that the Chinese model is unsure of, close
        // between two Latin words, is a ligature of theirs ("O 侍 ce" for
        // the ffi of "Office" in a serif font): read again with them.
        std::vector<bool> ligature(n, false);
        if (firstRead == Script::Chinese) {
            const int close = (line.bottom - line.top + 1) / 2;
            for (size_t i = 1; i + 1 < n; ++i) {
                if (!candidate[i] && candidate[i - 1] && candidate[i + 1] && isUnsure(words[i])
                    && characterCount(words[i].text) == 1 && cjkCharacters(words[i].text) == 1
                    && words[i].left - words[i - 1].right <= close && words[i + 1].left - words[i].right <= close)
                    candidate[i] = ligature[i] = true;
            }
        }
        // A short word read surely between two unsure ones is as likely a
        // piece of a Chinese character read as a letter ("A" for 日).
        if (firstRead == Script::Latin) {
            for (size_t i = 1; i + 1 < n; ++i) {
                if (!candidate[i] && candidate[i - 1] && candidate[i + 1] && characterCount(words[i].text) <= 2)
                    candidate[i] = true;
            }
        }
        const Rect body = bodyRows(line);
        std::optional<LineShapes> shapes;
        const auto chineseShapes = [&](int left, int right) {
            if (!shapes)
                shapes.emplace(image, scale, line, body, candidate, firstRead == Script::Latin);
            return shapes->chineseIn(left, right + 1);
        };
        const auto mostlyChineseShapes = [&](int left, int right) {
            if (!shapes)
                shapes.emplace(image, scale, line, body, candidate, firstRead == Script::Latin);
            return shapes->mostlyChineseIn(left, right + 1);
        };
        // On a line the Latin read is unsure of in places, or where it read
        // signs beyond ASCII, a word it read surely may still be a Chinese
        // character read as letters and signs ("RE" for 会在, "#®" for 发票),
        // when its pixels say so.
        const bool beyondAscii = std::any_of(words.begin(), words.end(), [](const WordBox &word) {
            return std::any_of(word.text.begin(), word.text.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        });
        // So may a short line read surely through and through (a name and
        // a time of day, "PER 21:47" for 昨天 21:47), where glyphs of its
        // own Latin writing tell how large Chinese ones would stand.
        const bool anyCandidate = std::find(candidate.begin(), candidate.end(), true) != candidate.end();
        const bool shortLine = n <= kShortLineWords;
        if (firstRead == Script::Latin && (beyondAscii || anyCandidate || shortLine)) {
            chineseShapes(0, -1);
            if (beyondAscii || anyCandidate || shapes->compared()) {
                for (size_t i = 0; i < n; ++i)
                    candidate[i] = candidate[i] || chineseShapes(words[i].left, words[i].right);
            }
        }
        // Between neighbouring lines of a block, a stretch reaches halfway.
        const LineReach reach = reachOf(lines, l);
        const int pad = reach.pad;
        // From the words that stay on either side, or beyond the line's ends;
        // Tesseract's boxes of the words it misread may overlap their
        // neighbours', so the stretch holds its own words' boxes whole.
        const auto leftOf = [&](size_t i) {
            return std::min(words[i].left, i > 0 ? words[i - 1].right + 1 : std::min(line.left, words[i].left) - pad);
        };
        const auto rightOf = [&](size_t end) {
            return std::max(words[end - 1].right,
                            end < n ? words[end].left - 1 : std::max(line.right, words[end - 1].right) + pad);
        };
        for (size_t i = 0; i < n;) {
            if (!candidate[i]) {
                ++i;
                continue;
            }
            size_t begin = i, end = i;
            while (end < n && candidate[end])
                ++end;
            // What the Chinese model reads as Latin letters, yet is shaped like
            // Chinese characters, the English model would read no better.
            // (A ligature's glyph may well be as wide as tall: "ffi" of a
            // serif font.)
            bool readAgain = true;
            for (size_t k = begin; firstRead == Script::Chinese && readAgain && k < end; ++k)
                readAgain = ligature[k] || !mostlyChineseShapes(words[k].left, words[k].right);
            if (firstRead == Script::Latin) {
                readAgain = chineseShapes(leftOf(begin), rightOf(end));
                // Neighbours read surely that hold Chinese shapes of their
                // own are more of the same run ("jt R" of 北京和上海).
                while (readAgain && begin > 0 && !candidate[begin - 1]
                       && chineseShapes(words[begin - 1].left, words[begin - 1].right))
                    --begin;
                while (readAgain && end < n && !candidate[end] && chineseShapes(words[end].left, words[end].right))
                    ++end;
                while (end < n && candidate[end])
                    ++end;
            }
            Stretch stretch;
            stretch.line = l;
            stretch.first = begin;
            stretch.last = end;
            stretch.left = std::max(0, leftOf(begin));
            stretch.right = std::min(image.width - 1, rightOf(end));
            stretch.top = std::max(0, reach.top);
            stretch.bottom = std::min(image.height - 1, reach.bottom);
            if (readAgain && stretch.right > stretch.left && stretch.bottom > stretch.top) {
                // Only the Chinese answer of a group weighs its shapes.
                for (size_t k = begin; firstRead == Script::Latin && k < end; ++k)
                    stretch.chineseShaped.push_back(chineseShapes(words[k].left, words[k].right));
                stretches.push_back(std::move(stretch));
            }
            i = end;
        }
    }
    return stretches;
}

int takeSurerWords(LineBox *line, const Stretch &stretch, const std::vector<WordBox> &second, Script secondScript)
{
    std::vector<WordBox> &words = line->words;
    const size_t firstCount = stretch.last - stretch.first;
    // Groups: words of either read joined by overlaps, in reading order.
    std::vector<int> firstGroup(firstCount, -1), secondGroup(second.size(), -1);
    int groups = 0;
    for (size_t s = 0; s < second.size(); ++s) {
        for (size_t f = 0; f < firstCount; ++f) {
            if (!overlap(words[stretch.first + f], second[s]))
                continue;
            if (secondGroup[s] < 0 && firstGroup[f] < 0) {
                secondGroup[s] = firstGroup[f] = groups++;
            } else if (secondGroup[s] < 0) {
                secondGroup[s] = firstGroup[f];
            } else if (firstGroup[f] < 0) {
                firstGroup[f] = secondGroup[s];
            } else if (firstGroup[f] != secondGroup[s]) {
                const int from = firstGroup[f], to = secondGroup[s];
                std::replace(firstGroup.begin(), firstGroup.end(), from, to);
                std::replace(secondGroup.begin(), secondGroup.end(), from, to);
            }
        }
        // A word that the first read missed altogether is a group of its own.
        if (secondGroup[s] < 0)
            secondGroup[s] = groups++;
    }
    std::vector<GroupAnswer> firstAnswers(groups), secondAnswers(groups);
    std::vector<bool> chineseShaped(groups);
    for (size_t f = 0; f < firstCount; ++f) {
        if (firstGroup[f] >= 0) {
            firstAnswers[firstGroup[f]].add(words[stretch.first + f]);
            if (f < stretch.chineseShaped.size() && stretch.chineseShaped[f])
                chineseShaped[firstGroup[f]] = true;
        }
    }
    for (size_t s = 0; s < second.size(); ++s)
        secondAnswers[secondGroup[s]].add(second[s]);
    std::vector<bool> taken(groups);
    for (int g = 0; g < groups; ++g) {
        const GroupAnswer &a = firstAnswers[g];
        const GroupAnswer &b = secondAnswers[g];
        // The stretch's pixels hold Chinese shapes: its Chinese answer is
        // taken where it is sure or the Latin one is no surer, and always
        // over glyphs shaped like Chinese characters. There the Latin read
        // is garbage however sure it is ("RE" for 会在, "BR." for 目录),
        // while the Chinese model reads a few characters cut out of their
        // line rightly with little confidence ("运行" at 9). Where both
        // answers are Latin letters, the Chinese model's is taken when it is
        // far surer ("SQLite" for "sqlite").
        //
        // Latin words read surely give way to a lone character only where
        // it is sure and over a glyph shaped like a Chinese character ("#1"
        // for 和): a "+" of a table, read as 十, is no larger than the
        // letters beside it.
        if (secondScript == Script::Chinese && b.cjk > 0) {
            taken[g] = a.confidence >= kSureWord && b.cjk < kLeastCjk
                ? chineseShaped[g] && b.confidence >= kSureGroup
                : chineseShaped[g] || b.confidence >= kSureGroup || b.confidence >= a.confidence;
        } else if (secondScript == Script::Chinese) {
            taken[g] = b.characters > 0 && b.confidence >= kSureWord && b.confidence >= a.confidence + kFarSurer;
        }
        // The Chinese model is too sure of Latin letters it misreads
        // ("terminat"): the English answer is taken when the English model
        // trusts it and is about as sure, in place of words of the first
        // read. What it reads beside them is the edge of a neighbouring
        // Chinese character.
        else if (secondScript == Script::Latin)
            taken[g] = a.characters > 0 && b.cjk == 0 && b.characters > 0 && b.confidence >= kSureGroup
                && b.confidence + kLatinMargin >= a.confidence;
    }
    std::vector<WordBox> merged;
    int replaced = 0;
    for (size_t f = 0; f < firstCount; ++f) {
        WordBox &word = words[stretch.first + f];
        if (firstGroup[f] >= 0 && taken[firstGroup[f]])
            ++replaced;
        else
            merged.push_back(std::move(word));
    }
    for (size_t s = 0; s < second.size(); ++s) {
        if (taken[secondGroup[s]])
            merged.push_back(second[s]);
    }
    std::stable_sort(merged.begin(), merged.end(), [](const WordBox &a, const WordBox &b) { return a.left < b.left; });
    words.erase(words.begin() + static_cast<long>(stretch.first), words.begin() + static_cast<long>(stretch.last));
    words.insert(words.begin() + static_cast<long>(stretch.first), merged.begin(), merged.end());
    return replaced;
}

} // namespace visionstandin::detail
