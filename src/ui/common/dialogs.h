#pragma once
// Modal dialogs of the main window behind one small interface, so tests can
// answer them without a user. The application holds one (QtDialogs by default).

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zentile {

class Dialogs
{
public:
    enum class Icon { Information, Warning, Critical };

    virtual ~Dialogs() = default;

    // A chosen file path, or empty when cancelled.
    [[nodiscard]] virtual QString open_file(QWidget *parent, const QString &title, const QString &dir,
                                            const QString &filter) = 0;
    [[nodiscard]] virtual QString save_file(QWidget *parent, const QString &title, const QString &dir,
                                            const QString &filter) = 0;
    [[nodiscard]] virtual QString existing_folder(QWidget *parent, const QString &title,
                                                  const QString &dir) = 0;
    // The entered text, or no value when cancelled.
    [[nodiscard]] virtual std::optional<QString> text_input(QWidget *parent, const QString &title,
                                                            const QString &label, const QString &initial) = 0;
    // One of `items` chosen from a list (starting at `current`), or no value when
    // cancelled.
    [[nodiscard]] virtual std::optional<QString> choose_item(QWidget *parent, const QString &title,
                                                             const QString &label, const QStringList &items,
                                                             int current = 0) = 0;
    // A Yes/No question; true for Yes.
    [[nodiscard]] virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
    // A message box with one OK button; returns once it is closed.
    virtual void message(QWidget *parent, Icon icon, const QString &title, const QString &text,
                         const QString &style_sheet = {}) = 0;
};

// The real dialogs of the toolkit.
class QtDialogs : public Dialogs
{
public:
    QString open_file(QWidget *parent, const QString &title, const QString &dir,
                      const QString &filter) override;
    QString save_file(QWidget *parent, const QString &title, const QString &dir,
                      const QString &filter) override;
    QString existing_folder(QWidget *parent, const QString &title, const QString &dir) override;
    std::optional<QString> text_input(QWidget *parent, const QString &title, const QString &label,
                                      const QString &initial) override;
    std::optional<QString> choose_item(QWidget *parent, const QString &title, const QString &label,
                                       const QStringList &items, int current = 0) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    void message(QWidget *parent, Icon icon, const QString &title, const QString &text,
                 const QString &style_sheet = {}) override;
};

} // namespace zentile
