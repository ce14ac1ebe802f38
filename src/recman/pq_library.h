// libpq, loaded on first use: the program runs without it (and without the
// libraries it pulls in, which would slow every start) as long as no
// installation asks for a server.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace recman::pq {

struct Library {
    decltype(&::PQconnectdbParams) connectdb_params = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQerrorMessage) error_message = nullptr;
    decltype(&::PQfinish) finish = nullptr;
    decltype(&::PQsetNoticeProcessor) set_notice_processor = nullptr;
    decltype(&::PQtransactionStatus) transaction_status = nullptr;
    decltype(&::PQsendQuery) send_query = nullptr;
    decltype(&::PQgetResult) get_result = nullptr;
    decltype(&::PQprepare) prepare = nullptr;
    decltype(&::PQexecPrepared) exec_prepared = nullptr;
    decltype(&::PQexecParams) exec_params = nullptr;
    decltype(&::PQresultStatus) result_status = nullptr;
    decltype(&::PQresultErrorField) result_error_field = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQgetvalue) get_value = nullptr;
    decltype(&::PQgetlength) get_length = nullptr;
    decltype(&::PQgetisnull) get_is_null = nullptr;
    decltype(&::PQclear) clear = nullptr;
};

// The library, or nullptr when it cannot be loaded (`why` then says why).
const Library* library(std::string& why);

}  // namespace recman::pq
