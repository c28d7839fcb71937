#include "core/engine/engine_loader.h"

#include "core/util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "nodrix.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <mutex>

namespace zentile {

namespace {

struct LoaderState
{
    std::mutex mutex;
    const nodrix_module *module = nullptr;
    QString folder_for_tests;
    std::string host_version = NODRIX_ABI_VERSION;
};

LoaderState &state()
{
    static LoaderState s;
    return s;
}

QString engine_folder_locked(const LoaderState &s)
{
    if (!s.folder_for_tests.isEmpty())
        return s.folder_for_tests;
    return QCoreApplication::applicationDirPath();
}

const nodrix_module *load_locked(LoaderState &s)
{
    const QString folder = engine_folder_locked(s);
    const QString path = QDir(folder).filePath(QStringLiteral(ZENTILE_ENGINE_FILE));
    // Only an absolute path: never the current folder or the loader's search path.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        throw EngineLoadError("engine folder is not absolute: " + u8(folder));
    if (engine_hidden_by_environment())
        throw EngineLoadError("engine library hidden (ZENTILE_ENGINE_HIDDEN): " + u8(path));
    if (!QFileInfo(path).isFile())
        throw EngineLoadError("engine library does not exist: " + u8(path));
#if defined(_WIN32)
    // Dependencies only from the library's own folder and the system folders.
    HMODULE handle = LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!handle)
        throw EngineLoadError("cannot load engine library " + u8(path));
    const auto close_library = [&] { FreeLibrary(handle); };
    auto init = reinterpret_cast<nodrix_module_init_fn>(GetProcAddress(handle, NODRIX_ENTRY_SYMBOL));
#else
    const QByteArray native = QFile::encodeName(path);
    void *handle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        throw EngineLoadError("cannot load engine library " + u8(path) + ": " + (why ? why : ""));
    }
    const auto close_library = [&] { dlclose(handle); };
    auto init = reinterpret_cast<nodrix_module_init_fn>(dlsym(handle, NODRIX_ENTRY_SYMBOL));
#endif
    if (!init) {
        close_library();
        throw EngineLoadError("engine library has no entry " NODRIX_ENTRY_SYMBOL ": " + u8(path));
    }
    const nodrix_module *module = nullptr;
    char message[512];
    const int32_t status = init(s.host_version.c_str(), &module, message, sizeof message);
    if (status != NODRIX_OK || !module || module->struct_size < sizeof(nodrix_module)) {
        close_library();
        throw EngineLoadError(status != NODRIX_OK ? std::string(message)
                                                  : "engine library gave no usable module table");
    }
    // Kept loaded for the life of the process: the table points into it.
    return module;
}

} // namespace

const nodrix_module &acquire_engine()
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.module)
        s.module = load_locked(s);
    return *s.module;
}

bool engine_available() noexcept
{
    try {
        (void)acquire_engine();
        return true;
    } catch (...) {
        return false;
    }
}

QString engine_library_path()
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    return QDir(engine_folder_locked(s)).filePath(QStringLiteral(ZENTILE_ENGINE_FILE));
}

bool engine_hidden_by_environment()
{
    const QByteArray v = qgetenv("ZENTILE_ENGINE_HIDDEN");
    return !v.isEmpty() && v != "0";
}

void set_engine_folder_for_tests(const QString &absolute_folder)
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    s.folder_for_tests = absolute_folder;
}

void set_engine_host_version_for_tests(const std::string &version)
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    s.host_version = version;
}

void forget_engine_for_tests()
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    s.module = nullptr;
}

} // namespace zentile
