#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace visionstandin::detail {

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

inline std::shared_ptr<Pix> sharedPix(Pix *pix)
{
    return std::shared_ptr<Pix>(pix, PixDeleter());
}

} // namespace visionstandin::detail
