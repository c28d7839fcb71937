#include "ui/canvas/canvas_document.h"

#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"

#include <QPixmap>

namespace zentile {

void follow_document(ProjectState &state, InteractiveLabel &canvas)
{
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
