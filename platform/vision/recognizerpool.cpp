#include "recognizerpool.h"

#include "pixholder.h"
#include "tessdatadir.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#ifdef LUMENTRAC_VISION_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <thread>

namespace visionstandin::detail {

namespace {

// Tesseract refuses images with a side longer than this.
constexpr int kMaxSide = 32767;

bool isCjk(const std::string &text, size_t begin, size_t end)
{
    // Lead byte of a three-byte UTF-8 sequence in U+2E80..U+9FFF.
    if (end <= begin || end - begin != 3)
        return false;
    const auto lead = static_cast<unsigned char>(text[begin]);
    return lead >= 0xe2 && lead <= 0xe9 && !(lead == 0xe2 && static_cast<unsigned char>(text[begin + 1]) < 0xba);
}

// Tesseract separates Chinese characters by blanks; screen text has none.
std::string joinCjk(const std::string &text)
{
    std::vector<std::pair<size_t, size_t>> chars;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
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
// no active levels every region runs on the calling thread alone. The limit
// is an ICV of the calling thread, so each worker sets it for itself.
int disableOpenMpTeams()
{
#ifdef LUMENTRAC_VISION_OPENMP
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(0);
    return levels;
#else
    return 0;
#endif
}

void allowOpenMpTeams(int levels)
{
#ifdef LUMENTRAC_VISION_OPENMP
    omp_set_max_active_levels(levels);
#else
    (void)levels;
#endif
}

} // namespace

struct RecognizerPool::Worker
{
    std::thread thread;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    int defaultActiveLevels = 0;
};

int poolSizeForCores(unsigned cores)
{
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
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
{
}

bool RecognizerPool::start(int *failure)
{
    const int count = poolSizeForCores(std::thread::hardware_concurrency());
    const std::string dataDir = platformstandin::tessdataDir();
    for (int i = 0; i < count; ++i) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker *worker = m_workers.back().get();
        worker->thread = std::thread([this, worker, dataDir] {
            worker->defaultActiveLevels = disableOpenMpTeams();
            auto api = std::make_unique<tesseract::TessBaseAPI>();
            // Set before the model loads, so that nothing reaches the terminal.
            const std::vector<std::string> names{"debug_file"};
            const std::vector<std::string> values{"/dev/null"};
            bool loaded = false;
            {
                std::lock_guard<std::mutex> load(loadMutex());
                loaded = !m_stopping
                    && api->Init(dataDir.c_str(), m_languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names,
                                 &values, false)
                        == 0;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (loaded)
                    worker->api = std::move(api);
                else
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

bool RecognizerPool::takeJob(Batch **batch, size_t *index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stopping || !m_turns.empty(); });
    if (m_stopping)
        return false;
    *batch = m_turns.front();
    m_turns.pop_front();
    *index = (*batch)->next++;
    // Back in line behind the other sessions' batches.
    if ((*batch)->next < (*batch)->jobs.size())
        m_turns.push_back(*batch);
    return true;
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
    while (takeJob(&batch, &index)) {
        recognise(worker, *batch, batch->jobs[index]);
        endJob(*batch);
    }
}

void RecognizerPool::recognise(Worker *worker, Batch &batch, BandJob &job)
{
    if (batch.cancelled)
        return;
    tesseract::TessBaseAPI *api = worker->api.get();
    allowOpenMpTeams(batch.openMpTeams ? worker->defaultActiveLevels : 0);
    Pix *image = job.image.get();
    const int width = static_cast<int>(pixGetWidth(image));
    const int height = static_cast<int>(pixGetHeight(image));
    const int scale = std::max(width, height) * job.scale <= kMaxSide ? job.scale : 1;
    PixPtr scaled(scale > 1 ? pixScale(image, scale, scale) : pixClone(image));
    if (!scaled) {
        job.failed = true;
        return;
    }
    api->SetVariable("tessedit_do_invert", job.darkOnLight ? "0" : "1");
    api->SetImage(scaled.get());
    api->SetSourceResolution(96 * scale);
    CancelState state{&batch, &m_stopping};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &state;
    const bool recognised = !job.injectFailure && api->Recognize(&monitor) == 0;
    if (!recognised || batch.cancelled || m_stopping) {
        job.failed = !batch.cancelled && !m_stopping;
        api->Clear();
        return;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    const auto level = tesseract::RIL_TEXTLINE;
    if (it && !it->Empty(level)) {
        do {
            std::unique_ptr<char[]> raw(it->GetUTF8Text(level));
            std::string text = raw ? raw.get() : "";
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
            if (text.empty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            job.lines.push_back({joinCjk(text), left / scale, top / scale, (right + scale - 1) / scale,
                                 (bottom + scale - 1) / scale});
        } while (it->Next(level));
    }
    api->Clear();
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
    }
    for (const auto &worker : m_workers) {
        if (worker->thread.joinable())
            worker->thread.join();
        std::lock_guard<std::mutex> load(loadMutex());
        worker->api.reset();
    }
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
