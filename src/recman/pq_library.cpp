/*
 * Loads libpq at run time and hands out a table of its functions. On first call, library() runs
 * load() once through a function-local static: the library is opened by the platform's own loader,
 * then each needed symbol is bound into Library in turn, stopping at the first one missing, whose
 * name goes to `why`. Every later call gets the same table, or nullptr with the same reason.
 */
#include "recman/pq_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace recman::pq {

namespace {

// Kept loaded for the rest of the run; nullptr, with `why`, when it cannot be.
#ifdef _WIN32
// Only the libpq.dll beside the program, with the DLLs it needs taken from
// beside it and from Windows' own: never one found in the current folder,
// which is the installation root that every station shares.
void* open_library(std::string& why) {
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW truncates silently, so a result that fills the buffer (n equal to its
    // size) is retried with twice the room: 260, then 520, and so on.
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            why = "the program's own path is unknown";
            return nullptr;
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/") + 1);
    path += L"libpq.dll";
    HMODULE h =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!h)
        why = "libpq.dll cannot be loaded from the program's folder (error " + std::to_string(::GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}

void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* open_library(std::string& why) {
    // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a
    // later call; RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    void* h = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        why = e ? e : "libpq.so.5 cannot be loaded";
    }
    return h;
}

void* symbol(void* library, const char* name) { return ::dlsym(library, name); }
#endif

struct Loaded {
    Library functions;
    bool ok = false;
    std::string why;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(symbol(handle, name));
    if (!out) why = std::string("libpq lacks ") + name;
    return out != nullptr;
}

Loaded load() {
    Loaded l;
    void* h = open_library(l.why);
    if (!h) return l;
    Library& f = l.functions;
    // The && chain stops at the first failed bind, so `why` names the first symbol missing.
    l.ok = bind(h, "PQconnectdbParams", f.connectdb_params, l.why) && bind(h, "PQstatus", f.status, l.why) &&
           bind(h, "PQerrorMessage", f.error_message, l.why) && bind(h, "PQfinish", f.finish, l.why) &&
           bind(h, "PQsetNoticeProcessor", f.set_notice_processor, l.why) &&
           bind(h, "PQtransactionStatus", f.transaction_status, l.why) && bind(h, "PQsendQuery", f.send_query, l.why) &&
           bind(h, "PQgetResult", f.get_result, l.why) && bind(h, "PQprepare", f.prepare, l.why) &&
           bind(h, "PQexecPrepared", f.exec_prepared, l.why) && bind(h, "PQexecParams", f.exec_params, l.why) &&
           bind(h, "PQresultStatus", f.result_status, l.why) &&
           bind(h, "PQresultErrorField", f.result_error_field, l.why) && bind(h, "PQntuples", f.ntuples, l.why) &&
           bind(h, "PQgetvalue", f.get_value, l.why) && bind(h, "PQgetlength", f.get_length, l.why) &&
           bind(h, "PQgetisnull", f.get_is_null, l.why) && bind(h, "PQclear", f.clear, l.why);
    return l;
}

}  // namespace

const Library* library(std::string& why) {
    // Initialised once, even with threads, so a failed load is also remembered and never retried.
    static const Loaded loaded = load();
    why = loaded.why;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace recman::pq
