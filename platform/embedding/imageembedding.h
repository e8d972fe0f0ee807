#pragma once

// Stand-in for the desktop embedding SDK. Until the desktop's model is
// present, images and texts are embedded in one colour space: an image by
// the colours it shows, a text by the colour names it contains (see the
// README). Vectors have 1024 floats.
//
// A session is not safe for concurrent use: callers serialise their calls.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _ImageEmbeddingSession ImageEmbeddingSession;
typedef struct _EmbeddingResult EmbeddingResult;

// Null when no session can be made.
ImageEmbeddingSession *image_embedding_create_session(void);
// 0 on success; may be called again after a failure.
int image_embedding_init_session(ImageEmbeddingSession *session);
// base64: NUL-terminated Base64 text of an encoded image (JPEG, PNG), length
// its byte count. True and *result set on success.
bool image_embedding_by_base64_image_data(ImageEmbeddingSession *session, const char *base64, int32_t length,
                                          EmbeddingResult **result);
// text: NUL-terminated UTF-8. The vector is comparable with image vectors.
bool text_embedding_by_image_model(ImageEmbeddingSession *session, const char *text, EmbeddingResult **result);
const float *embedding_result_get_vector_data(EmbeddingResult *result);
int embedding_result_get_vector_length(EmbeddingResult *result);
// Both accept the address of a null handle and set the handle to null.
void embedding_result_destroy(EmbeddingResult **result);
void image_embedding_destroy_session(ImageEmbeddingSession **session);

#ifdef __cplusplus
}
#endif
