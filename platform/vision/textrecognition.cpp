#include "textrecognition.h"
#include "textrecognition_control.h"

#include "bandcache.h"
#include "bandsplitter.h"
#include "canvas.h"
#include "grayframe.h"
#include "ink.h"
#include "inlineopenmp.h"
#include "pixholder.h"
#include "recognizerpool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using visionstandin::ScriptedLine;
using visionstandin::ScriptedResult;
using namespace visionstandin::detail;

struct _TextRecognitionModelConfig
{
    std::string name;
    int deployType = 0;
};

// A recognised line holds exactly what a scripted one gives.
struct _TextLine : ScriptedLine {};

struct _TextRecognitionResult
{
    bool hasLineArray = true;
    std::vector<_TextLine> lines;
    std::vector<_TextLine *> handles;
};

namespace {

// Waiting work is bounded by the bytes it holds, not by a count: bursts of
// kept frames are the screens that matter, and each must get its text.
constexpr size_t kWaitingBudgetBytes = 64u << 20;
// Blank margin around a band, in the band's own background: Tesseract reads
// text that lies close to the image's edge poorly.
constexpr int kBandBorder = 10;
// Rows of writing below which a band's text is small: Tesseract reads small
// screen text best from a copy at one and a half times the size (as well as
// from one at twice the size, for less work), large text best as it is.
constexpr int kSmallTextRows = 28;
constexpr double kSmallTextScale = 1.5;

struct Controls
{
    std::mutex mutex;
    std::condition_variable changed;
    bool createFails = false;
    int initResult = 0;
    bool holdInit = false;
    int refuseCount = 0;
    std::deque<ScriptedResult> scripts;
    int delayMs = 0;
    bool holdResults = false;
    bool synchronous = false;
    std::string languages = "eng+chi_sim";
    size_t waitingBudget = kWaitingBudgetBytes;
    bool wholeFrame = false;
    bool openMpTeams = false;
    int failingRow = -1;
    int accepted = 0;
    int delivered = 0;
    int recognisedBands = 0;
    std::map<std::string, int> cellsAnsweredIn;
    int cellsReadTwice = 0;
    int wordsReadAgain = 0;
    int linesLookedAgain = 0;
    int looksTaken = 0;
    int waiting = 0;
    int sessions = 0;
    bool printStats = false;
};

// Never destroyed: the program's process-wide AI objects release their
// sessions in their destructors at exit, which may run after a function-local
// static of this file is gone.
// LUMENTRAC_STANDIN_VISION_OLD_WAY=1 recognises as the stand-in did before
// bands: the whole frame at once, with Tesseract's OpenMP teams. Only the
// benchmarks of the whole program set it, to compare in one run.
// LUMENTRAC_STANDIN_VISION_STATS=1 prints, per submission, what it cost:
// bands found, answered from the cache and read, and the CPU time of each
// step, on the session's worker and on the recognisers.
Controls *makeControls()
{
    auto *controls = new Controls;
    const char *oldWay = std::getenv("LUMENTRAC_STANDIN_VISION_OLD_WAY");
    controls->wholeFrame = controls->openMpTeams = oldWay && std::strcmp(oldWay, "1") == 0;
    const char *stats = std::getenv("LUMENTRAC_STANDIN_VISION_STATS");
    controls->printStats = stats && std::strcmp(stats, "1") == 0;
    return controls;
}

Controls &controls()
{
    static Controls *instance = makeControls();
    return *instance;
}

struct Submission
{
    std::vector<unsigned char> bytes;
    bool scripted = false;
    ScriptedResult script;
};

std::unique_ptr<_TextRecognitionResult> fromScript(const ScriptedResult &script)
{
    if (script.kind == ScriptedResult::Kind::NullResult)
        return nullptr;
    auto result = std::make_unique<_TextRecognitionResult>();
    result->hasLineArray = script.kind == ScriptedResult::Kind::Lines;
    for (const ScriptedLine &line : script.lines)
        result->lines.push_back({line});
    return result;
}

// The key under which the lines of the columns [left, right) of a band are
// cached: their place across the frame, the band's height (which sets the
// scale they are read at) and every pixel of them. A band's key covers its
// columns of writing, which are exactly the pixels its cells are cut from; a
// cell's key, tagged apart from a band's, covers the cell, which is all that
// is handed to Tesseract for it. Scrolled text keeps its place across the
// frame and its pixels, a band moved sideways does not.
BandKey keyOf(const Pix *gray, const Band &band, int left, int right, bool cell)
{
    BandKeyHasher hasher;
    const int32_t shape[4] = {left, right, band.height, cell ? 1 : 0};
    hasher.add(reinterpret_cast<const uint8_t *>(shape), sizeof shape);
    std::vector<uint8_t> row(static_cast<size_t>(right - left));
    const int wpl = static_cast<int>(pixGetWpl(const_cast<Pix *>(gray)));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    for (int y = band.top; y < band.top + band.height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = left; x < right; ++x)
            row[x - left] = static_cast<uint8_t>(GET_DATA_BYTE(line, x));
        hasher.add(row.data(), row.size());
    }
    return hasher.key();
}

