#pragma once
// Optional content of a PDF document: the layer UI list of the default configuration,
// the optional-content groups, and switching groups on and off.

#include <string>
#include <vector>

namespace zentile {

class PdfDocument;

// One entry of the layer UI list (/OCProperties /D /Order, nesting flattened).
struct LayerUiEntry
{
    int number = 0;   // position in the list, from 0
    std::string text; // the group's /Name, or the label's text
    int depth = 0;
    bool is_label = false;
    int ocg = -1;    // index into the optional-content groups; -1 for labels
    bool on = false; // the group's current state (false for labels)
    bool locked = false;
    bool radio = false;
};

// One optional-content group, in /OCProperties /OCGs order.
struct OptionalContentGroup
{
    int index = 0;
    int xref = 0; // object number
    std::string name;
    bool on = false; // current state
};

// MuPDF walks the layer lists (/OCProperties /D /Order and each configuration's
// /Order) by recursion the first time anything asks for optional content (a count,
// a render). This walks them first with a stack of its own and throws PdfError
// naming the reason for lists nested deeper than 64 levels or holding more than
// 100,000 entries (shared arrays counted on every path). Likewise the optional-
// content memberships (/OCMD, whose /OCGs may name further ones) that page 0's
// content, forms and annotations can name, which MuPDF follows by recursion when
// it draws. Nothing for non-PDF documents. Every document is checked when it is
// opened.
void check_layer_lists(const PdfDocument &doc);

// The layer UI list. Read from the document's objects (arrays recurse, strings are
// labels, references to unknown groups are skipped), so label entries never reach
// MuPDF's own UI reader. Empty for non-PDF documents or without /Order. Locks the
// document. Throws PdfError.
[[nodiscard]] std::vector<LayerUiEntry> layer_ui_entries(const PdfDocument &doc);

// The optional-content groups. Empty for non-PDF documents. Throws PdfError.
[[nodiscard]] std::vector<OptionalContentGroup> optional_content_groups(const PdfDocument &doc);

// Switches one group on or off directly (locked and radio-button rules do not apply).
// Throws PdfError.
void set_group_enabled(const PdfDocument &doc, int index, bool on);

// Switches groups to a state while it lives and back at its end; a group that cannot
// be switched back is logged (tag, what) and left. The caller holds the document's
// lock across its whole life, so no other user of the document sees the switched
// state. Throws PdfError from the first switch, after switching back what it had
// already switched.
class GroupsSwitched
{
public:
    GroupsSwitched(const PdfDocument &doc, const std::vector<int> &groups, bool on, std::string tag,
                   std::string what);
    ~GroupsSwitched();
    GroupsSwitched(const GroupsSwitched &) = delete;
    GroupsSwitched &operator=(const GroupsSwitched &) = delete;

private:
    void _restore() noexcept;

    const PdfDocument &_doc;
    bool _on = true;
    std::string _tag, _what;
    std::vector<int> _switched;
};

// Every group of the layer UI list that is off, switched on while it lives.
class HiddenLayersShown
{
public:
    HiddenLayersShown(const PdfDocument &doc, const std::vector<LayerUiEntry> &entries);

private:
    GroupsSwitched _switched;
};

} // namespace zentile
