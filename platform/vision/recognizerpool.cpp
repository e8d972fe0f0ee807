#include "recognizerpool.h"

#include "inlineopenmp.h"
#include "alikeglyphs.h"
#include "chineselooks.h"
#include "drawnblanks.h"
#include "hexcodes.h"
#include "languagechoice.h"
#include "lettercase.h"
#include "letteroh.h"
#include "recognisedwords.h"
#include "underscores.h"
#include "pixholder.h"
#include "tessdatadir.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#ifdef LUMENTRAC_VISION_OPENMP
#include <omp.h>
#endif

#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace visionstandin::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Tesseract refuses images with a side longer than this.
constexpr int kMaxSide = 32767;
// The unsharp mask of a copy scaled by a fraction: its reach in pixels and
// how much of the difference from the blurred copy is added.
constexpr int kSharpenHalfWidth = 2;
constexpr float kSharpenFraction = 0.3f;
// Blank margin around a stretch read again, in pixels of the cell: as much
// as around a band.
constexpr int kStretchBorder = 10;
// Tesseract's model of the simplified Han script, of all the languages
// written in it: trained apart from the Chinese language's, it misreads
// other characters. Without it, Chinese lines get the Chinese model's looks
// alone.
constexpr char kChineseScriptModel[] = "HanS";
// Unused this long, a model is released: long enough that a user who reads,
// scrolls or switches windows now and then keeps the models of what they
// show, short enough that a quiet desktop holds little.
constexpr double kIdleSeconds = 120;
// Longer than any recording lasts; keeps the release time representable.
constexpr double kLongestIdleSeconds = 1e9;
// The Han script's model is held this long at most after the looks that
// needed it: it holds some 50 MiB, and only the unsure lines of a Chinese
// page shown in front need it, a few frames in a row, while a tab or a
// title of a Chinese page behind stays on the screen all day. Long enough
// for the frames of one page read or scrolled (a load costs some 0.2 s).
constexpr double kLookModelIdleSeconds = 20;
// A read waits this long for a busy Chinese model before another instance
// loads: longer than the looks at a Chinese page's unsure lines keep the
// first one (on the workday's Chinese page a second instance then never
// loads, 46 MiB less at the peak, and no frame waits for its text after
// recording stops), short enough that a read held up behind a long one
// (a large Chinese cell) gets an instance of its own. Its price is wall
// time, not CPU: a fresh Chinese screen's reads share one instance.
constexpr auto kWaitBeforeLoadingAnother = std::chrono::milliseconds(3000);
// The Han script's model waits this long at most for the recognisers that
// stand aside beside it to end the cell in hand and let their English
// models go before it loads: most cells take a tenth of a second, and one
// held up behind the look's own Chinese model must not hold up the look.
constexpr auto kWaitForThoseStandingAside = std::chrono::milliseconds(1000);

// Tesseract separates Chinese characters by blanks; screen text has none.
std::string joinCjk(const std::string &text)
{
    std::vector<std::pair<size_t, size_t>> chars;
    for (size_t i = 0; i < text.size();) {
        const size_t length = characterBytes(static_cast<unsigned char>(text[i]));
        chars.emplace_back(i, std::min(text.size(), i + length));
        i += length;
    }
    std::string out;
    for (size_t k = 0; k < chars.size(); ++k) {
        const auto [begin, end] = chars[k];
        const bool blank = end - begin == 1 && text[begin] == ' ';
        if (blank && k > 0 && k + 1 < chars.size() && isCjk(text, chars[k - 1].first, chars[k - 1].second)
            && isCjk(text, chars[k + 1].first, chars[k + 1].second))
            continue;
        out.append(text, begin, end - begin);
    }
    return out;
}

// A few dark bars on white: enough to run every stage of recognition once,
// so that Tesseract builds its lazily made statics before the exit handler
// is registered (and is therefore destroyed after it).
std::shared_ptr<Pix> warmUpImage()
{
    Pix *pix = pixCreate(96, 40, 8);
    pixSetAll(pix);
    for (int bar = 0; bar < 3; ++bar)
        pixRasterop(pix, 20 + bar * 20, 8, 4, 24, PIX_CLR, nullptr, 0, 0);
    return sharedPix(pix);
}

struct Registry
{
    std::mutex mutex;
    std::map<std::string, RecognizerPool *> pools;
};

// Never destroyed, like the pools it lists.
Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

// Tesseract keeps the dictionaries of all instances in a cache that is a
// function-local static, made on first use. Made at program load, before any
// object of the program, it is destroyed after all of them at exit: a session
// that the program's singletons release at exit, or a model that is still
// loading when the program ends early, always finds it.
const bool dictionaryCacheMade = [] {
    tesseract::TessBaseAPI::ClearPersistentCache();
    return true;
}();

// One model load at a time in the whole process: loads are rare, and the
// exit handler waits for the one in progress.
std::mutex &loadMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

// The first language that reads Chinese (or, with chinese false, that does
// not), or languages.size() when there is none.
size_t firstOf(const std::vector<std::string> &languages, bool chinese)
{
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](const std::string &language) { return isCjkModel(language) == chinese; });
    return static_cast<size_t>(found - languages.begin());
}

std::vector<std::string> eachLanguage(const std::string &languages)
{
    std::vector<std::string> each;
    size_t begin = 0;
    while (begin <= languages.size()) {
        const size_t end = std::min(languages.find('+', begin), languages.size());
        if (end > begin)
            each.push_back(languages.substr(begin, end - begin));
        begin = end + 1;
    }
    return each;
}

