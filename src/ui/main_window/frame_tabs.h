#pragma once
// The main tab widget. Its bar paints no trace of a hidden current tab (the setup
// tab, opened by the corner button), which the toolkit's own bar would draw in a
// corner, and narrows the tabs' side padding when their titles would not fit
// beside the corner button, so that no title is cut.

#include <QTabWidget>

namespace zentile {

class FrameTabs : public QTabWidget
{
    Q_OBJECT
public:
    explicit FrameTabs(QWidget *parent = nullptr);

    // Sets the bar's own style sheet: `frame_style` with the side padding that fits
    // the titles. Nothing happens when it is already set.
    void set_bar_style(const QString &frame_style);
    // The title of tab `index` as the bar paints it (shortened with "…" when cut).
    [[nodiscard]] QString painted_tab_text(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _fit_tab_padding();
    [[nodiscard]] int _room() const;
};

} // namespace zentile
