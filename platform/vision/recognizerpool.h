#pragma once

// A small pool of Tesseract instances shared by every session of one
// language set. Each instance lives on a thread of its own and recognises
// one band at a time; sessions take turns, so a short request (a region the
// user selected) is not stuck behind the many bands of a full frame.
//
// Pools are made on first use and never destroyed, as sessions may be
// released by the program's singletons at exit, in any order. An exit
// handler, registered once a pool has started (so that it runs before
// whatever Tesseract built meanwhile is destroyed), stops every pool: it
// waits for a model load in progress, cuts running recognitions short and
// releases the instances. Whatever a session does later no longer touches
// Tesseract.
//
// The instances are most of the recording program's memory, so a model is
// held only while it is of use: each worker loads its first language at
// start. The later languages' models are shared by the workers, half as
// many as there are workers: one is lent to a worker for a read when a band
// it read is unsure or a cell looks Chinese through and through (the
// Chinese model reads it first), and loaded then if need be. A model that
// has not been used for a while is released. The first worker keeps its
// first language's model, so that a request after a quiet time is read at
// once. Bands go to the lowest-numbered free worker, and a loaded shared
// model is lent before another, so that on a light load the others stay
// unused and let their models go.

#include "pixholder.h"
#include "recognisedwords.h"
#include "recognizercounts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace visionstandin::detail {

struct RecognisedLine
{
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0; // in pixels of the band image
};

struct BandJob
{
    std::shared_ptr<Pix> image; // 8-bit gray
    double scale = 2;           // recognised at this multiple of its size
    bool injectFailure = false; // a test's stand-in for a failing recognition
    // Dark writing on a light ground already, in a margin of its ground:
    // Tesseract need not try each unsure line again inverted, and marks
    // that it reads as blanks (underscores) can be told from the ground.
    bool darkOnLight = false;
    // Read with all of the pool's languages at once, as one model set, as
    // the whole frame was read before bands; otherwise with one language,
    // and with the next only when that read is unsure.
    bool allLanguagesAtOnce = false;
    // One line of writing: Tesseract need not look for blocks and lines.
    bool singleLine = false;
    std::vector<RecognisedLine> lines;
    bool failed = false;
    // The language whose read gave the lines, and how many reads it took.
    std::string language;
    int reads = 0;
    // Words of the chosen read that were read once more, in a stretch, with
    // the other script's model.
    int wordsReadAgain = 0;
    // Lines of Chinese reads that were looked at again, in other looks.
    int linesLookedAgain = 0;
    // The looks those lines took, each a read of a line alone.
    int looksTaken = 0;
    // CPU time of the recogniser's thread on this job.
    double cpuSeconds = 0;
};

// The bands of one submission.
struct Batch
{
    std::vector<BandJob> jobs;
    // Set by the session when it is destroyed: waiting bands are skipped and
    // a running recognition is cut short.
    std::atomic<bool> cancelled{false};
    // Lets Tesseract run its OpenMP teams, as it does by default; only for
    // comparing with the old way.
    bool openMpTeams = false;

private:
    friend class RecognizerPool;
    size_t next = 0;
    size_t ended = 0;
    std::condition_variable done;
};

class RecognizerPool
{
public:
    // The pool of these languages, started on first use (its models loaded);
    // null with a failure code when a model cannot be loaded.
    static RecognizerPool *forLanguages(const std::string &languages, int *failure);

    // Recognises every job of the batch, in parallel, and returns when all
    // of them have ended. False when the batch was cancelled or the pool has
    // stopped: the jobs' lines are then incomplete.
    bool run(Batch &batch);

    // How long a model may go unused before its worker releases it, for
    // every pool. With keepOneReady the first worker keeps its first
    // language's model whatever; without, a pool left alone holds none.
    static void setIdlePolicy(double seconds, bool keepOneReady);
    // 120 s, or LUMENTRAC_STANDIN_VISION_IDLE_SECONDS when that is a number
    // of seconds (so that a benchmark can see releases without waiting).
    static double defaultIdleSeconds();
    // Of the pool of these languages (zeros when there is none yet), for
    // the model that reads `model`: "eng", or "eng+chi_sim" for the one that
    // reads all of a pool's languages at once.
    static RecognizerCounts countsOf(const std::string &languages, const std::string &model);

private:
    struct Model;
    struct Worker;
    class Lease;

    struct Read;

    enum class Turn { Job, Release, Stop };

