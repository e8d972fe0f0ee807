#pragma once

// Test control of the embedding stand-in. Production code never includes this.

namespace embeddingstandin {

// Back to defaults: everything succeeds, no extra duration; counters zeroed.
void reset();
void setCreateFails(bool fails);
// The next n calls of image_embedding_init_session fail with code 1.
void failNextInits(int count);
int initCalls();
// Embedding calls return false.
void setEmbeddingFails(bool fails);
// Successful results report a length of 0.
void setZeroLengthResults(bool zero);
// Every embedding call takes at least this long (widens overlap windows).
void setCallDurationMs(int ms);
// The most embedding calls that ran on one session at the same time.
int maxConcurrentCalls();
// Results made and not yet destroyed.
int liveResults();
// Calls of image_embedding_destroy_session, null handles included.
int destroySessionCalls();

} // namespace embeddingstandin