// The cell as dark writing on a light ground, in a blank margin of its
// ground: light writing (a dark theme) is turned here once, instead of
// Tesseract reading every line it is unsure of a second time inverted.
std::shared_ptr<Pix> cellImage(Pix *gray, const Band &band, const Cell &cell, int border)
{
    Box *box = boxCreate(cell.left, band.top, cell.width, band.height);
    PixPtr rows(pixClipRectangle(gray, box, nullptr));
    boxDestroy(&box);
    if (!rows)
        return nullptr;
    // A neighbour's writing in the row that stands for the ground between
    // two lines would be turned into ink against this cell's fills.
    if (band.neighbourAbove || band.neighbourBelow) {
        const int height = static_cast<int>(pixGetHeight(rows.get()));
        const int ground = mostCommonValue(histogramOf(rows.get(), 0, 0, cell.width, height));
        const auto toGround = [&](int y) {
            l_uint32 *line = pixGetData(rows.get()) + static_cast<size_t>(y) * pixGetWpl(rows.get());
            for (int x = 0; x < cell.width; ++x)
                SET_DATA_BYTE(line, x, ground);
        };
        if (band.neighbourAbove)
            toGround(0);
        if (band.neighbourBelow)
            toGround(height - 1);
    }
    const int ground = toWritingOnLight(rows.get());
    return sharedPix(pixAddBorder(rows.get(), border, static_cast<l_uint32>(ground)));
}

// Lines moved by (dx, dy) and kept inside the frame.
std::vector<RecognisedLine> moved(const std::vector<RecognisedLine> &lines, int dx, int dy, int width, int height)
{
    std::vector<RecognisedLine> result;
    result.reserve(lines.size());
    for (RecognisedLine line : lines) {
        line.left = std::clamp(line.left + dx, 0, width);
        line.right = std::clamp(line.right + dx, 0, width);
        line.top = std::clamp(line.top + dy, 0, height);
        line.bottom = std::clamp(line.bottom + dy, 0, height);
        result.push_back(std::move(line));
    }
    return result;
}

// What one submission cost, for LUMENTRAC_STANDIN_VISION_STATS: the CPU
// time of the session's worker by step, and of the recognisers.
struct Stats
{
    // Off, nothing is timed: the clock is a system call, and marks are made
    // for every band.
    explicit Stats(bool enabled)
        : enabled(enabled)
        , last(enabled ? threadCpuSeconds() : 0)
    {
    }

    const bool enabled;
    double decode = 0, bands = 0, keys = 0, cells = 0, lines = 0;
    double last;

    // Adds the time since the last mark to `step`, if any.
    void mark(double *step)
    {
        if (!enabled)
            return;
        const double now = threadCpuSeconds();
        if (step)
            *step += now - last;
        last = now;
    }

