#pragma once

// Stand-in for the desktop vision SDK's text recognition. A session owns one
// worker: accepted submissions are taken one after another and each ends in
// exactly one call of the result callback, in submission order, on the
// worker thread. A recognition that fails answers with a result without
// lines; the session goes on. Results, line arrays, strings and point arrays
// belong to the SDK and are valid only during the callback.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _TextRecognitionSession TextRecognitionSession;
typedef struct _TextRecognitionModelConfig TextRecognitionModelConfig;
typedef struct _TextRecognitionResult TextRecognitionResult;
typedef struct _TextLine TextLine;

// Called once per accepted submission; result may be null.
typedef void (*TextRecognitionResultCallback)(TextRecognitionResult *result, void *userData);

// Return codes of text_recognition_recognize_text_from_image_data_async.
enum {
    TEXT_RECOGNITION_ACCEPTED = 0,
    TEXT_RECOGNITION_NOT_READY = -1,
    TEXT_RECOGNITION_INVALID_DATA = -2,
    TEXT_RECOGNITION_QUEUE_FULL = -3,
    TEXT_RECOGNITION_REFUSED = -4,
};

// Null when no session can be made.
TextRecognitionSession *text_recognition_create_session(void);
TextRecognitionModelConfig *text_recognition_model_config_create(void);
void text_recognition_model_config_set_name(TextRecognitionModelConfig *config, const char *name);
void text_recognition_model_config_set_deploy_type(TextRecognitionModelConfig *config, int deployType);
// The session copies what it needs; the configuration stays the caller's.
void text_recognition_set_model_config(TextRecognitionSession *session, TextRecognitionModelConfig *config);
// 0 when the session is ready; any other value is a failure code. May be
// called again after a failure.
int text_recognition_init_session(TextRecognitionSession *session);
// May be called at any time, also from inside a callback; later results go
// to the newest callback.
void text_recognition_result_set_callback(TextRecognitionSession *session,
                                          TextRecognitionResultCallback callback, void *userData);
// Copies the encoded image (PNG or any format the SDK reads) and returns at
// once. TEXT_RECOGNITION_ACCEPTED means one callback will follow; any other
// value means none will. While the waiting submissions hold 64 MiB of image
// bytes, new ones are refused with TEXT_RECOGNITION_QUEUE_FULL.
int text_recognition_recognize_text_from_image_data_async(TextRecognitionSession *session,
                                                          const unsigned char *data, int32_t length);

// count line handles; null (count 0) when no text was found.
TextLine **text_recognition_result_get_text_lines(TextRecognitionResult *result, int *count);
// UTF-8, possibly null.
const char *text_line_get_value(TextLine *line);
// count (x, y) pairs, 2 * count integers, in pixels of the submitted image;
// null on failure.
const int32_t *text_line_get_corner_points(TextLine *line, int *count);

// Both accept the address of a null handle and set the handle to null.
// Destroying a session cancels a running recognition and joins the worker:
// no callback follows the return.
void text_recognition_model_config_destroy(TextRecognitionModelConfig **config);
void text_recognition_destroy_session(TextRecognitionSession **session);

#ifdef __cplusplus
}
#endif
