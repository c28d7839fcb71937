#pragma once
// Group-mask compositing: member masks fitted by aspect onto a grey canvas of the
// page's size and combined in order, lighten for "add" and multiply for a
// "subtract" shape. Members with an alpha channel (ink and layer masks) enter by
// their coverage, others by their grey. Every compositing site (export, combined
// preview, staging texture, mask-only textures, studio previews) uses this with its
// own GroupMaskSite; none composites on its own.

#include "core/masks/mask_document.h"
#include "core/raster/raster_rules.h"
#include "core/util/json_writer.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zentile {

class MaskShape;
class MemberCache;

enum class MaskBlend { Lighten, Multiply };

// How members are scaled to the canvas: Lanczos (the export) or the painter's smooth
// bilinear scaling (the preview sites).
enum class MemberScaling { Lanczos, Smooth };

// The grey image by which a member enters a group mask: its alpha when it has an
// alpha channel, else its ITU-R 601-2 grey.
[[nodiscard]] QImage member_coverage(const QImage &member);

// The grey member fitted by aspect onto a 0-filled canvas: lr = w / h (1 for an empty
// image), cr = cw / ch (1 when ch is 0); lr > cr gives (cw, int(cw / lr)), else
// (int(ch x lr), ch), each at least 1; centred at ((cw - nw) // 2, (ch - nh) // 2).
[[nodiscard]] QImage fit_member_by_aspect(const QImage &grey, QSize canvas,
                                          MemberScaling scaling = MemberScaling::Lanczos);

// The shape's member raster of the given size: black with the mask path filled white
// for "add", white with it filled black for "subtract", antialiased. With `feather`
// and fading > 0 it is blurred by the softness radius (two-pass, the high-quality form)
// over its background.
[[nodiscard]] QImage shape_member_mask(const MaskShape &shape, QSize size, bool feather);

// The background of a shape's member raster: 255 for "subtract", else 0.
[[nodiscard]] uchar shape_background(const MaskShape &shape);

// The unfeathered shape_member_mask as the box that can differ from the background
// (grey, at `at`; null when nothing does) in a frame of the given size: the same bytes.
[[nodiscard]] PlacedImage shape_member_part(const MaskShape &shape, QSize size);

// fit_member_by_aspect(member_coverage(member), canvas, scaling); a null image for a
// null member.
[[nodiscard]] QImage fitted_member(const QImage &member, QSize canvas, MemberScaling scaling);

// The whole image of a placed one (the box pasted on 0); null for a null one.
[[nodiscard]] QImage whole_image(const PlacedImage &part);
// The placed image's member coverage (member_coverage of its box) in the same place.
[[nodiscard]] PlacedMember placed_coverage(const PlacedImage &part);

// The member's coverage as a whole grey image of its frame.
[[nodiscard]] QImage whole_coverage(const PlacedMember &member);

// A member fitted to the canvas: the grey part that can be non-zero, at `at` on the
// canvas. Null: nothing to combine.
struct FittedMember
{
    QImage grey;
    QPoint at;
};

// fitted_member of the placed member's whole image, cut to what can be non-zero:
// with Lanczos scaling (or none) only the box's reach is computed.
[[nodiscard]] FittedMember fit_placed_member(const PlacedMember &member, QSize canvas, MemberScaling scaling);

// A grey canvas that members are combined onto.
class GroupMaskCanvas
{
public:
    explicit GroupMaskCanvas(QSize size, MemberScaling scaling = MemberScaling::Lanczos);

    // Fits the member's coverage and combines it. A null member is ignored.
    void add(const QImage &member, MaskBlend blend);
    // Combines a member already fitted to the canvas (fitted_member). A null one is
    // ignored.
    void add_fitted(const QImage &fitted, MaskBlend blend);
    // Lightens in a fitted part (fit_placed_member); a null one is ignored.
    void lighten_fitted(const FittedMember &fitted);
    // Combines a grey part at its place, as add_fitted would the whole image the part
    // is the non-background box of (0 around it for Lighten, 255 for Multiply).
    void combine_part(const QImage &part, QPoint at, MaskBlend blend);
    // The same for several parts, in one pass over the canvas (the same bytes).
    void lighten_fitted(const std::vector<FittedMember> &fitted);
    [[nodiscard]] const QImage &image() const { return _canvas; }
    [[nodiscard]] QSize size() const { return _canvas.size(); }

private:
    QImage _canvas;
    MemberScaling _scaling;
};

// For member sources: runs report (a log line, a status, a counter, a file to keep)
// on the compositing thread. Called inside element_batch, ink or layer on a worker
// thread, it is kept and run when compose_group_mask takes that member, in entry
// order, before the member is combined (also when the member then throws); anywhere
// else it runs at once.
void member_report(std::function<void()> report);

// What a site departs in.
struct GroupMaskSite
{
    QSize canvas;
    MemberScaling scaling = MemberScaling::Lanczos;
    bool shapes = true;          // "Shape" entries take part
    bool feather_shapes = false; // blur shapes by their fading
    bool subtract = true;        // a "subtract" shape combines by multiply
    // false: batch, then every other entry in order (the export, staging, mask-only);
    // true: batch, then inks, then layers, then shapes (the combined preview).
    bool by_kind = false;
    // members of a concurrent source rendered ahead at most (each holds a render of the
    // page until it is combined): the peak memory the site allows
    int max_in_flight = 6;
    // Members fitted to this canvas are kept here by their cache_key (a document's
    // member cache), so that an unchanged member is fitted once.
    std::shared_ptr<MemberCache> fits;
};

// Composes the mask of the given group entries (records with `type`, `id` and, for
// shapes, `shape_data`) before any crop: the "Element" ids rendered as one batch and
// lightened in first, then the other entries. A shape record that yields no shape is
// skipped; one lacking a coordinate throws zentile::Error. When the source is
// concurrent(), members render and are fitted on worker threads (a few in flight)
// and are combined in entry order, giving the same image; an exception of a member
// is rethrown when that member's turn comes, once every worker has ended.
[[nodiscard]] QImage compose_group_mask(const Json &entries, const GroupMaskSite &site,
                                        MemberMaskSource &source);

// The element ids of the "Element" entries, in entry order.
[[nodiscard]] QStringList element_ids_of(const Json &entries);

} // namespace zentile