    template<typename Pieces>
    void print(const std::vector<Band> &found, const Pieces &pieces, const Batch &batch) const
    {
        int cached = 0, cachedCells = 0, read = 0, twice = 0, wordsAgain = 0, linesLooked = 0, looks = 0;
        double recognisers = 0;
        for (const auto &piece : pieces) {
            cached += piece.cached ? 1 : 0;
            for (const auto &part : piece.parts)
                cachedCells += part.job < 0 ? 1 : 0;
        }
        for (const BandJob &job : batch.jobs) {
            ++read;
            twice += job.reads > 1 ? 1 : 0;
            wordsAgain += job.wordsReadAgain;
            linesLooked += job.linesLookedAgain;
            looks += job.looksTaken;
            recognisers += job.cpuSeconds;
        }
        std::fprintf(stderr,
                     "vision stats: %zu bands, %d from the cache, %d cells read, %d read twice, %d words read again,"
                     " %d Chinese lines looked at again in %d looks, %d cells from the cache; CPU ms: decode to grey %.1f, bands %.1f,"
                     " keys %.1f, cells %.1f, lines %.1f, recognisers %.1f\n",
                     found.size(), cached, read, twice, wordsAgain, linesLooked, looks, cachedCells, 1e3 * decode, 1e3 * bands, 1e3 * keys,
                     1e3 * cells, 1e3 * lines, 1e3 * recognisers);
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (const auto &part : pieces[i].parts) {
                if (part.job < 0)
                    continue;
                const BandJob &job = batch.jobs[part.job];
                std::fprintf(stderr, "vision stats:   read band at %d+%d, cell %d+%d, %zu lines in %s, %d reads, %.1f ms\n",
                             found[i].top, found[i].height, part.cell.left, part.cell.width, job.lines.size(),
                             job.language.c_str(), job.reads, 1e3 * job.cpuSeconds);
            }
        }
    }
};

} // namespace

