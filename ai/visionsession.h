#pragma once

// Steps that the frame OCR session and the region OCR session of the vision
// SDK share.

#include "sharedtypes.h"

#include <QByteArray>
#include <QVector>

struct _TextRecognitionSession;
struct _TextRecognitionModelConfig;
struct _TextRecognitionResult;
class QImage;

// One attempt: a failed start of the OCR model is not retried during the run.
constexpr unsigned int OCR_INIT_ATTEMPTS = 1;

// Creates the configuration of the "vision" model (deploy type 0) and hands
// it to the session; the configuration stays the caller's to destroy.
_TextRecognitionModelConfig *configureVisionSession(_TextRecognitionSession *session);

// Up to `times` calls of the SDK's initialisation, each failure logged with
// its attempt number and code and followed by the retry pause.
bool initVisionSessionWithRetry(_TextRecognitionSession *session, unsigned int times, int &lastInitResult);

// Releases configuration and session (null handles too) and nulls both.
// Destroying the session ends its recognition: no result follows.
void releaseVisionSession(_TextRecognitionModelConfig *&modelConfig, _TextRecognitionSession *&session);

// The image as PNG; false (with a debug line) when it cannot be encoded.
bool encodeVisionImage(const QImage &image, QByteArray *png);

// Hands PNG bytes to the session; true when the SDK accepted them, so that
// exactly one result will follow.
bool submitVisionImage(_TextRecognitionSession *session, const QByteArray &png);

// The lines of one SDK result, in the SDK's order; lines whose corner
// points fail are left out. The result itself must not be null.
QVector<OCRTextData> textLinesOfResult(_TextRecognitionResult *result);
