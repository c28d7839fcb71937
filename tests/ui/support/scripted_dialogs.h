#pragma once
// Test doubles for the window's outside world: dialogs answered from queues and
// services that record the status line, progress, folders opened and processes started.

#include "ui/common/dialogs.h"
#include "ui/common/services.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace zentile::test {

// Dialogs answered from queues; every message box is recorded.
class ScriptedDialogs : public Dialogs
{
public:
    QString open_file(QWidget *, const QString &title, const QString &, const QString &filter) override
    {
        asked << title + QStringLiteral(" | ") + filter;
        return take(files);
    }
    QString save_file(QWidget *, const QString &title, const QString &, const QString &) override
    {
        asked << title;
        return take(files);
    }
    QString existing_folder(QWidget *, const QString &title, const QString &dir) override
    {
        asked << title + QStringLiteral(" | ") + dir;
        return take(folders);
    }
    std::optional<QString> text_input(QWidget *, const QString &title, const QString &label,
                                      const QString &initial) override
    {
        asked << title + QStringLiteral(" | ") + label;
        prefills << initial;
        if (texts.empty())
            return std::nullopt;
        const bool answered = texts.front().has_value();
        const QString text = answered ? *texts.front() : QString();
        texts.pop_front();
        if (!answered)
            return std::nullopt;
        return text;
    }
    std::optional<QString> choose_item(QWidget *, const QString &title, const QString &label,
                                       const QStringList &items, int) override
    {
        asked << title + QStringLiteral(" | ") + label;
        offered.push_back(items);
        if (texts.empty())
            return std::nullopt;
        const std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    bool question(QWidget *, const QString &title, const QString &text) override
    {
        asked << title + QStringLiteral(" | ") + text;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void message(QWidget *, Icon, const QString &title, const QString &text, const QString &) override
    {
        messages << title + QStringLiteral(" | ") + text;
    }

    std::deque<QString> files;
    std::deque<QString> folders;
    // answers text_input and choose_item in turn; no value cancels
    std::deque<std::optional<QString>> texts;
    std::deque<bool> answers;         // question(): true for Yes; empty answers No
    std::vector<QStringList> offered; // the items each choose_item offered
    QStringList asked;
    QStringList prefills;
    QStringList messages;

private:
    static QString take(std::deque<QString> &q)
    {
        if (q.empty())
            return {};
        QString v = q.front();
        q.pop_front();
        return v;
    }
};

// Services for a pane built alone: every call recorded.
class FakeServices : public Services
{
public:
    void set_status(const QString &text) override
    {
        _status = text;
        statuses << text;
    }
    QString status() const override { return _status; }
    void set_progress(std::optional<int> percent) override { progress.push_back(percent); }
    Dialogs &dialogs() override { return scripted; }
    void log_debug(const QString &msg) override { debug_lines << msg; }
    bool open_folder(const QString &path) override
    {
        opened_folders << path;
        return open_ok;
    }
    bool start_process(const QString &program, const QStringList &arguments,
                       const QString &working_dir) override
    {
        started.push_back({program, arguments, working_dir});
        return start_ok;
    }

    struct Started
    {
        QString program;
        QStringList arguments;
        QString working_dir;
    };
    ScriptedDialogs scripted;
    QStringList statuses;
    std::vector<std::optional<int>> progress;
    QStringList debug_lines;
    QStringList opened_folders;
    std::vector<Started> started;
    bool open_ok = true;
    bool start_ok = true;

private:
    QString _status;
};

} // namespace zentile::test