struct _TextRecognitionSession
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Submission> waiting;
    size_t waitingBytes = 0;
    std::atomic<bool> stopping{false};
    bool ready = false;
    std::thread worker;
    TextRecognitionResultCallback callback = nullptr;
    void *userData = nullptr;
    _TextRecognitionModelConfig config;
    RecognizerPool *pool = nullptr;
    // The batch being recognised, so that destruction can cut it short.
    Batch *running = nullptr;

    // One submission at a time goes through recognition (the worker, or a
    // caller in synchronous mode); the cache belongs to it.
    std::mutex recognitionMutex;
    BandCache cache;

    std::unique_ptr<_TextRecognitionResult> recognise(const std::vector<unsigned char> &bytes, bool *cancelled)
    {
        *cancelled = false;
        auto result = std::make_unique<_TextRecognitionResult>();
        bool wholeFrame = false;
        int failingRow = -1;
        bool openMpTeams = false;
        bool printStats = false;
        {
            std::lock_guard<std::mutex> lock(controls().mutex);
            wholeFrame = controls().wholeFrame;
            failingRow = controls().failingRow;
            openMpTeams = controls().openMpTeams;
            printStats = controls().printStats;
        }
        Stats stats(printStats);
        PixPtr gray = grayFrameOf(bytes.data(), bytes.size());
        stats.mark(&stats.decode);
        if (!gray) {
            result->hasLineArray = false;
            return result;
        }
        const int width = static_cast<int>(pixGetWidth(gray.get()));
        const int height = static_cast<int>(pixGetHeight(gray.get()));

        std::lock_guard<std::mutex> recognitionLock(recognitionMutex);
        stats.mark(nullptr);
        // A canvas's dots or dashes are ground for every stage that follows.
        clearCanvas(gray.get());
        // The old way recognises the frame as one image, without a cache.
        const std::vector<Band> bands = wholeFrame ? std::vector<Band>{{0, height, 0, width}} : findBands(gray.get());
        stats.mark(&stats.bands);
        struct Piece
        {
            BandKey key;
            bool cached = false;
            std::vector<RecognisedLine> lines; // relative to the band's top
            // The band's cells, left to right: read now (job >= 0) or
            // answered from the cache (lines), when the band has several.
            struct Part
            {
                Cell cell;
                int job = -1;
                int border = 0;
                bool keyed = false; // cached apart from its band
                BandKey key;
                std::vector<RecognisedLine> lines;
            };
            std::vector<Part> parts;
        };
        std::vector<Piece> pieces(bands.size());
        Batch batch;
        batch.openMpTeams = openMpTeams;
        for (size_t i = 0; i < bands.size(); ++i) {
            const Band &band = bands[i];
            Piece &piece = pieces[i];
            if (!wholeFrame) {
                piece.key = keyOf(gray.get(), band, band.left, band.right, false);
                const std::vector<RecognisedLine> *lines = cache.find(piece.key);
                stats.mark(&stats.keys);
                if (lines) {
                    piece.cached = true;
                    piece.lines = *lines;
                    continue;
                }
            }
            const std::vector<Cell> cells = wholeFrame ? std::vector<Cell>{{0, width}} : findCells(gray.get(), band);
            const int border = wholeFrame ? 0 : kBandBorder;
            // A band of small text holds one line: its rows of writing end
            // where the next line's begin. So does a cell whose band a box
            // around its line makes tall (an input field).
            const auto smallText = [&](const Cell &cell) {
                return !wholeFrame && cell.writingRows < kSmallTextRows;
            };
            // The cells of a table's row or of a terminal's columns come back
            // in other rows and other frames (a status, a city, a user
            // name): each is kept apart as well, beside its band.
            const bool cellsApart = cells.size() > 1;
            for (const Cell &cell : cells) {
                Piece::Part part;
                part.cell = cell;
                part.border = border;
                if (cellsApart) {
                    part.keyed = true;
                    part.key = keyOf(gray.get(), band, cell.left, cell.left + cell.width, true);
                    if (const std::vector<RecognisedLine> *lines = cache.find(part.key)) {
                        part.lines = *lines;
                        piece.parts.push_back(std::move(part));
                        continue;
                    }
                }
                part.job = static_cast<int>(batch.jobs.size());
                piece.parts.push_back(std::move(part));
                BandJob job;
                // The old way hands Tesseract the frame as it is, read with
                // every language at once.
                job.image = wholeFrame ? sharedPix(pixClone(gray.get())) : cellImage(gray.get(), band, cell, border);
                job.darkOnLight = !wholeFrame;
                job.allLanguagesAtOnce = wholeFrame;
                // The old way read the whole frame at twice its size.
                job.scale = wholeFrame ? 2 : smallText(cell) ? kSmallTextScale : 1;
                job.singleLine = smallText(cell);
                job.injectFailure = failingRow >= band.top && failingRow < band.top + band.height;
                batch.jobs.push_back(std::move(job));
            }
            stats.mark(&stats.cells);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                batch.cancelled = true;
            running = &batch;
        }
        stats.mark(nullptr);
        const bool complete = pool->run(batch);
        stats.mark(nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = nullptr;
        }
        if (!complete || stopping) {
            *cancelled = true;
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(controls().mutex);
            for (const Piece &piece : pieces) {
                const bool read = std::any_of(piece.parts.begin(), piece.parts.end(),
                                              [](const Piece::Part &part) { return part.job >= 0; });
                controls().recognisedBands += read ? 1 : 0;
            }
            for (const BandJob &job : batch.jobs) {
                ++controls().cellsAnsweredIn[job.language];
                controls().cellsReadTwice += job.reads > 1 ? 1 : 0;
                controls().wordsReadAgain += job.wordsReadAgain;
                controls().linesLookedAgain += job.linesLookedAgain;
                controls().looksTaken += job.looksTaken;
            }
        }

        for (size_t i = 0; i < bands.size(); ++i) {
            Piece &piece = pieces[i];
            bool failed = false;
            for (Piece::Part &part : piece.parts) {
                if (part.job >= 0) {
                    const BandJob &job = batch.jobs[part.job];
                    // A failed cell answers without lines; its band is read
                    // again when it comes back.
                    failed |= job.failed;
                    part.lines = moved(job.lines, part.cell.left - part.border, -part.border,
                                       part.cell.left + part.cell.width, bands[i].height);
                    if (!job.failed && part.keyed)
                        cache.insert(part.key, part.lines);
                }
                piece.lines.insert(piece.lines.end(), part.lines.begin(), part.lines.end());
            }
            if (!wholeFrame && !piece.cached && !failed)
                cache.insert(piece.key, piece.lines);
            for (const RecognisedLine &line : moved(piece.lines, 0, bands[i].top, width, height)) {
                result->lines.push_back({{true, line.text, true,
                                          {line.left, line.top, line.right, line.top, line.right, line.bottom,
                                           line.left, line.bottom}}});
            }
        }
        stats.mark(&stats.lines);
        if (printStats)
            stats.print(bands, pieces, batch);
        return result;
    }

    std::unique_ptr<_TextRecognitionResult> answer(const Submission &submission, bool *cancelled)
    {
        *cancelled = false;
        if (submission.scripted)
            return fromScript(submission.script);
        return recognise(submission.bytes, cancelled);
    }

    void deliver(_TextRecognitionResult *result)
    {
        if (result) {
            result->handles.clear();
            for (_TextLine &line : result->lines)
                result->handles.push_back(&line);
        }
        TextRecognitionResultCallback function;
        void *data;
        {
            std::lock_guard<std::mutex> lock(mutex);
            function = callback;
            data = userData;
        }
        {
            std::lock_guard<std::mutex> lock(controls().mutex);
            ++controls().delivered;
        }
        if (function)
            function(result, data);
    }

    // Waits out the test controls' hold and delay; false when stopping.
    bool pauseBeforeAnswer()
    {
        Controls &c = controls();
        std::unique_lock<std::mutex> lock(c.mutex);
        c.changed.wait(lock, [&] { return stopping || !c.holdResults; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.delayMs);
        c.changed.wait_until(lock, until, [&] { return stopping.load(); });
        return !stopping;
    }

    void run()
    {
        for (;;) {
            Submission submission;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !waiting.empty(); });
                if (stopping)
                    return;
                submission = std::move(waiting.front());
                waiting.pop_front();
                waitingBytes -= submission.bytes.size();
            }
            {
                std::lock_guard<std::mutex> lock(controls().mutex);
                --controls().waiting;
            }
            if (!pauseBeforeAnswer())
                return;
            bool cancelled = false;
            auto result = answer(submission, &cancelled);
            if (stopping)
                return;
            // Cancelled without a stop only when the recognisers stopped at
            // process exit: nothing can be recognised any more.
            if (!cancelled)
                deliver(result.get());
        }
    }
};

