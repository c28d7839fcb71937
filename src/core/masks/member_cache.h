#pragma once
// Rendered members of one open document, shared by every mask site (combined
// preview, staging texture, mask-only textures, studio previews): each member is
// rendered once per rendering (kind, key, resolution), kept while it fits a byte
// budget (the least recently used go first) and dropped with its document. The
// member files of the sites are written from it by a writer behind the application
// (member_file_writer.h), and not again while the file on disk is the one written.
// Thread-safe.

#include "core/masks/mask_document.h"
#include "core/masks/member_file_writer.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zentile {

class PdfDocument;

class MemberCache
{
public:
    static constexpr std::size_t kDefaultBudget = std::size_t(512) << 20;

    explicit MemberCache(std::size_t budget_bytes = kDefaultBudget);
    ~MemberCache();
    MemberCache(const MemberCache &) = delete;
    MemberCache &operator=(const MemberCache &) = delete;

    using Render = std::function<PlacedImage()>;
    // The member of `key`, rendered by `render` when it is not kept (callers asking
    // for it meanwhile wait for that render). A throw of render reaches its caller
    // and keeps nothing; a waiting caller then renders itself.
    PlacedImage get(const std::string &key, const Render &render);

    // Queues the PNG file of the part's whole image at path, unless the file is the
    // one last written from the same key. Written on low-priority threads; a later
    // queueing of the same path replaces a pending one.
    void write_file(const std::string &key, const PlacedImage &part, const QString &path);
    // Writes img to path now unless it equals what was last written there and the
    // file is unchanged since; renamed into place, not synced to disk (a preview file
    // this program reads back). Throws as write_png_file.
    void write_if_changed(const QImage &img, const QString &path);
    // Waits until every queued file is written (files held back are released first
    // by their holders).
    void wait_files();
    // Drops the queued files and waits for those being written.
    void drop_files();
    // While the returned handle lives, queued files wait: a site holds them back until
    // its members are composed, so that writing them does not slow the composition.
    [[nodiscard]] std::shared_ptr<void> hold_files();

    // Drops every kept member.
    void clear();
    [[nodiscard]] std::size_t bytes() const;
    [[nodiscard]] std::size_t members() const;
    // Renders made and members served from the cache since the start.
    [[nodiscard]] std::size_t renders() const;
    [[nodiscard]] std::size_t hits() const;

private:
    struct Entry
    {
        PlacedImage part;
        std::size_t bytes = 0;
        bool ready = false;
        std::list<std::string>::iterator lru;
    };

    void _evict_locked();

    std::size_t _budget;
    mutable std::mutex _mutex;
    std::condition_variable _rendered;
    std::map<std::string, Entry> _entries;
    std::list<std::string> _lru; // most recent first
    std::size_t _bytes = 0;
    std::size_t _renders = 0;
    std::size_t _hits = 0;

    MemberFileWriter _files{MemberFileWriter::Behind{}};
};

// The cache of an open document, made on first use and dropped once the document
// is gone (a new load gets a new one).
[[nodiscard]] std::shared_ptr<MemberCache> member_cache_of(const std::shared_ptr<PdfDocument> &doc);

// drop_files() of every document's cache: before the folder the files go to is
// emptied for another document, so that none lands in it afterwards.
void drop_member_files();

} // namespace zentile
