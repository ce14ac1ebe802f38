#include "recman/pg_connection.h"

#include <array>

#include "platform/record_manager.h"

namespace recman::pg_backend {

namespace {

using platform::STATUS_OK;

// How long a statement may wait for a lock of the server's own (a table
// being replaced, a catalog row) before it counts as busy: briefly, so that
// the record layer's own retries, with their message, govern every wait.
constexpr const char* SESSION_SETTINGS = "SET lock_timeout = '250ms'; SET client_min_messages = error";

void ignore_notice(void*, const char*) {}

}  // namespace

std::string int8_bytes(std::int64_t v) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(v) >> (56 - 8 * i) & 0xFF);
    return out;
}

std::int64_t int8_value(std::string_view b) {
    std::uint64_t v = 0;
    for (char c : b) v = v << 8 | static_cast<std::uint8_t>(c);
    return static_cast<std::int64_t>(v);
}

std::int16_t Server::connect() {
    disconnect();
    std::string why;
    pq_ = pq::library(why);
    if (!pq_) return platform::STATUS_INACTIVE;
    // A server that does not answer must not hang the program: our own
    // timeouts for the connection and, over TCP, for a network that
    // goes silent later, unless the connection string gives others
    // (it comes last and wins).
    // The server's side, so that a station that went silent (its
    // machine or network gone, or its program stopped inside a
    // transaction) loses its locks within a bounded time: keepalives
    // from the server, and an end to a transaction left idle.
    const char* keys[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "options",
                          "application_name", "dbname",           nullptr};
    const char* values[] = {"5",
                            "10",
                            "5",
                            "3",
                            "20000",
                            "-c idle_in_transaction_session_timeout=30s -c tcp_keepalives_idle=10 "
                            "-c tcp_keepalives_interval=5 -c tcp_keepalives_count=3",
                            "exptypes",
                            connection_.c_str(),
                            nullptr};
    conn_ = pq_->connectdb_params(keys, values, 1);
    if (!conn_ || pq_->status(conn_) != CONNECTION_OK) {
        disconnect();
        return platform::STATUS_INACTIVE;
    }
    pq_->set_notice_processor(conn_, ignore_notice, nullptr);
    return run_script(SESSION_SETTINGS);
}

void Server::disconnect() {
    if (conn_) pq_->finish(conn_);
    conn_ = nullptr;
    failed_with_ = 0;
    prepared_.clear();
}

std::int16_t Server::run_script(const std::string& sql, Result* last) {
    if (!conn_) return platform::STATUS_INACTIVE;
    if (!pq_->send_query(conn_, sql.c_str())) return status_of(nullptr);
    std::int16_t status = STATUS_OK;
    while (PGresult* r = pq_->get_result(conn_)) {
        Result result(pq_, r);
        if (status == STATUS_OK && !good(r)) status = status_of(r);
        if (last) *last = std::move(result);
    }
    return status;
}

std::int16_t Server::prepare(const std::string& name, const std::string& sql, const std::vector<Oid>& types) {
    if (!conn_) return platform::STATUS_INACTIVE;
    Result p(pq_, pq_->prepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
    if (!good(p.get())) return status_of(p.get());
    prepared_.insert(name);
    return STATUS_OK;
}

std::int16_t Server::run(const std::string& name, std::span<const std::string_view> params, Result& out) {
    if (!conn_) return platform::STATUS_INACTIVE;
    std::array<const char*, 32> values{};
    std::array<int, 32> lengths{}, formats{};
    std::size_t n = 0;
    for (std::string_view p : params) {
        if (n == values.size()) return platform::STATUS_IO_ERROR;
        values[n] = p.data();
        lengths[n] = static_cast<int>(p.size());
        formats[n++] = 1;
    }
    out = Result(pq_, pq_->exec_prepared(conn_, name.c_str(), static_cast<int>(n), values.data(), lengths.data(),
                                         formats.data(), 1));
    return good(out.get()) ? STATUS_OK : status_of(out.get());
}

std::int16_t Server::query(const std::string& sql, std::initializer_list<Oid> types,
                           std::initializer_list<std::string_view> params, Result& out) {
    if (!conn_) return platform::STATUS_INACTIVE;
    const std::vector<Oid> t(types);
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (std::string_view p : params) {
        values.push_back(p.data());
        lengths.push_back(static_cast<int>(p.size()));
        formats.push_back(1);
    }
    out = Result(pq_, pq_->exec_params(conn_, sql.c_str(), static_cast<int>(values.size()), t.data(), values.data(),
                                       lengths.data(), formats.data(), 1));
    return good(out.get()) ? STATUS_OK : status_of(out.get());
}

bool Server::good(PGresult* r) const {
    if (!r) return false;
    const auto s = pq_->result_status(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

std::int16_t Server::status_of(PGresult* r) {
    if (!connected()) return platform::STATUS_INACTIVE;
    const char* code = r ? pq_->result_error_field(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view state = code ? code : "";
    // A statement refused because the transaction failed before it.
    if (state == "25P02" && failed_with_ != 0) return failed_with_;
    const std::int16_t status = status_of_state(state);
    if (in_failed_transaction() && failed_with_ == 0) failed_with_ = status;
    return status;
}

std::int16_t Server::status_of_state(std::string_view state) {
    // The server going away (shut down, restarted, the session ended by
    // an administrator) or the connection failing is not a damaged file.
    if (state.starts_with("57P") || state.starts_with("08")) return platform::STATUS_INACTIVE;
    // A lock not had in time, or a statement cancelled (a statement timeout,
    // an administrator): the server was busy, the file is not damaged.
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014")
        return platform::STATUS_FILE_LOCKED;
    if (state == "23505") return platform::STATUS_DUPLICATE_KEY;
    if (state.starts_with("53") || state == "2200H") return platform::STATUS_DISK_FULL;
    if (state == "42501") return platform::STATUS_ACCESS_DENIED;
    return platform::STATUS_IO_ERROR;
}

}  // namespace recman::pg_backend
