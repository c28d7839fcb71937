#pragma once
// Texts the source lists and group entries show for an element record.

#include "core/analysis/page_elements.h"

#include <QString>

#include <string>

namespace zentile {

// An element row's label at position p (from 1) within its ink: "Path #<p> (<W>x<H>)",
// `Text: "<first 20 characters>"`, "Image (<W>x<H>)" (placed box) or "Element #<p>";
// sizes truncated toward zero.
[[nodiscard]] QString element_label(const ElementRecord &element, int p);

// The element type with its first letter in upper case ("path" -> "Path").
[[nodiscard]] QString element_type_label(const std::string &type);

} // namespace zentile