    explicit RecognizerPool(std::string languages);
    bool start(int *failure);
    void serve(Worker *worker);
    void recognise(Worker *worker, Batch &batch, BandJob &job);
    bool read(tesseract::TessBaseAPI *api, Batch &batch, const BandJob &job, Pix *scaled, double scale, Read *result);
    bool readStretchesAgain(Worker *worker, Batch &batch, BandJob &job, Pix *scaled, double scale,
                            size_t language, Read *read);
    // Reads the hexadecimal codes of a read in the first language that it
    // took for words of letters and digits again, alone, as codes.
    bool readCodesAgain(Worker *worker, Batch &batch, BandJob &job, Pix *scaled, double scale, size_t language,
                        Read *read);
    // Reads an image alone as one line, in a margin of `ground` as wide as
    // a band's at `scale`; the boxes are in the image's pixels.
    bool readAlone(tesseract::TessBaseAPI *api, Batch &batch, bool darkOnLight, Pix *image, uint32_t ground,
                   double scale, Read *result);
    // What reading a part of a scaled cell alone came to: the part lies
    // outside the cell (the first read stands), the batch went, or read.
    enum class PartRead { Outside, Stopped, Read };
    // Reads the part [left, right] x [top, bottom] of `scaled` alone, as
    // readAlone does in a margin of the cell's ground, its boxes in
    // `scaled`'s pixels.
    PartRead readPartAlone(tesseract::TessBaseAPI *api, Batch &batch, bool darkOnLight, Pix *scaled, int left,
                           int top, int right, int bottom, double scale, Read *result);
    // Looks again at the lines of a Chinese read (in pixels of the cell at
    // `scale`) that the Chinese model `api` is unsure of in places, and
    // takes the characters that make its dictionary's words. `wordsBeside`:
    // for the read of a stretch, the words of its line outside it.
    bool lookAgainWhereUnsure(Worker *worker, Batch &batch, BandJob &job, tesseract::TessBaseAPI *api, double scale,
                              std::vector<LineBox> *lines, size_t wordsBeside = 0);
    // The lines' texts, underscores restored from the image when there is
    // one, with their boxes in pixels of the cell before it was scaled.
    static std::vector<RecognisedLine> linesOf(std::vector<LineBox> lines, const Pix *image, double scale);
    tesseract::TessBaseAPI *allLanguages(Worker *worker);
    tesseract::TessBaseAPI *acquire(Model &model, Worker *borrower = nullptr);
    Lease lend(Worker *worker, size_t language, const Batch &batch);
    void giveBack(Model *model);
    Turn takeJob(Worker *worker, Batch **batch, size_t *index);
    bool firstWaiting(const Worker *worker) const;
    static std::vector<Model *> releasable(Worker &worker);
    std::vector<Model *> releasableShared() const;
    bool takesCells(const Worker &worker) const;
    void standAsideBeforeTheLookModel(Worker *borrower);
    double mostIdleSeconds(const Worker &worker, const Model &model) const;
    static std::chrono::steady_clock::time_point releaseTime(const Model &model, double mostIdleSeconds);
    std::chrono::steady_clock::time_point releaseTime(Worker &worker) const;
    void releaseIdle(Worker *worker);
    void countRelease(const std::string &kind);
    void endJob(Batch &batch);
    void stop();
    static void stopAll();

    const std::string m_languages;
    // The languages one by one, in the order a band is tried in.
    const std::vector<std::string> m_eachLanguage;
    const std::string m_dataDir;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // The later languages' models, by language (the first has none), lent
    // to a worker for one read: fewer of them than workers.
    std::vector<std::vector<std::unique_ptr<Model>>> m_shared;
    // The index in m_shared of the Chinese script's models, which look at
    // Chinese lines again, or its size when there are none.
    size_t m_lookModels = 0;
    // The Han script's model is loaded: see takesCells.
    std::atomic<bool> m_lookModelHeld{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_givenBack; // a shared model is free again
    std::deque<Batch *> m_turns; // batches with waiting jobs, in turn order
    std::atomic<bool> m_stopping{false};
    int m_loaded = 0;
    int m_loadFailures = 0;
    // By the languages a model reads.
    std::map<std::string, RecognizerCounts> m_counts;
};

// A cell as Tesseract reads it at `scale`: interpolated, and sharpened again
// when scaled by a fraction (unless `sharpened` is false).
PixPtr preparedForReading(Pix *cell, double scale, bool sharpened = true);

// Instances per pool: from the core count, at least 1 and at most 4, so that
// recording never takes more than a part of the machine.
int poolSizeForCores(unsigned cores);
// The instances of every pool on this machine.
int poolSizeOfThisMachine();
// Models of each later language in a pool of this many workers.
int sharedModelsForPool(int workers);

// CPU time of the calling thread so far.
double threadCpuSeconds();

} // namespace visionstandin::detail
