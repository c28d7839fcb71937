#pragma once
// Keeps the workspace canvas in step with the loaded document: a finished load shows
// the base preview and empties the undo stack (its snapshots belong to the old work).

namespace zentile {

class InteractiveLabel;
class ProjectState;

// Connects ProjectState::document_loaded to the canvas for its lifetime; a product
// switch (active_product_changed) and a new product list (products_replaced, as a
// session load gives) empty the undo stack too.
void follow_document(ProjectState &state, InteractiveLabel &canvas);

} // namespace zentile