struct LoadCost
{
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

std::unique_ptr<tesseract::TessBaseAPI> loadModel(const std::string &dataDir, const std::string &languages,
                                                  const std::atomic<bool> &stopping, LoadCost *cost)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Set before the model loads, so that nothing reaches the terminal.
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    std::lock_guard<std::mutex> load(loadMutex());
    if (stopping)
        return nullptr;
    const double cpu = threadCpuSeconds();
    const auto wall = Clock::now();
    const int status =
        api->Init(dataDir.c_str(), languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false);
    cost->cpuSeconds = threadCpuSeconds() - cpu;
    cost->wallSeconds = std::chrono::duration<double>(Clock::now() - wall).count();
    return status == 0 ? std::move(api) : nullptr;
}

bool hasModelFile(const std::string &dataDir, const std::string &language)
{
    struct stat info{};
    const std::string path = dataDir + "/" + language + ".traineddata";
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// With LUMENTRAC_STANDIN_VISION_STATS=1, every load and release of a model
// is printed with what the pool then holds: what is resident when.
bool printsModelChanges()
{
    static const bool prints = [] {
        const char *stats = std::getenv("LUMENTRAC_STANDIN_VISION_STATS");
        return stats && std::string(stats) == "1";
    }();
    return prints;
}

void printModelChange(const char *change, const std::string &model,
                      const std::map<std::string, RecognizerCounts> &counts)
{
    std::string held;
    for (const auto &[languages, each] : counts)
        held += (held.empty() ? "" : ", ") + languages + " " + std::to_string(each.holding);
    const RecognizerCounts &mine = counts.at(model);
    std::fprintf(stderr, "vision stats: %s %s (%d loads, %.2f s CPU), holding %s\n", change, model.c_str(), mine.loads,
                 mine.loadCpuSeconds, held.c_str());
}

double validIdleSeconds(double seconds)
{
    return std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongestIdleSeconds) : kIdleSeconds;
}

struct IdlePolicy
{
    std::atomic<double> seconds{RecognizerPool::defaultIdleSeconds()};
    std::atomic<bool> keepOneReady{true};
};

// Never destroyed, like the pools that read it.
IdlePolicy &idlePolicy()
{
    static IdlePolicy *instance = new IdlePolicy;
    return *instance;
}

struct CancelState
{
    const Batch *batch;
    const std::atomic<bool> *stopping;
};

bool cancelRequested(void *state, int)
{
    const auto *s = static_cast<const CancelState *>(state);
    return s->batch->cancelled.load() || s->stopping->load();
}

// Tesseract's LSTM opens an OpenMP team for many tiny steps; the team's
// threads spin between them and burn several cores for a little speed. With
// no active levels every region runs on the calling thread alone, and run
// inline it costs no more than a call. Both are settings of the calling
// thread, so each worker makes them for itself.
int disableOpenMpTeams()
{
#ifdef LUMENTRAC_VISION_OPENMP
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(0);
    runOpenMpRegionsInline(true);
    return levels;
#else
    return 0;
#endif
}

// With teams allowed, the regions go through the OpenMP runtime with the
// levels given; otherwise they run inline on the thread.
void allowOpenMpTeams(bool allowed, int levels)
{
#ifdef LUMENTRAC_VISION_OPENMP
    omp_set_max_active_levels(allowed ? levels : 0);
    runOpenMpRegionsInline(!allowed);
#else
    (void)allowed;
    (void)levels;
#endif
}

} // namespace

// One Tesseract instance, loaded when a band needs it. Only one thread
// touches it at a time: its worker's, or, for a shared model, the thread it
// is lent to; stop() joins them all before it goes.
struct RecognizerPool::Model
{
    explicit Model(std::string languages, double mostIdleSeconds = kLongestIdleSeconds)
        : languages(std::move(languages))
        , mostIdleSeconds(mostIdleSeconds)
    {
    }

    const std::string languages;
    // Released after at most this long unused, whatever the pool's policy.
    const double mostIdleSeconds;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    Clock::time_point lastUsed;
    // A load failed: the next band is not held up by trying again.
    bool failed = false;
    // Under the pool's mutex: a shared model in a worker's hands.
    bool lent = false;
};

// The model for one read: the worker's own, or a shared one, lent until the
// lease ends.
class RecognizerPool::Lease
{
public:
    Lease(RecognizerPool *pool, Model *model, bool lent, Worker *worker = nullptr)
        : m_pool(pool)
        , m_model(model)
        , m_lent(lent)
        , m_worker(worker)
    {
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    ~Lease()
    {
        if (m_lent)
            m_pool->giveBack(m_model);
    }

    // Loaded if need be; null when it cannot load or none was lent.
    tesseract::TessBaseAPI *api() { return m_model ? m_pool->acquire(*m_model, m_worker) : nullptr; }

private:
    RecognizerPool *const m_pool;
    Model *const m_model;
    const bool m_lent;
    Worker *const m_worker;
};

struct RecognizerPool::Worker
{
    Worker(int index, std::string firstLanguage)
        : index(index)
        , first(std::move(firstLanguage))
    {
    }

