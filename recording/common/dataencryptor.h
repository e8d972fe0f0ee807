#pragma once

// Whether the recorded history lives in the desktop's encrypted box. The
// decision is taken once, when the instance is built, and never changes.

#include "lokrdclient.h"

#include <string>

class DataEncryptor
{
public:
    // The process-wide instance; the first call takes the decision.
    static DataEncryptor *getInstance();

    // Takes the decision with this tool client (a seam for tests; the
    // process-wide instance uses the default client).
    explicit DataEncryptor(LokrdClient client = LokrdClient());
    DataEncryptor(const DataEncryptor &) = delete;
    DataEncryptor &operator=(const DataEncryptor &) = delete;

    // The box was set up at start-up; the history lives in it.
    bool isSafeDirectoryMounted() const;
    bool isSystemSupportSafeBox() const;
    bool hasSafeDirectory(const std::string &name);
    // The box exists or was created.
    bool createSafeDirectory();
    bool upgradeBox();
    bool mountSafeDirectory();
    bool umountSafeDirectory();

private:
    LokrdClient lokrdClient;
    bool mounted = false;
    std::string boxName = "tavex-ai-lumentrac";
};
