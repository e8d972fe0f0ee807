#pragma once

#include <QSize>
#include <QString>

#include <cstdio>
#include <memory>

// Reads a PNG file of the form encodeFastPng writes for RGB32 frames (8-bit
// RGB, not interlaced, no transparency) a band of rows at a time, each row
// as RGB32 words, so that a frame can be passed on without ever holding all
// of its pixels. Any other PNG is left to a reader of whole images: isBanded()
// tells which.
class PngBandReader
{
public:
    // Opens the file and reads its header; on failure isOpen() is false and
    // errorString() says why.
    explicit PngBandReader(const QString &path);
    ~PngBandReader();
    PngBandReader(const PngBandReader &) = delete;
    PngBandReader &operator=(const PngBandReader &) = delete;

    bool isOpen() const;
    // Whether the file holds the form this reader decodes row by row.
    bool isBanded() const;
    QSize size() const;

    // Decodes the next `rows` rows into `bits`, one RGB32 row every
    // `bytesPerLine` bytes; false when the file ends early or is damaged,
    // after which nothing more is read.
    bool readRows(uchar *bits, qsizetype bytesPerLine, int rows);
    int rowsRead() const;

    QString errorString() const;

private:
    struct FileCloser
    {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    struct Decoder;

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::unique_ptr<Decoder> m_decoder;
    QSize m_size;
    bool m_banded = false;
    bool m_failed = false;
    int m_rowsRead = 0;
    QString m_error;
};