    const int index;
    std::thread thread;
    // Its own instance of the first language, which reads every band; and
    // one that reads all of the pool's languages at once.
    Model first;
    std::unique_ptr<Model> allAtOnce;
    // Under the pool's mutex: waiting for a band.
    bool waiting = false;
    int defaultActiveLevels = 0;
};

// What one read of a band found.
struct RecognizerPool::Read
{
    std::vector<LineBox> lines; // in pixels of the image read
    Sureness sureness;
};

// The rectangle of the image from (left, top) to (right, bottom), inclusive.
PixPtr clipped(Pix *image, int left, int top, int right, int bottom)
{
    Box *box = boxCreate(left, top, right - left + 1, bottom - top + 1);
    PixPtr part(pixClipRectangle(image, box, nullptr));
    boxDestroy(&box);
    return part;
}

void move(std::vector<LineBox> *lines, int dx, int dy)
{
    for (LineBox &line : *lines) {
        line.left += dx, line.right += dx, line.top += dy, line.bottom += dy;
        for (WordBox &word : line.words) {
            word.left += dx, word.right += dx, word.top += dy, word.bottom += dy, word.baseline += dy;
            for (SymbolBox &symbol : word.symbols)
                symbol.left += dx, symbol.right += dx, symbol.top += dy, symbol.bottom += dy;
        }
    }
}

int poolSizeForCores(unsigned cores)
{
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
}

int poolSizeOfThisMachine()
{
    return poolSizeForCores(std::thread::hardware_concurrency());
}

// A later language reads some of the cells only (those the first reads
// unsurely, and those that look Chinese through and through), a Chinese
// model holds some 43 MiB (Tesseract keeps adaptive templates for each of
// its thousands of characters), and an English desktop needs none: half as
// many as there are workers still read a Chinese screen at half the pace.
int sharedModelsForPool(int workers)
{
    return std::max(1, (workers + 1) / 2);
}

PixPtr preparedForReading(Pix *cell, double scale, bool sharpened)
{
    PixPtr scaled(scale != 1 ? pixScale(cell, static_cast<float>(scale), static_cast<float>(scale)) : pixClone(cell));
    // Interpolated at a fraction, a copy blurs unevenly from one output row
    // and column to the next: a mild unsharp mask gives its strokes back
    // their edges (without it, the dotted zero that begins a line of
    // DejaVu Sans Mono reads as "©" or not at all).
    if (scaled && sharpened && scale != std::floor(scale))
        scaled.reset(pixUnsharpMaskingGray(scaled.get(), kSharpenHalfWidth, kSharpenFraction));
    return scaled;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

RecognizerPool *RecognizerPool::forLanguages(const std::string &languages, int *failure)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.pools.find(languages);
    if (found != r.pools.end())
        return found->second;
    auto pool = std::unique_ptr<RecognizerPool>(new RecognizerPool(languages));
    if (!pool->start(failure))
        return nullptr;
    r.pools.emplace(languages, pool.get());
    // Registered once the models are loaded and the warm-up ran, so it runs
    // before the destruction of Tesseract's statics. Registering it again for
    // a later pool is harmless: stopping twice does nothing.
    std::atexit(&RecognizerPool::stopAll);
    return pool.release();
}

RecognizerPool::RecognizerPool(std::string languages)
    : m_languages(std::move(languages))
    , m_eachLanguage(eachLanguage(m_languages))
    , m_dataDir(platformstandin::tessdataDir())
{
}

bool RecognizerPool::start(int *failure)
{
    // The later languages load when a band needs them; a missing one must
    // still keep the pool from starting.
    for (const std::string &language : m_eachLanguage) {
        if (!hasModelFile(m_dataDir, language)) {
            *failure = -2;
            return false;
        }
    }
    const int count = poolSizeOfThisMachine();
    // All made before any thread starts: a worker looks at the others'
    // waiting to tell whose turn a band is.
    for (int i = 0; i < count; ++i) {
        m_workers.push_back(std::make_unique<Worker>(i, m_eachLanguage.front()));
        m_workers.back()->allAtOnce = std::make_unique<Model>(m_languages);
    }
    m_shared.resize(m_eachLanguage.size());
    for (size_t language = 1; language < m_eachLanguage.size(); ++language) {
        for (int i = 0; i < sharedModelsForPool(count); ++i)
            m_shared[language].push_back(std::make_unique<Model>(m_eachLanguage[language]));
    }
    // One instance of the Chinese script's model serves the pool: it reads
    // only the lines the Chinese model is unsure of, a fifth of them, and
    // holds some 50 MiB.
    m_lookModels = m_shared.size();
    if (firstOf(m_eachLanguage, true) < m_eachLanguage.size() && hasModelFile(m_dataDir, kChineseScriptModel)) {
        m_shared.emplace_back();
        m_shared.back().push_back(std::make_unique<Model>(kChineseScriptModel, kLookModelIdleSeconds));
    }
    for (const auto &each : m_workers) {
        Worker *worker = each.get();
        worker->thread = std::thread([this, worker] {
            worker->defaultActiveLevels = disableOpenMpTeams();
            const bool loaded = acquire(worker->first) != nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!loaded)
                    ++m_loadFailures;
                ++m_loaded;
                m_wake.notify_all();
            }
            if (loaded)
                serve(worker);
        });
    }
    // Ready as soon as one instance is: the others load one after another
    // and join in when they are.
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_loaded > m_loadFailures || m_loaded == count; });
        if (m_loaded == m_loadFailures) {
            lock.unlock();
            stop();
            *failure = -2;
            return false;
        }
    }
    Batch warmUp;
    warmUp.jobs.emplace_back();
    warmUp.jobs.back().image = warmUpImage();
    run(warmUp);
    return true;
}

bool RecognizerPool::run(Batch &batch)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping)
        return false;
    if (batch.jobs.empty())
        return !batch.cancelled;
    batch.next = 0;
    batch.ended = 0;
    m_turns.push_back(&batch);
    m_wake.notify_all();
    batch.done.wait(lock, [&] { return batch.ended == batch.jobs.size(); });
    return !batch.cancelled && !m_stopping;
}

RecognizerPool::Turn RecognizerPool::takeJob(Worker *worker, Batch **batch, size_t *index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    worker->waiting = true;
    for (;;) {
        if (m_stopping) {
            worker->waiting = false;
            return Turn::Stop;
        }
        if (!m_turns.empty() && firstWaiting(worker))
            break;
        const Clock::time_point release = releaseTime(*worker);
        if (release <= Clock::now()) {
            worker->waiting = false;
            return Turn::Release;
        }
        if (release == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, release);
    }
    worker->waiting = false;
    *batch = m_turns.front();
    m_turns.pop_front();
    *index = (*batch)->next++;
    // Back in line behind the other sessions' batches.
    if ((*batch)->next < (*batch)->jobs.size())
        m_turns.push_back(*batch);
    // The next waiting worker's turn, if there is more.
    if (!m_turns.empty())
        m_wake.notify_all();
    return Turn::Job;
}

