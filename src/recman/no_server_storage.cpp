// Where the PostgreSQL backend is not built (no libpq header was found): a
// server that cannot be reached.
#include "platform/record_manager.h"
#include "recman/storage.h"

namespace recman {

namespace {

class NoServer : public Storage {
public:
    std::int16_t create(std::string_view, const NewFile&, bool) override { return platform::STATUS_INACTIVE; }
    std::int16_t open(std::string_view, std::string_view, OpenMode, std::unique_ptr<StorageHandle>&) override {
        return platform::STATUS_INACTIVE;
    }
    std::int16_t begin_transaction(bool) override { return platform::STATUS_OK; }
    std::int16_t end_transaction() override { return platform::STATUS_OK; }
    std::int16_t abort_transaction() override { return platform::STATUS_OK; }
};

}  // namespace

std::unique_ptr<Storage> make_server_storage(ServerPlace) { return std::make_unique<NoServer>(); }

}  // namespace recman