namespace visionstandin {

ScriptedResult linesResult(const std::vector<std::string> &texts)
{
    ScriptedResult result;
    int32_t y = 0;
    for (const std::string &text : texts) {
        result.lines.push_back({true, text, true, {0, y, 100, y, 100, y + 20, 0, y + 20}});
        y += 30;
    }
    return result;
}

ScriptedResult noLineArrayResult()
{
    ScriptedResult result;
    result.kind = ScriptedResult::Kind::NoLineArray;
    return result;
}

ScriptedResult nullResult()
{
    ScriptedResult result;
    result.kind = ScriptedResult::Kind::NullResult;
    return result;
}

void reset()
{
    Controls &c = controls();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.createFails = false;
        c.initResult = 0;
        c.holdInit = false;
        c.refuseCount = 0;
        c.scripts.clear();
        c.delayMs = 0;
        c.holdResults = false;
        c.synchronous = false;
        c.languages = "eng+chi_sim";
        c.waitingBudget = kWaitingBudgetBytes;
        c.wholeFrame = false;
        c.openMpTeams = false;
        c.failingRow = -1;
        c.accepted = 0;
        c.delivered = 0;
        c.recognisedBands = 0;
        c.cellsAnsweredIn.clear();
        c.cellsReadTwice = 0;
        c.wordsReadAgain = 0;
        c.linesLookedAgain = 0;
        c.looksTaken = 0;
    }
    c.changed.notify_all();
    RecognizerPool::setIdlePolicy(RecognizerPool::defaultIdleSeconds(), true);
}

template<typename Change>
static void changeControls(Change change)
{
    {
        std::lock_guard<std::mutex> lock(controls().mutex);
        change(controls());
    }
    controls().changed.notify_all();
}