bool RecognizerPool::firstWaiting(const Worker *worker) const
{
    if (!takesCells(*worker))
        return false;
    for (const auto &other : m_workers) {
        if (other.get() == worker)
            return true;
        if (other->waiting)
            return false;
    }
    return false;
}

std::vector<RecognizerPool::Model *> RecognizerPool::releasable(Worker &worker)
{
    std::vector<Model *> models;
    const bool keepFirst = worker.index == 0 && idlePolicy().keepOneReady;
    if (!keepFirst && worker.first.api)
        models.push_back(&worker.first);
    if (worker.allAtOnce->api)
        models.push_back(worker.allAtOnce.get());
    return models;
}

// Under the pool's mutex.
std::vector<RecognizerPool::Model *> RecognizerPool::releasableShared() const
{
    std::vector<Model *> models;
    for (const auto &language : m_shared) {
        for (const auto &model : language) {
            if (!model->lent && model->api)
                models.push_back(model.get());
        }
    }
    return models;
}

// While the Han script's model is held, only as many recognisers read as
// there are Chinese models to lend: a Chinese page's cells wait for those
// anyway, and the English models of the others would sit beside the Han
// script's (each some 16 MiB; a reload once it is gone costs some 0.14 s of
// CPU). Letting them read would take the resident peak of a Chinese page
// above that of a pool without the Han script's model.
bool RecognizerPool::takesCells(const Worker &worker) const
{
    return !m_lookModelHeld || worker.index < sharedModelsForPool(static_cast<int>(m_workers.size()));
}

double RecognizerPool::mostIdleSeconds(const Worker &worker, const Model &model) const
{
    return &model == &worker.first && !takesCells(worker) ? 0 : model.mostIdleSeconds;
}

Clock::time_point RecognizerPool::releaseTime(const Model &model, double mostIdleSeconds)
{
    const double seconds = std::min<double>(idlePolicy().seconds, mostIdleSeconds);
    return model.lastUsed + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Under the pool's mutex. Every worker waits for the shared models' time as
// well: whichever wakes first releases them.
Clock::time_point RecognizerPool::releaseTime(Worker &worker) const
{
    Clock::time_point release = Clock::time_point::max();
    for (Model *model : releasable(worker))
        release = std::min(release, releaseTime(*model, mostIdleSeconds(worker, *model)));
    for (Model *model : releasableShared())
        release = std::min(release, releaseTime(*model, model->mostIdleSeconds));
    return release;
}

void RecognizerPool::releaseIdle(Worker *worker)
{
    const auto now = Clock::now();
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> unused;
    std::vector<std::string> kinds;
    for (Model *model : releasable(*worker)) {
        if (releaseTime(*model, mostIdleSeconds(*worker, *model)) <= now) {
            unused.push_back(std::move(model->api));
            kinds.push_back(model->languages);
        }
    }
    std::vector<Model *> shared;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Model *model : releasableShared()) {
            if (releaseTime(*model, model->mostIdleSeconds) <= now) {
                // Lent to the release: nobody borrows it while it goes.
                model->lent = true;
                unused.push_back(std::move(model->api));
                kinds.push_back(model->languages);
                shared.push_back(model);
            }
        }
    }
    if (unused.empty())
        return;
    {
        // Like a load: the exit handler waits for it.
        std::lock_guard<std::mutex> load(loadMutex());
        unused.clear();
        // Tesseract frees a model as many small blocks, which glibc would
        // keep for the process in its arenas: given back, a released model
        // leaves nothing resident.
        malloc_trim(0);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string &kind : kinds)
        countRelease(kind);
    for (Model *model : shared)
        model->lent = false;
    if (!shared.empty())
        m_givenBack.notify_all();
}

// Under the pool's mutex.
void RecognizerPool::countRelease(const std::string &kind)
{
    // The recognisers that stood aside read again, or the Han script's
    // model, waiting for their English models to go, loads.
    m_wake.notify_all();
    if (kind == kChineseScriptModel)
        m_lookModelHeld = false;
    --m_counts[kind].holding;
    ++m_counts[kind].releases;
    if (printsModelChanges())
        printModelChange("released", kind, m_counts);
}

void RecognizerPool::endJob(Batch &batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (++batch.ended == batch.jobs.size())
        batch.done.notify_all();
}

void RecognizerPool::serve(Worker *worker)
{
    Batch *batch = nullptr;
    size_t index = 0;
    for (;;) {
        const Turn turn = takeJob(worker, &batch, &index);
        if (turn == Turn::Stop)
            return;
        if (turn == Turn::Release) {
            releaseIdle(worker);
            continue;
        }
        const double cpu = threadCpuSeconds();
        recognise(worker, *batch, batch->jobs[index]);
        batch->jobs[index].cpuSeconds = threadCpuSeconds() - cpu;
        endJob(*batch);
    }
}

