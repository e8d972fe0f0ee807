#pragma once

// Runs the desktop's box tool, which finds, creates and opens encrypted boxes.

#include <chrono>
#include <string>
#include <vector>

class LokrdClient
{
public:
    // toolPath and timeout are seams for tests; a tool run that takes longer
    // than timeout is killed and counts as failed.
    explicit LokrdClient(std::string toolPath = "/usr/bin/lokrd",
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The tool exists (links followed, any type); nothing is run.
    bool isLokrdInstalled() const;
    // Runs the tool with the arguments (no shell) and waits for it: true when
    // it started and exited normally with status 0.
    bool executeCommand(const std::vector<std::string> &args) const;

    bool getBoxInfo(const std::string &name) const;
    // secondText is not handed to the tool.
    bool createBox(const std::string &name, const std::string &secondText) const;
    bool upgradeBox() const;
    // secondText is not handed to the tool.
    bool mountBox(const std::string &name, const std::string &secondText) const;
    bool umountBox(const std::string &name) const;

private:
    std::string m_toolPath;
    std::chrono::milliseconds m_timeout;
};
