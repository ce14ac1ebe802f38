// The one connection of a process to its PostgreSQL server: connecting
// (with our own timeouts), prepared statements, parameters and results in
// binary, and the server's errors as record-manager statuses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recman/pq_library.h"

namespace recman::pg_backend {

constexpr Oid BYTEA = 17;
constexpr Oid INT8 = 20;
constexpr Oid TEXT = 25;

// Parameters and results travel in binary: bytea as its bytes, integers in
// network byte order.
std::string int8_bytes(std::int64_t v);
std::int64_t int8_value(std::string_view b);

class Result {
public:
    Result(const pq::Library* pq, PGresult* r) : pq_(pq), r_(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : pq_(o.pq_), r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            if (r_) pq_->clear(r_);
            pq_ = o.pq_;
            r_ = o.r_;
            o.r_ = nullptr;
        }
        return *this;
    }
    ~Result() {
        if (r_) pq_->clear(r_);
    }
    PGresult* get() const { return r_; }
    int rows() const { return r_ ? pq_->ntuples(r_) : 0; }
    bool null(int row, int column) const { return pq_->get_is_null(r_, row, column) != 0; }
    std::string_view bytes(int row, int column) const {
        return {pq_->get_value(r_, row, column), static_cast<std::size_t>(pq_->get_length(r_, row, column))};
    }
    std::int64_t integer(int row, int column) const { return int8_value(bytes(row, column)); }
    // True in binary (1) or, from a script, in text ("t").
    bool boolean(int row, int column) const {
        if (row >= rows() || null(row, column)) return false;
        const std::string_view b = bytes(row, column);
        return b == std::string_view("\1", 1) || b == "t";
    }

private:
    const pq::Library* pq_;
    PGresult* r_;
};

class Server {
public:
    explicit Server(std::string connection) : connection_(std::move(connection)) {}
    ~Server() { disconnect(); }

    bool connected() const { return conn_ && pq_->status(conn_) == CONNECTION_OK; }
    std::int16_t connect();
    void disconnect();

    bool in_failed_transaction() const { return conn_ && pq_->transaction_status(conn_) == PQTRANS_INERROR; }
    // What failed the transaction (the server refuses every statement after
    // it, and they answer this too); cleared once the transaction is over.
    std::int16_t transaction_failure() const { return failed_with_; }
    void transaction_over() { failed_with_ = 0; }
    bool in_transaction_block() const { return conn_ && pq_->transaction_status(conn_) != PQTRANS_IDLE; }

    // Statements without parameters, in one round trip; the status of the
    // first that fails, and the rows of the last.
    std::int16_t run_script(const std::string& sql, Result* last = nullptr);

    bool prepared(const std::string& name) const { return prepared_.contains(name); }
    std::int16_t prepare(const std::string& name, const std::string& sql, const std::vector<Oid>& types);
    // Runs a prepared statement with binary parameters and results.
    std::int16_t run(const std::string& name, std::span<const std::string_view> params, Result& out);
    // A one-off statement with binary parameters and results.
    std::int16_t query(const std::string& sql, std::initializer_list<Oid> types,
                       std::initializer_list<std::string_view> params, Result& out);

    const pq::Library* pq() const { return pq_; }

private:
    bool good(PGresult* r) const;
    std::int16_t status_of(PGresult* r);
    static std::int16_t status_of_state(std::string_view state);

    std::string connection_;
    const pq::Library* pq_ = nullptr;
    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
    std::int16_t failed_with_ = 0;
};

}  // namespace recman::pg_backend