tesseract::TessBaseAPI *RecognizerPool::acquire(Model &model, Worker *borrower)
{
    if (!model.api && !model.failed) {
        if (model.languages == kChineseScriptModel)
            standAsideBeforeTheLookModel(borrower);
        LoadCost cost;
        model.api = loadModel(m_dataDir, model.languages, m_stopping, &cost);
        model.failed = !model.api && !m_stopping;
        if (!model.api && model.languages == kChineseScriptModel) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lookModelHeld = false;
            m_wake.notify_all();
        }
        if (model.api) {
            std::lock_guard<std::mutex> lock(m_mutex);
            RecognizerCounts &counts = m_counts[model.languages];
            ++counts.holding;
            ++counts.loads;
            counts.loadCpuSeconds += cost.cpuSeconds;
            counts.loadWallSeconds += cost.wallSeconds;
            if (printsModelChanges())
                printModelChange("loaded", model.languages, m_counts);
        }
    }
    // Released only between bands, never while it reads.
    model.lastUsed = Clock::now();
    return model.api.get();
}

// The recognisers that stand aside beside the Han script's model give their
// English models up before it loads, so that the two are not resident at
// once: those waiting for a cell at once, one that is reading after its
// cell, which the load waits for a little.
void RecognizerPool::standAsideBeforeTheLookModel(Worker *borrower)
{
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> unused;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lookModelHeld = true;
        // A waiting worker touches its models only once it has the mutex
        // again, and takes no cell while the flag is set; the borrower, and
        // a worker waiting for a shared model, hold no English model in use.
        for (const auto &worker : m_workers) {
            if ((worker->waiting || worker.get() == borrower) && !takesCells(*worker) && worker->first.api) {
                unused.push_back(std::move(worker->first.api));
                countRelease(worker->first.languages);
            }
        }
        // Those waiting for a shared model let theirs go as well.
        m_wake.notify_all();
        m_givenBack.notify_all();
    }
    if (!unused.empty()) {
        std::lock_guard<std::mutex> load(loadMutex());
        unused.clear();
        malloc_trim(0);
    }
    const int readers = sharedModelsForPool(static_cast<int>(m_workers.size()));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, Clock::now() + kWaitForThoseStandingAside, [&] {
        return m_stopping || m_counts[m_eachLanguage.front()].holding <= readers;
    });
}

tesseract::TessBaseAPI *RecognizerPool::allLanguages(Worker *worker)
{
    if (m_eachLanguage.size() == 1)
        return acquire(worker->first);
    return acquire(*worker->allAtOnce);
}

RecognizerPool::Lease RecognizerPool::lend(Worker *worker, size_t language, const Batch &batch)
{
    if (language == 0)
        return Lease(this, &worker->first, false);
    const std::vector<std::unique_ptr<Model>> &shared = m_shared[language];
    std::unique_lock<std::mutex> lock(m_mutex);
    Model *model = nullptr;
    const auto loadedOrLoading = [](const Model &each) { return each.api || (each.lent && !each.failed); };
    // Another instance loads only when the loaded (or loading) ones stay
    // busy for long: a few words of a Chinese tab title, read again in two
    // cells at once, wait for the one instance, and only a Chinese page
    // that keeps every worker reading gets a second (each holds some
    // 46 MiB).
    const auto mayLoadAnother = Clock::now() + kWaitBeforeLoadingAnother;
    const auto lendable = [&] {
        if (m_stopping || batch.cancelled)
            return true;
        // A loaded model first. One that failed to load is lent too, and
        // answers nothing.
        for (const auto &each : shared) {
            if (!each->lent && each->api) {
                model = each.get();
                return true;
            }
        }
        if (Clock::now() < mayLoadAnother && std::any_of(shared.begin(), shared.end(), [&](const auto &each) {
                return loadedOrLoading(*each);
            }))
            return false;
        for (const auto &each : shared) {
            if (!each->lent) {
                model = each.get();
                return true;
            }
        }
        return false;
    };
    // A cut-short batch waits at most for the read in hand to end.
    while (!lendable()) {
        if (!takesCells(*worker) && worker->first.api) {
            // Standing aside beside the Han script's model, which may be
            // loading: its English model goes now, not after the cell.
            std::unique_ptr<tesseract::TessBaseAPI> unused = std::move(worker->first.api);
            countRelease(worker->first.languages);
            lock.unlock();
            {
                std::lock_guard<std::mutex> load(loadMutex());
                unused.reset();
                malloc_trim(0);
            }
            lock.lock();
            continue;
        }
        if (Clock::now() < mayLoadAnother)
            m_givenBack.wait_until(lock, mayLoadAnother);
        else
            m_givenBack.wait(lock);
    }
    if (!model)
        return Lease(this, nullptr, false);
    model->lent = true;
    return Lease(this, model, true, worker);
}

void RecognizerPool::giveBack(Model *model)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    model->lent = false;
    // Idle from the end of its use, not from its start.
    model->lastUsed = Clock::now();
    m_givenBack.notify_all();
}

