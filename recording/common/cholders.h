#pragma once

// Owners of the C resources more than one helper opens, so that every exit
// path releases them. This pulls in GLib, so a file includes it (or GLib
// itself) before its Qt headers.
#include <glib.h>

#include <dirent.h>
#include <memory>

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct GKeyFileDeleter {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

struct GFree {
    void operator()(gchar *text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;
