#pragma once

// Test control of the vision stand-in. Production code never includes this.
// Settings are process-wide and apply to every session.

#include "recognizercounts.h"

#include <stddef.h>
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

// Back to defaults: sessions work, recognition is real and band by band,
// languages "eng+chi_sim", 64 MiB of waiting image bytes per session.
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
// Waiting submissions of a session may hold this many image bytes in all.
void setWaitingBudgetBytes(size_t bytes);
// The old way, for comparison: the whole frame as one image, no band cache.
void setWholeFrameRecognition(bool wholeFrame);
// Lets Tesseract open its OpenMP thread teams, as it does by default.
void setOpenMpTeams(bool teams);
// Tesseract's OpenMP regions run inline on a recogniser so far, in every
// pool: the program's own entry for them took their calls.
unsigned long openMpRegionsRunInline();
// Recognition of every band that covers this frame row fails (-1: none).
void failBandsCoveringRow(int row);
int acceptedSubmissions();
// Submissions accepted by any session and not yet taken by its worker.
int waitingSubmissions();
// Bands handed to Tesseract, cached ones not counted.
int recognisedBands();
// Cells of those bands (a band split at a panel border or between two
// columns has several) whose lines came from a read in this language, e.g.
// "chi_sim"; and those read twice, because the first language's read was
// unsure.
int cellsAnsweredIn(const std::string &language);
int cellsReadTwice();
// Words of those cells' reads that were read once more with the other
// script's model, in the stretches of a line that looked like that script.
int wordsReadAgain();
// Lines of those cells' Chinese reads, and of their Chinese stretches, that
// the Chinese model was unsure of in places and looked at again.
int chineseLinesLookedAgain();
// The looks those lines took: up to three each, fewer once a line is
// settled.
int chineseLooksTaken();
int deliveredResults();
int liveSessions();

// The pool of one language set (as given to setLanguages), for one kind of
// model: "eng", "chi_sim", or "eng+chi_sim" for the one that reads both at
// once. Not cleared by reset.
RecognizerCounts recognizerCounts(const std::string &languages, const std::string &model);
// Instances of each later language (after the first) that a pool shares
// among its workers on this machine.
int sharedModelsPerLanguage();
// Seconds a model may go unused before it is released, in every pool; with
// keepOneReady, each pool's first instance of its first language stays.
// reset() brings back the default (120 s, or
// LUMENTRAC_STANDIN_VISION_IDLE_SECONDS) with one kept.
void setRecognizerIdleSeconds(double seconds, bool keepOneReady = true);

} // namespace visionstandin