void RecognizerPool::recognise(Worker *worker, Batch &batch, BandJob &job)
{
    if (batch.cancelled)
        return;
    allowOpenMpTeams(batch.openMpTeams, worker->defaultActiveLevels);
    Pix *image = job.image.get();
    const int width = static_cast<int>(pixGetWidth(image));
    const int height = static_cast<int>(pixGetHeight(image));
    const double scale = std::max(width, height) * job.scale <= kMaxSide ? job.scale : 1;
    PixPtr scaled = preparedForReading(image, scale);
    if (!scaled || job.injectFailure) {
        job.failed = true;
        return;
    }
    if (job.allLanguagesAtOnce) {
        tesseract::TessBaseAPI *api = allLanguages(worker);
        Read result;
        if (!api || !read(api, batch, job, scaled.get(), scale, &result)) {
            job.failed = !batch.cancelled && !m_stopping;
            return;
        }
        job.lines = linesOf(std::move(result.lines), nullptr, scale);
        job.language = m_languages;
        job.reads = 1;
        return;
    }
    // The cell is read with the model of the script it looks like: a cell
    // that looks Chinese through and through with the Chinese model, and
    // that answer is taken alone when it is sure and holds Chinese
    // characters; otherwise with the first language, and when a Chinese read
    // came first, the surer of the two is taken.
    //
    // Then each line's stretches that the chosen read is unsure of and that
    // look like the other script are read once more, alone, with the other
    // script's model, and taken word by word where they are surer: the
    // Chinese words of an English line, the English words of a Chinese one.
    // A Chinese line that the first language read is all unsure and is read
    // again whole, as one stretch. What neither model reads surely keeps the
    // first answer rather than gaining Chinese characters that no search
    // should find: a title bar's icons and buttons, or a column of a
    // terminal's table that holds a lone letter, which the Chinese model
    // reads as one character.
    const size_t latin = firstOf(m_eachLanguage, false);
    const size_t chinese = firstOf(m_eachLanguage, true);
    const size_t first = latin < m_eachLanguage.size() ? latin : 0;
    const size_t lead =
        job.darkOnLight && chinese < m_eachLanguage.size() && looksChineseThroughout(scaled.get()) ? chinese : first;
    Read chosen;
    size_t chosenLanguage = lead;
    {
        Lease lease = lend(worker, lead, batch);
        tesseract::TessBaseAPI *api = lease.api();
        if (!api && lead != first) {
            chosenLanguage = first;
        } else if (!api || !read(api, batch, job, scaled.get(), scale, &chosen)) {
            job.failed = !batch.cancelled && !m_stopping;
            return;
        } else {
            ++job.reads;
        }
    }
    if (lead != first && !(chosenLanguage == lead && chosen.sureness.cjk > 0 && chosen.sureness.sure())) {
        Lease lease = lend(worker, first, batch);
        tesseract::TessBaseAPI *api = lease.api();
        Read latinRead;
        if (!api || !read(api, batch, job, scaled.get(), scale, &latinRead)) {
            job.failed = !batch.cancelled && !m_stopping;
            return;
        }
        ++job.reads;
        if (chosenLanguage != lead || !chosen.sureness.betterChineseThan(latinRead.sureness)) {
            chosen = std::move(latinRead);
            chosenLanguage = first;
        }
    }
    job.language = m_eachLanguage[chosenLanguage];
    const size_t other = isCjkModel(m_eachLanguage[chosenLanguage]) ? latin : chinese;
    if (job.darkOnLight && other < m_eachLanguage.size() && !readStretchesAgain(worker, batch, job, scaled.get(), scale,
                                                                                 other, &chosen)) {
        job.failed = !batch.cancelled && !m_stopping;
        return;
    }
    // Looked at after the stretches: a character that the English read of
    // its stretch takes away (a serif font's "ffi" read as one Chinese
    // character) is worth no look, and the three looks at a line cost more
    // than its first read. Lent again only for a read that holds a
    // character worth another look.
    if (job.darkOnLight && chosenLanguage == chinese
        && std::any_of(chosen.lines.begin(), chosen.lines.end(), holdsUnsureCharacter)) {
        Lease lease = lend(worker, chinese, batch);
        if (lease.api() && !lookAgainWhereUnsure(worker, batch, job, lease.api(), scale, &chosen.lines)) {
            job.failed = !batch.cancelled && !m_stopping;
            return;
        }
    }
    if (job.darkOnLight && chosenLanguage == latin && !readCodesAgain(worker, batch, job, scaled.get(), scale, latin,
                                                                      &chosen)) {
        job.failed = !batch.cancelled && !m_stopping;
        return;
    }
    job.lines = linesOf(std::move(chosen.lines), job.darkOnLight ? scaled.get() : nullptr, scale);
}

bool RecognizerPool::readCodesAgain(Worker *worker, Batch &batch, BandJob &job, Pix *scaled, double scale,
                                    size_t language, Read *read)
{
    const std::vector<CodeToRead> codes = codesToReadAgain(
        read->lines, static_cast<int>(pixGetWidth(scaled)), static_cast<int>(pixGetHeight(scaled)));
    if (codes.empty())
        return true;
    Lease lease = lend(worker, language, batch);
    tesseract::TessBaseAPI *api = lease.api();
    if (!api)
        return !batch.cancelled && !m_stopping;
    // The model reads every other cell with all its characters.
    struct Allowed
    {
        tesseract::TessBaseAPI *api;
        explicit Allowed(tesseract::TessBaseAPI *api)
            : api(api)
        {
            api->SetVariable("tessedit_char_whitelist", kHexDigits);
        }
        ~Allowed() { api->SetVariable("tessedit_char_whitelist", ""); }
    } allowed(api);
    for (const CodeToRead &code : codes) {
        Read again;
        const PartRead part =
            readPartAlone(api, batch, job.darkOnLight, scaled, code.left, code.top, code.right, code.bottom, scale,
                          &again);
        if (part == PartRead::Stopped)
            return false;
        if (part == PartRead::Outside)
            continue;
        ++job.wordsReadAgain;
        takeCode(&read->lines[code.line].words[code.word], again.lines);
    }
    return true;
}

