#include "recman/pq_library.h"

#include <dlfcn.h>

namespace recman::pq {

namespace {

struct Loaded {
    Library functions;
    bool ok = false;
    std::string why;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!out) why = std::string("libpq lacks ") + name;
    return out != nullptr;
}

Loaded load() {
    Loaded l;
    // Kept loaded for the rest of the run.
    void* h = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        l.why = e ? e : "libpq.so.5 cannot be loaded";
        return l;
    }
    Library& f = l.functions;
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
    static const Loaded loaded = load();
    why = loaded.why;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace recman::pq
