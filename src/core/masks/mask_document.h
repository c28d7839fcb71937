#pragma once
// What the mask sites need of the open document (ExportDocument) and of the member
// masks of one site (MemberMaskSource). The export, the previews, the mask-only
// textures and the studio render through these.

#include "core/raster/raster_rules.h"
#include "core/util/error.h"
#include "core/util/json_writer.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace zentile {

class MemberCache;

// A member drawn only where it covers: its coverage (grey) over the box placed at
// `at` in a member image of size `frame`, 0 elsewhere. No frame: no member (the
// renderer gave nothing).
struct PlacedMember
{
    QImage coverage;
    QPoint at;
    QSize frame;
    // The member's rendering in its document's member cache; empty when not kept.
    std::string cache_key = {};
    [[nodiscard]] bool isNull() const { return frame.isEmpty(); }
};

// A member image drawn over its box only: the box's pixels at `at` in an image of
// size `frame` whose other pixels are 0 in every channel (transparent, or black).
struct PlacedImage
{
    QImage image;
    QPoint at;
    QSize frame;
    [[nodiscard]] bool isNull() const { return frame.isEmpty(); }
};

// A whole member image as a placed member: its coverage over the whole frame
// (member_coverage); a null one for a null image.
[[nodiscard]] PlacedMember place_whole(const QImage &member);


// What the export needs of the open document. Every call renders into files or
// off-screen images; implementations take the document's own lock.
class ExportDocument
{
public:
    virtual ~ExportDocument() = default;
    // Page 0 in display space, in points.
    [[nodiscard]] virtual PageSize page_size() = 0;
    // The base texture (page with the cut lines hidden, ROI crop, widening) as an
    // RGBA PNG at output_path. Throws on failure.
    virtual void export_base_texture(const std::optional<NormRect> &roi, int res, const QString &output_path,
                                     const QString &projection_type) = 0;
    // Page 0 at dpi in RGB with alpha (transparent where the page is empty), the cut
    // lines hidden, as a PNG at output_path. Throws on failure.
    virtual void render_page_rgba(int dpi, const QString &output_path) = 0;
    // Member masks as PNG files. False (nothing written) or a throw on failure.
    virtual bool export_elements_batch_mask(const QStringList &ids, const QString &output_path, int dpi) = 0;
    virtual bool export_color_mask(const QString &color_key, const QString &output_path, int dpi) = 0;
    virtual void export_layer_mask(const Json &layer_id, const QString &output_path, int dpi) = 0;
    // Page 0 at dpi in RGB without alpha, as it shows (cut lines included). Throws on
    // failure; documents that cannot render a page throw zentile::Error.
    [[nodiscard]] virtual QImage render_page_rgb(int dpi);
    // The member masks of export_elements_batch_mask / export_color_mask as images,
    // without a file (RGB for the batch, RGBA for an ink); a null image where those
    // write nothing (an empty list, no such ink). Throw on failure; documents that
    // cannot render them throw zentile::Error.
    [[nodiscard]] virtual QImage render_elements_batch(const QStringList &ids, int dpi);
    [[nodiscard]] virtual QImage render_color_mask(const QString &color_key, int dpi);
    // The same drawn over the box of what they draw (whole_image gives the images
    // above); by default the whole images.
    [[nodiscard]] virtual PlacedImage render_elements_batch_part(const QStringList &ids, int dpi);
    [[nodiscard]] virtual PlacedImage render_color_mask_part(const QString &color_key, int dpi);
    // The layer mask of export_layer_mask, in grey with alpha, as an image without a
    // file. Throws on failure; documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_layer_mask(const Json &layer_id, int dpi);
    // The layer mask export_layer_mask would write to output_path (grey or RGB as that
    // path asks, with alpha), as an image; nothing is written. Throws on failure;
    // documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_layer_mask_of(const Json &layer_id, const QString &output_path, int dpi)
    {
        (void)layer_id;
        (void)output_path;
        (void)dpi;
        throw Error("this document cannot render layer masks");
    }
    // The same drawn over the box of what the layer draws (whole_image gives the image
    // above); by default the whole image.
    [[nodiscard]] virtual PlacedImage render_layer_mask_part_of(const Json &layer_id,
                                                                const QString &output_path, int dpi);
    // True when the image renderers (render_elements_batch, render_color_mask,
    // render_layer_mask, render_base_texture, render_page_rgba_image) are implemented
    // and may run on several threads at once; the export then keeps its renders in
    // memory. Otherwise it goes through the file renderers.
    [[nodiscard]] virtual bool renders_images() const { return false; }
    // The base texture of export_base_texture as an image: RGB when nothing in it is
    // transparent, else RGBA. Throws on failure; documents that cannot render it
    // throw zentile::Error.
    [[nodiscard]] virtual QImage render_base_texture(const std::optional<NormRect> &roi, int res,
                                                     const QString &projection_type);
    // The page of render_page_rgba(dpi, path) as an RGBA image. Throws on failure;
    // documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_page_rgba_image(int dpi);
    // The rendered members of this document, kept across sites and calls (one
    // cache per open document); none by default.
    [[nodiscard]] virtual std::shared_ptr<MemberCache> member_cache() { return nullptr; }
};

// Renders the member masks of a site; each returns a null image when the member
// failed or produced no file. element_batch, ink and layer are called on the
// compositing thread, or, when concurrent() is true, possibly from several worker
// threads at once; shape_rendered and entry_done always run on the compositing
// thread, in entry order.
class MemberMaskSource
{
public:
    virtual ~MemberMaskSource() = default;
    // True when element_batch, ink and layer may run on several threads at once.
    [[nodiscard]] virtual bool concurrent() const { return false; }
    // One batch of element ids (in the order given).
    virtual QImage element_batch(const QStringList &ids) = 0;
    virtual QImage ink(const QString &color_key) = 0;
    // A "Layer" or "Sub-Layer" entry's id as the group entry holds it.
    virtual QImage layer(const Json &layer_id) = 0;
    // The same members as the compositing takes them: by default the whole image's
    // coverage; sources that render only a member's box give that box.
    virtual PlacedMember placed_element_batch(const QStringList &ids)
    {
        return place_whole(element_batch(ids));
    }
    virtual PlacedMember placed_ink(const QString &color_key) { return place_whole(ink(color_key)); }
    virtual PlacedMember placed_layer(const Json &layer_id) { return place_whole(layer(layer_id)); }
    // Called with a "Shape" entry and its raster before the raster is combined
    // (sites that keep the shape files or report progress do it here).
    virtual void shape_rendered(const Json & /*entry*/, const QImage & /*raster*/) {}
    // Called after each entry (sites that pump events do it here).
    virtual void entry_done() {}
};

} // namespace zentile
