#pragma once
// Images of a page: placements from the structured text, the page's image and
// form XObject lists from its resources, and object texts.

#include "core/analysis/page_elements.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentile {

class PdfDocument;
class PdfPage;
class PageRecording;

// An image XObject reachable from the page's resources.
struct PageImage
{
    int xref = 0;
    int width = 0;  // /Width
    int height = 0; // /Height
};

// A form XObject reachable from the page's resources.
struct PageForm
{
    int xref = 0;
    std::optional<Rect> bbox; // /BBox through /Matrix, mapped into display space
};

// Image XObjects of the page's resources, recursing into forms (a form met before is
// not entered again), in resource order; an image under two names is listed twice.
// Empty for non-PDF documents. Throws PdfError.
[[nodiscard]] std::vector<PageImage> list_page_images(const PdfPage &page);
// Form XObjects likewise. Throws PdfError.
[[nodiscard]] std::vector<PageForm> list_page_forms(const PdfPage &page);

// Above this many pixels an image's digest is computed from its decoded samples read
// in pieces, not from a decoded pixmap.
constexpr long long image_digest_pixel_cap = 100LL * 1000 * 1000;

// Decoded bytes an image's pixels are read for its digest, for so many compressed
// bytes: 64 times those plus 64 MB. Past it (an image of one colour declared
// 30000 x 30000 in a few megabytes) the digest is taken of the compressed bytes.
[[nodiscard]] constexpr double image_decode_budget(std::size_t compressed_bytes)
{
    return 64.0 * static_cast<double>(compressed_bytes) + 64.0 * 1024 * 1024;
}

// MD5 digests of decoded image objects by object number (no value: not decodable),
// kept across scans of one document, whose image objects do not change.
struct ImageDigests
{
    std::map<int, std::optional<std::array<unsigned char, 16>>> by_xref;
};

// The page's image placements in drawing order (as the structured text reports them).
// Each is tied to the page image it shows: the same loaded image object, else the last
// image of page_images whose decoded pixels have the same MD5 digest, else xref 0;
// same_pixels lists every page image that matches it either way. The page images are
// digested on several threads; digests already in `digests` are taken from there and
// new ones added. With a recording of the page, reads that instead of interpreting the
// page again. Throws PdfError.
[[nodiscard]] std::vector<ImagePlacement> list_image_placements(const PdfPage &page,
                                                                const std::vector<PageImage> &page_images,
                                                                long long digest_cap = image_digest_pixel_cap,
                                                                const PageRecording *recording = nullptr,
                                                                ImageDigests *digests = nullptr);

} // namespace zentile
