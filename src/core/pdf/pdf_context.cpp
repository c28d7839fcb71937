#include "core/pdf/pdf_context.h"

#include "core/pdf/pdf_error.h"

#include <mupdf/fitz.h>

#include <array>
#include <mutex>

namespace zentile {

namespace {

// Never destroyed: threads that end after static destruction still drop their clones.
std::array<std::mutex, FZ_LOCK_MAX> &lock_table()
{
    static auto *locks = new std::array<std::mutex, FZ_LOCK_MAX>;
    return *locks;
}

void lock_mutex(void *, int lock) noexcept
{
    lock_table()[static_cast<std::size_t>(lock)].lock();
}

void unlock_mutex(void *, int lock) noexcept
{
    lock_table()[static_cast<std::size_t>(lock)].unlock();
}

// The base context is made once and never dropped: clones of it may still be
// dropped by threads that end during static destruction.
fz_context *base_context()
{
    static fz_context *base = [] {
        lock_table();
        fz_locks_context locks{nullptr, lock_mutex, unlock_mutex};
        fz_context *ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (!ctx)
            return ctx;
        bool ok = true;
        fz_try(ctx)
        {
            fz_register_document_handlers(ctx);
        }
        fz_catch(ctx)
        {
            ok = false;
        }
        if (!ok) {
            fz_drop_context(ctx);
            return static_cast<fz_context *>(nullptr);
        }
        return ctx;
    }();
    if (!base)
        throw PdfError(FZ_ERROR_MEMORY, "cannot create the MuPDF context");
    return base;
}

struct ThreadContext
{
    fz_context *ctx = nullptr;
    ~ThreadContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

} // namespace

fz_context *pdf_context()
{
    thread_local ThreadContext local;
    if (!local.ctx) {
        static std::mutex clone_mutex;
        fz_context *base = base_context();
        std::lock_guard<std::mutex> guard(clone_mutex);
        local.ctx = fz_clone_context(base);
        if (!local.ctx)
            throw PdfError(FZ_ERROR_MEMORY, "cannot clone the MuPDF context");
    }
    return local.ctx;
}

} // namespace zentile
