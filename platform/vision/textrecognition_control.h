#pragma once

// Test control of the vision stand-in. Production code never includes this.
// Settings are process-wide and apply to every session.

#include <stdint.h>
#include <string>
#include <vector>

namespace visionstandin {

struct ScriptedLine
{
    bool hasValue = true;
    std::string value;
    bool hasPoints = true;
    std::vector<int32_t> points; // x0, y0, x1, y1, ...
};

// An answer given instead of running recognition.
struct ScriptedResult
{
    enum class Kind { Lines, NoLineArray, NullResult };
    Kind kind = Kind::Lines;
    std::vector<ScriptedLine> lines;
};

// One line per text, each with four corner points.
ScriptedResult linesResult(const std::vector<std::string> &texts);
ScriptedResult noLineArrayResult();
ScriptedResult nullResult();

// Back to defaults: sessions work, recognition is real, languages "eng+chi_sim".
void reset();
void setCreateFails(bool fails);
// Non-zero: every init returns this code.
void setInitResult(int code);
// While held, text_recognition_init_session blocks.
void holdInitialisation(bool hold);
// The next n submissions are refused (TEXT_RECOGNITION_REFUSED).
void refuseNextSubmissions(int count);
// Each accepted submission takes the oldest scripted answer, if any.
void appendScriptedResult(const ScriptedResult &result);
void clearScriptedResults();
// Extra time before each answer (cut short by session destruction).
void setRecognitionDelayMs(int ms);
// While held, workers deliver nothing (destruction still ends them).
void holdResults(bool hold);
// Answer inside the submission call, on the caller's thread.
void setSynchronous(bool synchronous);
// Tesseract languages of sessions initialised from now on, e.g. "eng".
void setLanguages(const std::string &languages);
int acceptedSubmissions();
int deliveredResults();
int liveSessions();

} // namespace visionstandin
