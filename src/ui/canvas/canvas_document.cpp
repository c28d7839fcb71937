#include "ui/canvas/canvas_document.h"

#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"

#include <QPixmap>

namespace zentile {

void follow_document(ProjectState &state, InteractiveLabel &canvas)
{
    // snapshots of another product's or session's work must not come back with Ctrl+Z
    QObject::connect(&state, &ProjectState::active_product_changed, &canvas,
                     [&canvas] { canvas.clear_undo(); });
    QObject::connect(&state, &ProjectState::products_replaced, &canvas, [&canvas] { canvas.clear_undo(); });
    QObject::connect(&state, &ProjectState::session_loaded, &canvas, [&canvas] { canvas.clear_undo(); });
    QObject::connect(&state, &ProjectState::document_loaded, &canvas, [&state, &canvas] {
        canvas.clear_undo();
        // the loader usually shows the preview itself; read the file only otherwise
        if (!canvas.has_image() && !state.base_preview_path().isEmpty()) {
            const QPixmap preview(state.base_preview_path());
            if (!preview.isNull())
                canvas.setPixmap(preview);
        }
    });
}

} // namespace zentile
