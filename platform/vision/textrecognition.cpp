#include "textrecognition.h"
#include "textrecognition_control.h"
#include "tessdatadir.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using visionstandin::ScriptedLine;
using visionstandin::ScriptedResult;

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

// Screen text is small: recognising a 2x copy keeps short lines whole.
constexpr int kScale = 2;
constexpr size_t kMaxWaiting = 8;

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
    int accepted = 0;
    int delivered = 0;
    int sessions = 0;
};

// Never destroyed: the program's process-wide AI objects release their
// sessions in their destructors at exit, which may run after a function-local
// static of this file is gone.
Controls &controls()
{
    static Controls *instance = new Controls;
    return *instance;
}

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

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

} // namespace

struct _TextRecognitionSession
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Submission> waiting;
    std::atomic<bool> stopping{false};
    bool ready = false;
    std::thread worker;
    TextRecognitionResultCallback callback = nullptr;
    void *userData = nullptr;
    _TextRecognitionModelConfig config;

    // Only the worker recognises, except in synchronous mode; the mutex keeps
    // the one Tesseract instance to one caller at a time.
    std::mutex recognitionMutex;
    std::unique_ptr<tesseract::TessBaseAPI> api;

    static bool cancelRequested(void *session, int)
    {
        return static_cast<_TextRecognitionSession *>(session)->stopping.load();
    }

    std::unique_ptr<_TextRecognitionResult> recognise(const std::vector<unsigned char> &bytes, bool *cancelled)
    {
        *cancelled = false;
        auto result = std::make_unique<_TextRecognitionResult>();
        PixPtr decoded(pixReadMem(bytes.data(), bytes.size()));
        if (!decoded) {
            result->hasLineArray = false;
            return result;
        }
        PixPtr gray(pixConvertTo8(decoded.get(), 0));
        PixPtr scaled(gray ? pixScale(gray.get(), kScale, kScale) : nullptr);
        if (!scaled) {
            result->hasLineArray = false;
            return result;
        }

        std::lock_guard<std::mutex> lock(recognitionMutex);
        api->SetImage(scaled.get());
        api->SetSourceResolution(96 * kScale);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &_TextRecognitionSession::cancelRequested;
        monitor.cancel_this = this;
        if (api->Recognize(&monitor) != 0 || stopping) {
            api->Clear();
            *cancelled = true;
            return nullptr;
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
                const int32_t l = left / kScale, t = top / kScale;
                const int32_t r = (right + kScale - 1) / kScale, b = (bottom + kScale - 1) / kScale;
                result->lines.push_back({{true, joinCjk(text), true, {l, t, r, t, r, b, l, b}}});
            } while (it->Next(level));
        }
        api->Clear();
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
            }
            if (!pauseBeforeAnswer())
                return;
            bool cancelled = false;
            auto result = answer(submission, &cancelled);
            if (cancelled || stopping)
                return;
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
        c.accepted = 0;
        c.delivered = 0;
    }
    c.changed.notify_all();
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
    // Loading the model takes a while; the session stays usable meanwhile
    // (callback registration, refused submissions).
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(platformstandin::tessdataDir().c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0)
        return -2;
    api->SetVariable("debug_file", "/dev/null");
    std::lock_guard<std::mutex> lock(session->mutex);
    if (session->ready)
        return 0;
    session->api = std::move(api);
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
        std::lock_guard<std::mutex> sessionLock(session->mutex);
        if (!session->ready || session->stopping)
            return TEXT_RECOGNITION_NOT_READY;
        if (session->waiting.size() >= kMaxWaiting)
            return TEXT_RECOGNITION_QUEUE_FULL;
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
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
        if (!synchronous)
            session->waiting.push_back(std::move(submission));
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
    }
    controls().changed.notify_all();
    s->wake.notify_all();
    if (s->worker.joinable())
        s->worker.join();
    delete s;
    *session = nullptr;
    std::lock_guard<std::mutex> lock(controls().mutex);
    --controls().sessions;
}

} // extern "C"
