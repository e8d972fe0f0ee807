#pragma once

// Test control of the vector-database stand-in. Production code never
// includes this.

#include "vectordb.h"

#include <string>

namespace vectordbstandin {

enum class Call {
    Create,
    Connect,
    Disconnect,
    CreateCollection,
    HasCollection,
    Insert,
    Delete,
    Search,
};

// Back to defaults: no failures, no injected results, counters and records
// cleared, default directory restored.
void reset();

// Moves the default store directory (what a default ConnectParam opens);
// empty restores the user's data directory.
void setDefaultDirectory(const std::string &directory);
std::string defaultDirectory();

// The next `count` calls fail with a non-OK status (Create returns null).
void failNext(Call call, int count = 1);
// How often the call was made, failed ones included.
int callCount(Call call);

// The next successful search returns these result sets instead of its own.
void injectSearchResults(const VectorDB::SearchResults &results);

// Records of the last calls, whatever their outcome.
VectorDB::SearchArguments lastSearchArguments();
VectorDB::CollectionSchema lastCollectionSchema();
VectorDB::IndexDesc lastIndexDesc();
std::string lastDeleteExpression();

} // namespace vectordbstandin
