#pragma once

// Splits a screen into full-width bands of text that can be recognised on
// their own: at rows that carry no writing, only long vertical structure such
// as the border of a side panel or a scroll bar. Recognising bands instead of
// the whole frame lets several recognisers share one frame, and lets a band
// whose pixels were seen before (scrolled text) reuse its earlier lines.

#include <cstdint>
#include <vector>

struct Pix;

namespace visionstandin::detail {

struct Band
{
    int top = 0;    // first row of the band, in the frame
    int height = 0; // rows, separator rows around the writing included
    // Columns that hold the band's writing, with a small margin: outside
    // them the band shows only background and structure, such as a window
    // border whose shade changes with the focus.
    int left = 0;
    int right = 0; // one past the last column
    // The rows that hold writing, without the separator rows around them:
    // how many of those a band gets depends on its neighbours, which change
    // as text scrolls past.
    int writingTop = 0;
    int writingHeight = 0;
};

struct BandRules
{
    // Neighbouring pixels that differ by this much form an edge.
    int edgeContrast = 32;
    // An edge that continues straight down for this many rows is a frame or
    // panel border, not writing.
    int structureRows = 96;
    // A row with at most this many other edges separates bands.
    int strayEdges = 2;
    // Writing this short (an i's dot, an underline) belongs to its neighbour
    // when the gap to it is at most mergeGap rows.
    int shortWriting = 4;
    int mergeGap = 3;
    // Separator rows kept on each side of the writing.
    int padding = 3;
};

// Bands in top-to-bottom order; rows between them hold no writing. A frame
// without separator rows is one band.
std::vector<Band> findBands(const Pix *gray, const BandRules &rules = {});

struct Cell
{
    int left = 0;
    int width = 0;
};

// A band's parts between vertical lines that cross all of its rows, such as
// a side panel's border: text on either side has its own line pitch, and
// Tesseract reads a block of text well only when its lines share one. A band
// without such lines is one cell of the band's width.
std::vector<Cell> findCells(const Pix *gray, const Band &band, const BandRules &rules = {});

} // namespace visionstandin::detail