void setCreateFails(bool fails) { changeControls([&](Controls &c) { c.createFails = fails; }); }
void setInitResult(int code) { changeControls([&](Controls &c) { c.initResult = code; }); }
void holdInitialisation(bool hold) { changeControls([&](Controls &c) { c.holdInit = hold; }); }
void refuseNextSubmissions(int count) { changeControls([&](Controls &c) { c.refuseCount = count; }); }
void appendScriptedResult(const ScriptedResult &result) { changeControls([&](Controls &c) { c.scripts.push_back(result); }); }
void clearScriptedResults() { changeControls([](Controls &c) { c.scripts.clear(); }); }
void setRecognitionDelayMs(int ms) { changeControls([&](Controls &c) { c.delayMs = ms; }); }
void holdResults(bool hold) { changeControls([&](Controls &c) { c.holdResults = hold; }); }
void setSynchronous(bool synchronous) { changeControls([&](Controls &c) { c.synchronous = synchronous; }); }
void setLanguages(const std::string &languages) { changeControls([&](Controls &c) { c.languages = languages; }); }
void setWaitingBudgetBytes(size_t bytes) { changeControls([&](Controls &c) { c.waitingBudget = bytes; }); }
void setWholeFrameRecognition(bool wholeFrame) { changeControls([&](Controls &c) { c.wholeFrame = wholeFrame; }); }
void setOpenMpTeams(bool teams) { changeControls([&](Controls &c) { c.openMpTeams = teams; }); }
unsigned long openMpRegionsRunInline() { return detail::openMpRegionsRunInline(); }
void failBandsCoveringRow(int row) { changeControls([&](Controls &c) { c.failingRow = row; }); }

RecognizerCounts recognizerCounts(const std::string &languages, const std::string &model)
{
    return RecognizerPool::countsOf(languages, model);
}

int sharedModelsPerLanguage()
{
    return sharedModelsForPool(poolSizeOfThisMachine());
}

void setRecognizerIdleSeconds(double seconds, bool keepOneReady)
{
    RecognizerPool::setIdlePolicy(seconds, keepOneReady);
}

int waitingSubmissions()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().waiting;
}

int recognisedBands()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().recognisedBands;
}

int cellsAnsweredIn(const std::string &language)
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    const auto found = controls().cellsAnsweredIn.find(language);
    return found == controls().cellsAnsweredIn.end() ? 0 : found->second;
}

int cellsReadTwice()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().cellsReadTwice;
}

int wordsReadAgain()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().wordsReadAgain;
}

int chineseLinesLookedAgain()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().linesLookedAgain;
}

int chineseLooksTaken()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().looksTaken;
}

int acceptedSubmissions()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().accepted;
}

int deliveredResults()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().delivered;
}

int liveSessions()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().sessions;
}

} // namespace visionstandin

extern "C" {

TextRecognitionSession *text_recognition_create_session(void)
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    if (controls().createFails)
        return nullptr;
    ++controls().sessions;
    return new _TextRecognitionSession;
}

TextRecognitionModelConfig *text_recognition_model_config_create(void)
{
    return new _TextRecognitionModelConfig;
}

void text_recognition_model_config_set_name(TextRecognitionModelConfig *config, const char *name)
{
    if (config)
        config->name = name ? name : "";
}

void text_recognition_model_config_set_deploy_type(TextRecognitionModelConfig *config, int deployType)
{
    if (config)
        config->deployType = deployType;
}

void text_recognition_set_model_config(TextRecognitionSession *session, TextRecognitionModelConfig *config)
{
    if (session && config)
        session->config = *config;
}

