#pragma once

// Splits a screen into full-width bands of text that can be recognised on
// their own: at rows that carry no writing, only long vertical structure such
// as the border of a side panel or a scroll bar. Recognising bands instead of
// the whole frame lets several recognisers share one frame, and lets a band
// whose pixels were seen before (scrolled text) reuse its earlier lines.
//
// A band is exactly the pixels that are read: its writing's rows with a row
// of ground on either side, and the columns from its first to its last
// writing, with a small margin. Nothing
// around it (the separator rows, a window border beside it) is handed to the
// recogniser, so the same pixels always give the same lines.

#include <array>
#include <cstdint>
#include <vector>

struct Pix;

namespace visionstandin::detail {

struct Band
{
    int top = 0;    // first row of the band, in the frame
    int height = 0; // rows of writing and the row of ground on either side
    // Columns that hold the band's writing, with a small margin: outside
    // them the band shows only background and structure, such as a window
    // border whose shade changes with the focus.
    int left = 0;
    int right = 0; // one past the last column
    // The row above (below) the writing is the first (last) row of the
    // neighbouring band's writing, not ground: lines on fills that meet
    // (search hits in reverse video on neighbouring lines of a terminal).
    bool neighbourAbove = false, neighbourBelow = false;
};

struct BandRules
{
    // Neighbouring pixels that differ by this much form an edge.
    int edgeContrast = 32;
    // An edge that continues straight down for this many rows is a frame or
    // panel border, not writing.
    int structureRows = 96;
    // Rows without the edge that such a line may cross (a table's rule).
    int structureGap = 2;
    // A row with more edges than this is a row of writing; one with fewer,
    // but some, holds a mark such as an underscore, an accent or the tail of
    // a comma, which belongs to the writing it touches.
    int strayEdges = 2;
    // A mark reaches across at most this many times the height of the
    // writing it touches (an underscore or two), and one that touches no
    // writing at most this many columns: farther is a rule.
    int markSpanPerRow = 3;
    int longestLoneMark = 48;
    // Writing this short (an i's dot, an underscore) belongs to its
    // neighbour when the gap to it is at most mergeGap rows.
    int shortWriting = 4;
    int mergeGap = 3;
    // A mark this thin that lies at most this share of the height of the
    // writing above below it, and more than a row above the writing below,
    // hangs from the writing above (an underscore under a line without
    // descenders).
    int thinMark = 2;
    double descentPerRow = 0.4;
    // Such a mark with a stroke at least this share of the height of the
    // writing above, and this many columns, is an underscore, which hangs
    // from it even a row above the writing below.
    double strokePerRow = 0.45;
    int shortestStroke = 5;
    // A short line whose glyphs all leave a blank row at one height (a
    // paragraph's last line that holds only 音, which is 立 over 日) is up
    // to mostPieces runs of writing over the same columns, at most
    // splitGapPerRow of a line's height apart (and at least a row), each
    // shorter than pieceOfLine of the lines around it and together as tall
    // as they are, within lineLikeness.
    int mostPieces = 3;
    double splitGapPerRow = 0.08;
    double pieceOfLine = 0.85;
    double lineLikeness = 0.15;
    // A gap between pieces of writing at least this many times the band's
    // height (about three characters) that is empty over all its rows
    // separates two columns of text.
    double gutterPerRow = 1.6;
    int leastGutter = 12;
    int mostGutter = 64;
    // Writing on either side of such a gutter spans at least this many times
    // the band's height (about six characters).
    double partPerRow = 3;
    // A box's side may lack its edge in this many rows of a band (the
    // ground above and below the box), and in this share of the band's
    // height at either end, at its rounded corners. A band at least
    // shortestBox rows tall may be a box around one line, whose writing
    // spans at most boxedWriting of it.
    int boxCornerRows = 2;
    double roundedCornerPerRow = 0.2;
    int shortestBox = 24;
    double boxedWriting = 0.75;
};

// Bands in top-to-bottom order; rows between them hold no writing.
std::vector<Band> findBands(const Pix *gray, const BandRules &rules = {});

struct Cell
{
    int left = 0;
    int width = 0;
    // The rows its writing spans, with a row of ground either way: the
    // band's, or inside a box around one line, the line's.
    int writingRows = 0;
};

// A band's parts between vertical lines that cross all of its rows, such as
// a side panel's border, and between gutters where nothing is written over
// all its rows, such as the gap between two columns of a page: text on either
// side has its own line pitch and its own sentences, and Tesseract reads a
// block of text well only when its lines share one. Cells lie within the
// band's columns, left to right; a band without such lines or gutters is one
// cell.
std::vector<Cell> findCells(const Pix *gray, const Band &band, const BandRules &rules = {});

// How many pixels of the rectangle have each gray value.
std::array<int, 256> histogramOf(const Pix *gray, int left, int top, int width, int height);
// The gray value that most pixels of a histogram have.
int mostCommonValue(const std::array<int, 256> &histogram);
// The gray value that covers most of the band: its ground.
int groundOf(const Pix *gray, const Band &band);

} // namespace visionstandin::detail