bool RecognizerPool::readStretchesAgain(Worker *worker, Batch &batch, BandJob &job, Pix *scaled, double scale,
                                        size_t language, Read *read)
{
    const Script script = isCjkModel(m_eachLanguage[language]) ? Script::Chinese : Script::Latin;
    const Script firstScript = script == Script::Chinese ? Script::Latin : Script::Chinese;
    const std::vector<Stretch> stretches = stretchesToReadAgain(read->lines, scaled, scale, firstScript);
    if (stretches.empty())
        return true;
    Lease lease = lend(worker, language, batch);
    tesseract::TessBaseAPI *api = lease.api();
    // A model that cannot load leaves the first answer.
    if (!api)
        return !batch.cancelled && !m_stopping;
    // From the last to the first: taking a stretch's words changes the
    // places of the words after it in its line.
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
        const Stretch &stretch = *it;
        Read again;
        const PartRead part = readPartAlone(api, batch, job.darkOnLight, scaled, stretch.left, stretch.top,
                                            stretch.right, stretch.bottom, scale, &again);
        if (part == PartRead::Stopped)
            return false;
        if (part == PartRead::Outside)
            continue;
        const size_t wordsBeside = read->lines[stretch.line].words.size() - (stretch.last - stretch.first);
        if (script == Script::Chinese
            && !lookAgainWhereUnsure(worker, batch, job, api, scale, &again.lines, wordsBeside))
            return false;
        std::vector<WordBox> words;
        for (LineBox &line : again.lines) {
            for (WordBox &word : line.words)
                words.push_back(std::move(word));
        }
        job.wordsReadAgain += static_cast<int>(stretch.last - stretch.first);
        takeSurerWords(&read->lines[stretch.line], stretch, words, script);
    }
    return true;
}

bool RecognizerPool::lookAgainWhereUnsure(Worker *worker, Batch &batch, BandJob &job, tesseract::TessBaseAPI *api,
                                          double scale, std::vector<LineBox> *lines, size_t wordsBeside)
{
    // Up to three other looks at the line, one after another until no
    // unsure character is left that no look reads alike or that makes no
    // word: the Han script's model at the first read's scale, then the
    // Chinese model's at twice the cell's size, which needs no sharpening,
    // and at the scale of small text without it. On real screens each sets
    // right some of the first read's misreadings; stopping once the line
    // is settled takes 100 looks of 162 and reads as many characters
    // rightly as all three at every line.
    struct Look
    {
        double scale; // 0: the first read's
        bool sharpened;
        bool scriptModel;
    };
    constexpr Look kLooks[] = {{0, true, true}, {2, false, false}, {1.5, false, false}};
    const IsWord isWord = [api](const std::string &word) { return api->IsValidWord(word.c_str()) != 0; };
    std::vector<bool> worth(lines->size());
    for (size_t l = 0; l < lines->size(); ++l)
        worth[l] = worthAnotherLook((*lines)[l], isWord, wordsBeside);
    if (std::find(worth.begin(), worth.end(), true) == worth.end())
        return true;
    Lease scriptLease =
        m_lookModels < m_shared.size() ? lend(worker, m_lookModels, batch) : Lease(this, nullptr, false);
    tesseract::TessBaseAPI *scriptModel = scriptLease.api();
    Pix *cell = job.image.get();
    const int width = static_cast<int>(pixGetWidth(cell));
    const int height = static_cast<int>(pixGetHeight(cell));
    const l_uint32 ground = GET_DATA_BYTE(pixGetData(cell), 0);
    for (size_t l = 0; l < lines->size(); ++l) {
        LineBox &line = (*lines)[l];
        if (!worth[l])
            continue;
        // The line's box in the cell's own pixels.
        const LineReach reach = reachOf(*lines, l);
        const int top = std::max(0, static_cast<int>(std::floor(reach.top / scale)));
        const int bottom = std::min(height - 1, static_cast<int>(std::ceil(reach.bottom / scale)));
        // A look at the line's rows from column `from` to `to` (in the line's
        // pixels), its glyphs placed in the line's pixels; false when the
        // batch ended, and no glyph when it cannot be read.
        const auto lookAt = [&](const Look &look, int from, int to, std::vector<SymbolBox> *symbols) {
            tesseract::TessBaseAPI *reader = look.scriptModel ? scriptModel : api;
            const int left = std::max(0, static_cast<int>(std::floor(from / scale)));
            const int right = std::min(width - 1, static_cast<int>(std::ceil(to / scale)));
            const double lookScale = look.scale > 0 ? look.scale : scale;
            if (!reader || right <= left || bottom <= top
                || (std::max(right - left, bottom - top) + 1 + 2 * kStretchBorder) * lookScale > kMaxSide)
                return true;
            const PixPtr region = clipped(cell, left, top, right, bottom);
            const PixPtr prepared = region ? preparedForReading(region.get(), lookScale, look.sharpened) : nullptr;
            if (!prepared)
                return true;
            Read read;
            if (!readAlone(reader, batch, job.darkOnLight, prepared.get(), ground, lookScale, &read))
                return false;
            ++job.looksTaken;
            // From the look's pixels into those of the cell at `scale`.
            const auto at = [&](int x, int origin) {
                return static_cast<int>(std::lround((x / lookScale + origin) * scale));
            };
            for (const LineBox &seen : read.lines) {
                for (const WordBox &word : seen.words) {
                    for (SymbolBox symbol : word.symbols) {
                        symbol.left = at(symbol.left, left), symbol.right = at(symbol.right, left);
                        symbol.top = at(symbol.top, top), symbol.bottom = at(symbol.bottom, top);
                        symbols->push_back(std::move(symbol));
                    }
                }
            }
            return true;
        };
        // Where the unsure characters of a long line lie close together, the
        // first look reads them alone, among their neighbours; when it reads
        // them as the line does, they are settled, with no look at the whole
        // line.
        if (const auto narrow = scriptModel ? narrowLookAt(line, isWord) : std::nullopt) {
            std::vector<SymbolBox> symbols;
            if (!lookAt(kLooks[0], narrow->left - (narrow->toLineStart ? reach.pad : 0),
                        narrow->right + (narrow->toLineEnd ? reach.pad : 0), &symbols))
                return false;
            if (narrowLookAgrees(line, *narrow, symbols)) {
                ++job.linesLookedAgain;
                continue;
            }
        }
        std::vector<std::vector<SymbolBox>> looks;
        for (const Look &look : kLooks) {
            if (!looks.empty() && !stillWorthAnotherLook(line, looks, isWord))
                break;
            std::vector<SymbolBox> symbols;
            if (!lookAt(look, line.left - reach.pad, line.right + reach.pad, &symbols))
                return false;
            looks.push_back(std::move(symbols));
        }
        ++job.linesLookedAgain;
        takeCharactersThatMakeWords(&line, looks, isWord);
    }
    return true;
}