int text_recognition_init_session(TextRecognitionSession *session)
{
    if (!session)
        return -1;
    std::string languages;
    {
        Controls &c = controls();
        std::unique_lock<std::mutex> lock(c.mutex);
        c.changed.wait(lock, [&] { return !c.holdInit; });
        if (c.initResult != 0)
            return c.initResult;
        languages = c.languages;
    }
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        if (session->ready)
            return 0;
    }
    // Loading the models takes a while; the session stays usable meanwhile
    // (callback registration, refused submissions).
    int failure = 0;
    RecognizerPool *pool = RecognizerPool::forLanguages(languages, &failure);
    if (!pool)
        return failure;
    std::lock_guard<std::mutex> lock(session->mutex);
    if (session->ready)
        return 0;
    session->pool = pool;
    session->ready = true;
    session->worker = std::thread(&_TextRecognitionSession::run, session);
    return 0;
}

void text_recognition_result_set_callback(TextRecognitionSession *session,
                                          TextRecognitionResultCallback callback, void *userData)
{
    if (!session)
        return;
    std::lock_guard<std::mutex> lock(session->mutex);
    session->callback = callback;
    session->userData = userData;
}

int text_recognition_recognize_text_from_image_data_async(TextRecognitionSession *session,
                                                          const unsigned char *data, int32_t length)
{
    if (!data || length <= 0)
        return TEXT_RECOGNITION_INVALID_DATA;
    if (!session)
        return TEXT_RECOGNITION_NOT_READY;
    Submission submission;
    submission.bytes.assign(data, data + length);
    bool synchronous = false;
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        std::lock_guard<std::mutex> sessionLock(session->mutex);
        if (!session->ready || session->stopping)
            return TEXT_RECOGNITION_NOT_READY;
        // One submission is always taken, however large, or it never would be.
        if (!session->waiting.empty() && session->waitingBytes + submission.bytes.size() > c.waitingBudget)
            return TEXT_RECOGNITION_QUEUE_FULL;
        if (c.refuseCount > 0) {
            --c.refuseCount;
            return TEXT_RECOGNITION_REFUSED;
        }
        if (!c.scripts.empty()) {
            submission.scripted = true;
            submission.script = c.scripts.front();
            c.scripts.pop_front();
        }
        ++c.accepted;
        synchronous = c.synchronous;
        if (!synchronous) {
            session->waitingBytes += submission.bytes.size();
            session->waiting.push_back(std::move(submission));
            ++c.waiting;
        }
    }
    if (synchronous) {
        bool cancelled = false;
        auto result = session->answer(submission, &cancelled);
        if (!cancelled)
            session->deliver(result.get());
    } else {
        session->wake.notify_one();
    }
    return TEXT_RECOGNITION_ACCEPTED;
}

TextLine **text_recognition_result_get_text_lines(TextRecognitionResult *result, int *count)
{
    static TextLine *noLines[1] = {nullptr};
    if (count)
        *count = 0;
    if (!result || !result->hasLineArray)
        return nullptr;
    if (count)
        *count = static_cast<int>(result->handles.size());
    return result->handles.empty() ? noLines : result->handles.data();
}

const char *text_line_get_value(TextLine *line)
{
    return line && line->hasValue ? line->value.c_str() : nullptr;
}

const int32_t *text_line_get_corner_points(TextLine *line, int *count)
{
    static const int32_t noPoints[1] = {0};
    if (count)
        *count = 0;
    if (!line || !line->hasPoints)
        return nullptr;
    if (count)
        *count = static_cast<int>(line->points.size() / 2);
    return line->points.empty() ? noPoints : line->points.data();
}

void text_recognition_model_config_destroy(TextRecognitionModelConfig **config)
{
    if (!config)
        return;
    delete *config;
    *config = nullptr;
}

void text_recognition_destroy_session(TextRecognitionSession **session)
{
    if (!session || !*session)
        return;
    TextRecognitionSession *s = *session;
    {
        // Under the controls' mutex too, so a worker waiting on a test hold
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> controlLock(controls().mutex);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stopping = true;
        if (s->running)
            s->running->cancelled = true;
    }
    controls().changed.notify_all();
    s->wake.notify_all();
    if (s->worker.joinable())
        s->worker.join();
    const int dropped = static_cast<int>(s->waiting.size());
    delete s;
    *session = nullptr;
    std::lock_guard<std::mutex> lock(controls().mutex);
    controls().waiting -= dropped;
    --controls().sessions;
}

} // extern "C"