RecognizerPool::PartRead RecognizerPool::readPartAlone(tesseract::TessBaseAPI *api, Batch &batch, bool darkOnLight,
                                                       Pix *scaled, int left, int top, int right, int bottom,
                                                       double scale, Read *result)
{
    const PixPtr crop = clipped(scaled, left, top, right, bottom);
    if (!crop)
        return PartRead::Outside;
    const l_uint32 ground = GET_DATA_BYTE(pixGetData(scaled), 0);
    if (!readAlone(api, batch, darkOnLight, crop.get(), ground, scale, result))
        return PartRead::Stopped;
    move(&result->lines, left, top);
    return PartRead::Read;
}

bool RecognizerPool::readAlone(tesseract::TessBaseAPI *api, Batch &batch, bool darkOnLight, Pix *image, uint32_t ground,
                               double scale, Read *result)
{
    const int border = static_cast<int>(std::lround(kStretchBorder * scale));
    const PixPtr framed(pixAddBorder(image, border, ground));
    if (!framed) {
        result->lines.clear();
        return true;
    }
    BandJob single;
    single.darkOnLight = darkOnLight;
    single.singleLine = true;
    if (!read(api, batch, single, framed.get(), scale, result))
        return false;
    move(&result->lines, -border, -border);
    return true;
}

std::vector<RecognisedLine> RecognizerPool::linesOf(std::vector<LineBox> lines, const Pix *image, double scale)
{
    std::vector<RecognisedLine> result;
    for (LineBox &line : lines) {
        alikeGlyphsReadAlike(&line.words, image);
        hollowZerosToLetters(&line.words, image);
        dottedZerosInNumbers(&line.words);
        zerosOfHexLiterals(&line.words);
        tallSmallLettersToCapitals(&line.words, image);
        splitAtDrawnBlanks(&line.words, image);
        joinAsDrawn(&line.words, image);
        std::string text = joinCjk(lineText(line.words, image));
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (text.empty())
            continue;
        result.push_back({std::move(text), static_cast<int>(std::floor(line.left / scale)),
                          static_cast<int>(std::floor(line.top / scale)), static_cast<int>(std::ceil(line.right / scale)),
                          static_cast<int>(std::ceil(line.bottom / scale))});
    }
    return result;
}

bool RecognizerPool::read(tesseract::TessBaseAPI *api, Batch &batch, const BandJob &job, Pix *scaled, double scale,
                          Read *result)
{
    api->SetVariable("tessedit_do_invert", job.darkOnLight ? "0" : "1");
    api->SetPageSegMode(job.singleLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK);
    api->SetImage(scaled);
    api->SetSourceResolution(static_cast<int>(96 * scale));
    CancelState state{&batch, &m_stopping};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &state;
    if (api->Recognize(&monitor) != 0 || batch.cancelled || m_stopping) {
        api->Clear();
        return false;
    }
    result->lines = recognisedLines(api);
    api->Clear();
    result->sureness = surenessOf(result->lines, isCjkModel(api->GetInitLanguagesAsString()) ? Script::Chinese : Script::Latin);
    return true;
}

void RecognizerPool::stop()
{
    {
        // Waits for a model load in progress; no other one begins.
        std::lock_guard<std::mutex> load(loadMutex());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Bands nobody has taken yet end unrecognised.
        for (Batch *batch : m_turns) {
            batch->ended += batch->jobs.size() - batch->next;
            batch->next = batch->jobs.size();
            if (batch->ended == batch->jobs.size())
                batch->done.notify_all();
        }
        m_turns.clear();
        m_wake.notify_all();
        m_givenBack.notify_all();
    }
    for (const auto &worker : m_workers) {
        if (worker->thread.joinable())
            worker->thread.join();
        std::lock_guard<std::mutex> load(loadMutex());
        worker->first.api.reset();
        worker->allAtOnce->api.reset();
    }
    std::lock_guard<std::mutex> load(loadMutex());
    for (const auto &language : m_shared) {
        for (const auto &model : language)
            model->api.reset();
    }
}

void RecognizerPool::setIdlePolicy(double seconds, bool keepOneReady)
{
    IdlePolicy &policy = idlePolicy();
    policy.seconds = validIdleSeconds(seconds);
    policy.keepOneReady = keepOneReady;
    // Waiting workers work out their release times again.
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &[languages, pool] : r.pools) {
        std::lock_guard<std::mutex> poolLock(pool->m_mutex);
        pool->m_wake.notify_all();
    }
}

double RecognizerPool::defaultIdleSeconds()
{
    const char *value = std::getenv("LUMENTRAC_STANDIN_VISION_IDLE_SECONDS");
    if (!value || !*value)
        return kIdleSeconds;
    char *end = nullptr;
    const double seconds = std::strtod(value, &end);
    return *end == '\0' && seconds >= 0 ? validIdleSeconds(seconds) : kIdleSeconds;
}

RecognizerCounts RecognizerPool::countsOf(const std::string &languages, const std::string &model)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto pool = r.pools.find(languages);
    if (pool == r.pools.end())
        return {};
    std::lock_guard<std::mutex> poolLock(pool->second->m_mutex);
    const auto counts = pool->second->m_counts.find(model);
    return counts == pool->second->m_counts.end() ? RecognizerCounts{} : counts->second;
}

void RecognizerPool::stopAll()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &[languages, pool] : r.pools) {
        if (!pool->m_stopping)
            pool->stop();
    }
}

} // namespace visionstandin::detail
