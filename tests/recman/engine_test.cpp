// The record manager through its single call, on real files.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "recman/quiet_release.h"
#include "recman_support.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using namespace recman_test;

// Segment flag bits as the specification carries them; create refuses a bit it does not know, 64
// in the bad-specification cases.
constexpr std::uint16_t DUPLICATES = 1;
constexpr std::uint16_t BINARY = 4;
constexpr std::uint16_t TRANSLATED = 32;

// Expense-like records: a 2-byte code (key 0, unique) and a 25-byte
// description (key 1, duplicates allowed).
std::string expense_spec() { return make_spec(27, {{{1, 2, 0}}, {{3, 25, DUPLICATES}}}); }

// Pads or cuts the code to 2 bytes, then the whole to 27. For example, row("A", "x") gives "A x"
// followed by 24 spaces, and a code "ABC" is cut to "AB".
std::string row(const std::string& code, const std::string& description) {
    std::string r = code;
    r.resize(2, ' ');
    r += description;
    r.resize(27, ' ');
    return r;
}

std::string code_of(const std::string& record) { return record.substr(0, 2); }

std::vector<std::string> codes(const std::vector<std::string>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(code_of(r));
    return out;
}

// Two bytes, low byte first: number16(256) gives bytes 0 and 1, and number16(1) gives bytes 1 and
// 0.
std::string number16(unsigned n) { return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF)}; }

// Every test runs once on SQLite files and once on the server, through the two instantiations at
// the end of this file.
class Engine : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // use_backend answers false when the chosen backend cannot be reached, and the test then
        // fails with this message instead of running.
        ASSERT_TRUE(use_backend(GetParam())) << "no test server: scripts/pg-server.sh starts one";
        path = dir.path() + "t.dat";
        ASSERT_EQ(c.create(path, expense_spec()), 0);
        ASSERT_EQ(c.open(path), 0);
    }
    // The backend goes back to SQLite, so tests that never choose one, such as those on damaged
    // files, run on it.
    void TearDown() override {
        reset();
        use_backend(Backend::SQLite);
    }

    void insert_all(Client& client, const std::vector<std::string>& records) {
        for (const auto& r : records) ASSERT_EQ(client.insert(r), 0) << r;
    }
    // The count is the 4-byte value at offset 6 of the stat buffer, where the stat test shows the
    // record count is written, copied in the machine's byte order.
    std::uint32_t count(Client& client) {
        std::string s;
        EXPECT_EQ(client.stat(s), 0);
        std::uint32_t n = 0;
        std::memcpy(&n, s.data() + 6, 4);
        return n;
    }

    test_support::TempDir dir;
    std::string path;
    Client c;
};

TEST_P(Engine, StatGivesTheCreationLayoutWithTheRecordCount) {
    // Records of 40 bytes, key 0 of two segments (binary, then translated), key 1 of one segment
    // with duplicates, an upper-case translation and a page size of 2048.
    const std::string spec = make_spec(40, {{{1, 4, BINARY}, {9, 6, TRANSLATED}}, {{20, 10, DUPLICATES | 2}}},
                                       upper_case_translation(), 2048);
    Client f;
    ASSERT_EQ(f.create(dir.path() + "s.dat", spec), 0);
    ASSERT_EQ(f.open(dir.path() + "s.dat"), 0);
    for (char ch : {'a', 'b', 'c'}) ASSERT_EQ(f.insert(std::string(1, ch) + std::string(39, 'x')), 0);

    std::string stat;
    ASSERT_EQ(f.stat(stat), 0);
    std::string expected = spec;
    // With three records, only the low byte of the count differs from the specification.
    expected[6] = 3;  // the record count
    EXPECT_EQ(stat, expected);
    // A 16-byte header, 16 bytes for each of the three segments, then the 265 bytes of the
    // translation.
    EXPECT_EQ(stat.size(), 16u + 3 * 16 + 265);
}

TEST_P(Engine, CreateRefusesBadSpecifications) {
    const std::string good = make_spec(27, {{{1, 2, 0}}});
    // Writes a 16-bit value, low byte first, at a byte offset of the good specification. The cases
    // show which field sits where: 0 is the record length, 2 the page size, 4 the key count, 16,
    // 18 and 20 the first segment's position, length and flags. For example, with(2, 1000) sets a
    // page size of 1000.
    auto with = [&](std::size_t at, std::uint16_t value) {
        std::string s = good;
        s[at] = static_cast<char>(value & 0xFF);
        s[at + 1] = static_cast<char>(value >> 8);
        return s;
    };
    struct Case {
        const char* what;
        std::string spec;
        std::int16_t status;
    };
    const Case cases[] = {
        {"no dictionary: spaces", std::string(), STATUS_PAGE_SIZE_ERROR},
        {"page size not a multiple of 512", with(2, 1000), STATUS_PAGE_SIZE_ERROR},
        {"no keys", with(4, 0), STATUS_INVALID_KEY_COUNT},
        {"25 keys", with(4, 25), STATUS_INVALID_KEY_COUNT},
        {"record length 0", with(0, 0), STATUS_INVALID_RECORD_LENGTH},
        {"record length 5000", with(0, 5000), STATUS_INVALID_RECORD_LENGTH},
        {"segment past the record", with(16, 27), STATUS_INVALID_KEY_POSITION},
        {"segment at 0", with(16, 0), STATUS_INVALID_KEY_POSITION},
        {"segment of length 0", with(18, 0), STATUS_INVALID_KEY_LENGTH},
        {"key longer than 255", make_spec(400, {{{1, 200, 0}, {201, 100, 0}}}), STATUS_INVALID_KEY_LENGTH},
        {"unknown flag", with(20, 64), STATUS_INCONSISTENT_KEY_FLAGS},
        {"binary and translated", make_spec(27, {{{1, 2, BINARY | TRANSLATED}}}, upper_case_translation()),
         STATUS_INCONSISTENT_KEY_FLAGS},
        {"duplicates on one segment only", make_spec(27, {{{1, 2, DUPLICATES}, {3, 2, 0}}}),
         STATUS_INCONSISTENT_KEY_FLAGS},
        {"translated without a sequence", make_spec(27, {{{1, 2, TRANSLATED}}}), STATUS_INVALID_COLLATING_SEQUENCE},
        {"sequence with a bad signature",
         make_spec(27, {{{1, 2, TRANSLATED}}}, upper_case_translation()).replace(32, 1, "\x01"),
         STATUS_INVALID_COLLATING_SEQUENCE},
    };
    // A refused create must leave no file behind.
    for (const Case& k : cases) {
        Client f;
        EXPECT_EQ(f.create(dir.path() + "bad.dat", k.spec), k.status) << k.what;
        EXPECT_FALSE(dir.exists("bad.dat")) << k.what;
    }
    // A specification cut short (the data length says so) lacks its segments.
    Client f;
    std::string data = good;
    // A data length of 20 covers the 16-byte header and only 4 bytes of the first 16-byte segment.
    std::uint32_t length = 20;
    std::string key = dir.path() + "bad.dat" + '\0';
    EXPECT_EQ(f.call(OP_CREATE, data, length, key, CREATE_NEW_ONLY), STATUS_DATA_BUFFER_TOO_SHORT);
}

TEST_P(Engine, CreateReplacesOnlyWhenAskedAndNeverAnOpenFile) {
    insert_all(c, {row("AA", "x")});
    Client f;
    // Without the replace argument, an existing file is not touched.
    EXPECT_EQ(f.create(path, expense_spec()), STATUS_FILE_EXISTS);
    EXPECT_EQ(f.create(path, expense_spec(), 0), STATUS_FILE_LOCKED);  // c has it open
    ASSERT_EQ(c.close(), 0);
    EXPECT_EQ(f.create(path, expense_spec(), 0), 0);
    ASSERT_EQ(c.open(path), 0);
    // The replacement starts empty: the earlier record "AA" is gone.
    EXPECT_EQ(count(c), 0u);
}

TEST_P(Engine, ReadsFindKeysInKeyOrder) {
    insert_all(c, {row("BB", "b"), row("AA", "a"), row("DD", "d")});
    struct Case {
        std::int16_t operation;
        const char* key;
        std::int16_t status;
        const char* found;
    };
    const Case cases[] = {
        {OP_GET_EQUAL, "BB", 0, "BB"},
        {OP_GET_EQUAL, "BC", STATUS_KEY_NOT_FOUND, ""},
        {OP_GET_EQUAL, "ZZ", STATUS_KEY_NOT_FOUND, ""},
        {OP_GET_GREATER_OR_EQUAL, "BB", 0, "BB"},
        {OP_GET_GREATER_OR_EQUAL, "BC", 0, "DD"},
        {OP_GET_GREATER_OR_EQUAL, "DE", STATUS_END_OF_FILE, ""},
        {OP_GET_GREATER, "BB", 0, "DD"},
        {OP_GET_LESS_OR_EQUAL, "BB", 0, "BB"},
        {OP_GET_LESS_OR_EQUAL, "BC", 0, "BB"},
        {OP_GET_LESS_OR_EQUAL, "A", STATUS_END_OF_FILE, ""},
        {OP_GET_LESS, "BB", 0, "AA"},
        {OP_GET_FIRST, "", 0, "AA"},
        {OP_GET_LAST, "", 0, "DD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.operation) + " " + k.key);
        ASSERT_EQ(c.get(k.operation, 0, k.key), k.status);
        if (k.status == 0) {
            EXPECT_EQ(code_of(c.record), k.found);
            EXPECT_EQ(c.key.substr(0, 2), k.found);  // the key comes back too
        }
    }
    // Stepping past either end gives STATUS_END_OF_FILE, not a wrapped record.
    ASSERT_EQ(c.get(OP_GET_LAST), 0);
    EXPECT_EQ(c.get(OP_GET_NEXT), STATUS_END_OF_FILE);
    ASSERT_EQ(c.get(OP_GET_FIRST), 0);
    EXPECT_EQ(c.get(OP_GET_PREVIOUS), STATUS_END_OF_FILE);
    // Key 0 has no DUPLICATES flag, so a second "BB" is refused and the count stays at 3.
    EXPECT_EQ(c.insert(row("BB", "again")), STATUS_DUPLICATE_KEY);
    EXPECT_EQ(count(c), 3u);
}

TEST_P(Engine, DuplicatesKeepOneOrderInBothDirections) {
    // Duplicates on a later key (key 1 of the expense layout), and on the
    // first key (a layout whose key 0 is the description).
    Client first_key;
    ASSERT_EQ(first_key.create(dir.path() + "d.dat", make_spec(27, {{{3, 25, DUPLICATES}}, {{1, 2, 0}}})), 0);
    ASSERT_EQ(first_key.open(dir.path() + "d.dat"), 0);
    // The same checks run along key 1 of the expense file and along key 0 of a layout with the
    // duplicate key first.
    for (auto [client, key] : {std::pair<Client*, std::int8_t>{&c, 1}, {&first_key, 0}}) {
        SCOPED_TRACE(key);
        Client& f = *client;
        // Three records share the description "Y", inserted in the order B1, B2, B3.
        insert_all(f, {row("A1", "X"), row("B1", "Y"), row("C1", "Z"), row("B2", "Y"), row("B3", "Y")});
        ASSERT_EQ(f.get(OP_GET_FIRST, key), 0);
        std::vector<std::string> walk{code_of(f.record)};
        for (std::int16_t op : {OP_GET_NEXT, OP_GET_NEXT, OP_GET_PREVIOUS, OP_GET_PREVIOUS, OP_GET_NEXT, OP_GET_NEXT,
                                OP_GET_NEXT, OP_GET_NEXT, OP_GET_PREVIOUS, OP_GET_PREVIOUS, OP_GET_NEXT}) {
            ASSERT_EQ(f.get(op, key), 0);
            walk.push_back(code_of(f.record));
        }
        // From A1, two NEXT calls reach B2 and two PREVIOUS calls come back to A1. Four NEXT calls
        // then reach C1, two PREVIOUS calls reach B2, and one NEXT call reaches B3: equal keys
        // keep the same order in both directions.
        EXPECT_EQ(walk,
                  (std::vector<std::string>{"A1", "B1", "B2", "B1", "A1", "B1", "B2", "B3", "C1", "B3", "B2", "B3"}));

        // The key is padded to its full 25 bytes, the segment length.
        const std::string y = std::string("Y") + std::string(24, ' ');
        EXPECT_EQ(f.get(OP_GET_EQUAL, key, y), 0);
        EXPECT_EQ(code_of(f.record), "B1");  // the first of the equal keys
        EXPECT_EQ(f.get(OP_GET_LESS_OR_EQUAL, key, y), 0);
        EXPECT_EQ(code_of(f.record), "B3");  // the last of them
        // Deleting the middle one: the walk goes on across the gap both ways.
        ASSERT_EQ(f.get(OP_GET_PREVIOUS, key), 0);
        ASSERT_EQ(f.erase(), 0);
        ASSERT_EQ(f.get(OP_GET_NEXT, key), 0);
        EXPECT_EQ(code_of(f.record), "B3");
        ASSERT_EQ(f.get(OP_GET_PREVIOUS, key), 0);
        EXPECT_EQ(code_of(f.record), "B1");
        // NEXT has to follow the key of the last positioning; asking for the other key is refused.
        EXPECT_EQ(f.get(OP_GET_NEXT, 1 - key), STATUS_DIFFERENT_KEY_NUMBER);
    }
}

TEST_P(Engine, LongScansOverDuplicatesMatchInBothDirections) {
    // Enough equal keys that the scan reads ahead several times.
    std::vector<std::string> forward;
    // All 700 inserts go into one transaction and are committed together at its end.
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    for (int i = 0; i < 700; ++i) {
        // Two characters from the index: i=27 gives "1b". The first character cycles through 75
        // values and i/26 stays below 27, so the 700 codes are all different. One record in three
        // (i divisible by 3) is described as "other", and the rest as "same".
        const std::string code{static_cast<char>('0' + i / 26 % 75), static_cast<char>('a' + i % 26)};
        ASSERT_EQ(c.insert(row(code, i % 3 ? "same" : "other")), 0);
    }
    ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
    for (std::int16_t s = c.get(OP_GET_FIRST, 1); s == 0; s = c.get(OP_GET_NEXT, 1)) forward.push_back(c.record);
    std::vector<std::string> backward;
    for (std::int16_t s = c.get(OP_GET_LAST, 1); s == 0; s = c.get(OP_GET_PREVIOUS, 1)) backward.push_back(c.record);
    ASSERT_EQ(forward.size(), 700u);
    // Reversed, the backward walk must list the same records in the same order as the forward one.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    // Equal keys in the order they were inserted.
    EXPECT_EQ(code_of(forward[0]), "0a");
    // "other" sorts before "same", and its first records are i=0 ("0a") and i=3 ("0d"), in
    // insertion order.
    EXPECT_EQ(code_of(forward[1]), "0d");
}

TEST_P(Engine, BinaryAndTranslatedSegmentsCompareAsNumbersAndTranslations) {
    // Key 0: a 2-byte number, then 3 letters without regard to case (unique).
    // Key 1: a 6-byte number (duplicates).
    const std::string spec =
        make_spec(11, {{{1, 2, BINARY}, {3, 3, TRANSLATED}}, {{6, 6, BINARY | DUPLICATES}}}, upper_case_translation());
    Client f;
    ASSERT_EQ(f.create(dir.path() + "n.dat", spec), 0);
    ASSERT_EQ(f.open(dir.path() + "n.dat"), 0);
    // Six bytes, low byte first, for the 6-byte binary segment of key 1.
    auto big = [](std::uint64_t n) {
        std::string s;
        for (int i = 0; i < 6; ++i) s += static_cast<char>(n >> (8 * i) & 0xFF);
        return s;
    };
    insert_all(
        f, {number16(256) + "aaa" + big(1ull << 40), number16(1) + "zzz" + big(5),
            number16(1) + "BBB" + big((1ull << 32) + 1), number16(2) + "aaa" + big(5), number16(1) + "aab" + big(0)});
    // "bBb" becomes "BBB" under the translation, which is already stored with number 1.
    EXPECT_EQ(f.insert(number16(1) + "bBb" + big(9)), STATUS_DUPLICATE_KEY);  // equal once translated

    std::vector<std::string> order;
    for (const auto& r : scan(f, 0))
        order.push_back(std::to_string(static_cast<std::uint8_t>(r[0]) | static_cast<std::uint8_t>(r[1]) << 8) +
                        r.substr(2, 3));
    // The 2-byte number compares as a value, so 256 (bytes 0 and 1) sorts after 2 even though its
    // first byte is lower. Within number 1, the translated letters give AAB, BBB, ZZZ.
    EXPECT_EQ(order, (std::vector<std::string>{"1aab", "1BBB", "1zzz", "2aaa", "256aaa"}));

    std::vector<std::string> by_number;
    for (const auto& r : scan(f, 1)) by_number.push_back(r.substr(2, 3));
    // By the 6-byte number: 0, 5, 5, 2^32+1, 2^40. The two 5s stay in insertion order, "zzz"
    // before "aaa".
    EXPECT_EQ(by_number, (std::vector<std::string>{"aab", "zzz", "aaa", "BBB", "aaa"}));

    ASSERT_EQ(f.get(OP_GET_EQUAL, 0, number16(1) + "bbb"), 0);
    EXPECT_EQ(f.record.substr(2, 3), "BBB");
    EXPECT_EQ(f.key.substr(0, 5), number16(1) + "BBB");  // the key as stored, not translated
}

TEST_P(Engine, GetDirectSetsThePositionAlongTheKeyGiven) {
    insert_all(c, {row("AA", "5"), row("BB", "3"), row("CC", "4"), row("DD", "1"), row("EE", "2")});
    ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "CC"), 0);
    std::uint32_t cc = 0;
    // position gives a 4-byte position for the current record, which direct later reads back.
    ASSERT_EQ(c.position(cc), 0);
    ASSERT_EQ(c.get(OP_GET_LAST), 0);

    ASSERT_EQ(c.direct(cc), 0);
    EXPECT_EQ(code_of(c.record), "CC");
    ASSERT_EQ(c.get(OP_GET_NEXT), 0);
    // direct sets the place as well as the record, so NEXT continues after CC along key 0.
    EXPECT_EQ(code_of(c.record), "DD");

    // Along the description: 1 DD, 2 EE, 3 BB, 4 CC, 5 AA.
    ASSERT_EQ(c.direct(cc, 1), 0);
    // Positioned along key 1, the key buffer holds CC's description, "4".
    EXPECT_EQ(c.key.substr(0, 1), "4");
    ASSERT_EQ(c.get(OP_GET_NEXT, 1), 0);
    EXPECT_EQ(code_of(c.record), "AA");
    ASSERT_EQ(c.direct(cc, 1), 0);
    ASSERT_EQ(c.get(OP_GET_PREVIOUS, 1), 0);
    EXPECT_EQ(code_of(c.record), "BB");

    // Neither 0 nor 999 is accepted as the position of a record.
    EXPECT_EQ(c.direct(0), STATUS_INVALID_RECORD_ADDRESS);
    EXPECT_EQ(c.direct(999), STATUS_INVALID_RECORD_ADDRESS);
}

TEST_P(Engine, DeleteKeepsThePlaceForNextAndPrevious) {
    insert_all(c, {row("AA", ""), row("BB", ""), row("CC", ""), row("DD", "")});
    ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "BB"), 0);
    ASSERT_EQ(c.erase(), 0);
    // After a delete there is no current record, so a second delete and a request for the position
    // are both refused.
    EXPECT_EQ(c.erase(), STATUS_INVALID_POSITIONING);
    std::uint32_t p = 0;
    EXPECT_EQ(c.position(p), STATUS_INVALID_POSITIONING);
    // NEXT after a delete goes to the record that followed the deleted one.
    ASSERT_EQ(c.get(OP_GET_NEXT), 0);
    EXPECT_EQ(code_of(c.record), "CC");
    ASSERT_EQ(c.erase(), 0);
    // PREVIOUS after deleting CC skips BB, deleted earlier, and lands on AA.
    ASSERT_EQ(c.get(OP_GET_PREVIOUS), 0);
    EXPECT_EQ(code_of(c.record), "AA");

    // Emptying a file the way the table is rewritten: first, then delete and next.
    for (std::int16_t s = c.get(OP_GET_FIRST); s == 0; s = c.get(OP_GET_NEXT)) ASSERT_EQ(c.erase(), 0);
    EXPECT_EQ(count(c), 0u);
    EXPECT_EQ(c.get(OP_GET_FIRST), STATUS_END_OF_FILE);
}

// Another open deletes the record this one stands on and inserts one, which
// may take the same position: this open's Delete then finds the record it
// read gone (80), whichever key it read along, and the new record stays,
// whether it has another code or is the same code saved again.
TEST_P(Engine, ADeleteTakesOnlyTheRecordItRead) {
    for (const std::int8_t key : {0, 1})
        for (const std::string& added : {row("CC", "three"), row("BB", "TWO")}) {
            // Each pass starts from a new empty file, made with the replace argument, and new
            // opens.
            reset();
            ASSERT_EQ(c.create(path, expense_spec(), 0), 0);
            ASSERT_EQ(c.open(path), 0);
            Client other;
            ASSERT_EQ(other.open(path), 0);
            insert_all(c, {row("AA", "one"), row("BB", "two")});
            // Along key 1, the description "two" is padded to its 25 bytes.
            ASSERT_EQ(c.get(OP_GET_EQUAL, key, key == 0 ? "BB" : std::string("two").append(22, ' ')), 0);
            ASSERT_EQ(other.get(OP_GET_EQUAL, 0, "BB"), 0);
            ASSERT_EQ(other.erase(), 0);
            ASSERT_EQ(other.insert(added), 0);
            // The open's current record was removed and replaced by another open, so its delete
            // answers STATUS_CONFLICT instead of deleting the new record.
            EXPECT_EQ(c.erase(), STATUS_CONFLICT) << "along key " << int{key} << ", " << added;
            EXPECT_EQ(scan(c), (std::vector<std::string>{row("AA", "one"), added}))
                << "along key " << int{key} << ", " << added;
        }
}

TEST_P(Engine, BadCallsGiveStatuses) {
    insert_all(c, {row("AA", "")});
    Client closed;
    closed.record_length = 27;
    EXPECT_EQ(closed.get(OP_GET_FIRST), STATUS_FILE_NOT_OPEN);
    EXPECT_EQ(closed.insert(row("ZZ", "")), STATUS_FILE_NOT_OPEN);
    EXPECT_EQ(closed.erase(), STATUS_FILE_NOT_OPEN);
    std::string s;
    EXPECT_EQ(closed.stat(s), STATUS_FILE_NOT_OPEN);
    // A block full of arbitrary bytes is still reported as not open.
    closed.block.fill('\xA5');  // garbage
    EXPECT_EQ(closed.get(OP_GET_FIRST), STATUS_FILE_NOT_OPEN);

    EXPECT_EQ(c.get(3), STATUS_INVALID_OPERATION);  // update: not ours
    EXPECT_EQ(c.get(99), STATUS_INVALID_OPERATION);
    EXPECT_EQ(c.get(-1), STATUS_INVALID_OPERATION);
    // Only reads take the lock bias; an insert with it is refused.
    EXPECT_EQ(c.get(OP_INSERT + LOCK_BIAS), STATUS_INVALID_OPERATION);
    EXPECT_EQ(c.get(OP_GET_FIRST, 2), STATUS_INVALID_KEY_NUMBER);
    EXPECT_EQ(c.get(OP_GET_FIRST, -1), STATUS_INVALID_KEY_NUMBER);
    Client fresh;
    ASSERT_EQ(fresh.open(path), 0);
    // A new open has no place yet, so NEXT has nothing to follow.
    EXPECT_EQ(fresh.get(OP_GET_NEXT), STATUS_INVALID_POSITIONING);
    // A record 7 bytes short and one 4 bytes too long are both refused with the same status.
    EXPECT_EQ(c.insert(row("ZZ", "").substr(0, 20)), STATUS_DATA_BUFFER_TOO_SHORT);
    EXPECT_EQ(c.insert(row("ZZ", "") + "more"), STATUS_DATA_BUFFER_TOO_SHORT);

    EXPECT_EQ(transaction(OP_END_TRANSACTION), STATUS_NO_TRANSACTION);
    EXPECT_EQ(transaction(OP_ABORT_TRANSACTION), STATUS_NO_TRANSACTION);
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    EXPECT_EQ(transaction(OP_BEGIN_TRANSACTION), STATUS_TRANSACTION_ACTIVE);
    // While a transaction is active, close and create are refused. The abort afterwards ends the
    // transaction, so the fixture can close normally.
    EXPECT_EQ(c.close(), STATUS_NOT_ALLOWED);
    EXPECT_EQ(c.create(dir.path() + "other.dat", expense_spec()), STATUS_NOT_ALLOWED);
    EXPECT_EQ(transaction(OP_ABORT_TRANSACTION), 0);

    Client missing;
    EXPECT_EQ(missing.open(dir.path() + "missing.dat"), STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(missing.open(""), STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(missing.open(dir.path()), STATUS_FILE_NOT_FOUND);  // a directory
    // A server keeps files apart from the station's folders.
    EXPECT_EQ(missing.create(dir.path() + "no/such/dir/x.dat", expense_spec()),
              GetParam() == Backend::SQLite ? STATUS_CREATE_ERROR : 0);
}

// Buffers inside larger arrays whose other bytes must stay as they were.
TEST_P(Engine, WritesOnlyInsideTheBuffersPassed) {
    insert_all(c, {row("AA", "a description that fills")});
    std::array<char, 64> data{};
    std::array<char, 64> key{};
    data.fill('\xEE');
    key.fill('\xEE');
    auto untouched = [](const std::array<char, 64>& a, std::size_t from, std::size_t to) {
        return std::all_of(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char ch) { return ch == '\xEE'; });
    };

    // The data length claims more room than the span has: the span wins.
    std::uint32_t length = 1536;
    // A 10-byte data span and a 2-byte key span, each starting 8 bytes into its array, so writes
    // outside them would show in the surrounding bytes.
    EXPECT_EQ(record_manager_call(OP_GET_FIRST, c.block, std::span(data).subspan(8, 10), length,
                                  std::span(key).subspan(8, 2), 2, 0),
              STATUS_DATA_BUFFER_TOO_SHORT);
    // The length comes back as the bytes actually given, 10, and those bytes hold the start of the
    // record.
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::string(data.data() + 8, 10), row("AA", "a description that fills").substr(0, 10));
    EXPECT_TRUE(untouched(data, 0, 8) && untouched(data, 18, 64));
    EXPECT_TRUE(untouched(key, 0, 8) && untouched(key, 10, 64));

    // Stat into a short buffer, and a key buffer too short for the key.
    data.fill('\xEE');
    length = 20;
    // The stat of the expense file takes more than the 20 bytes given, so the status reports a
    // short buffer and nothing outside the span changes.
    EXPECT_EQ(record_manager_call(OP_STAT, c.block, std::span(data).subspan(8, 20), length, std::span(key), 0, 0),
              STATUS_DATA_BUFFER_TOO_SHORT);
    EXPECT_TRUE(untouched(data, 0, 8) && untouched(data, 28, 64));
    key.fill('\xEE');
    length = 27;
    // A 1-byte key span cannot hold the key. The whole key array stays untouched: the key is not
    // written in part.
    EXPECT_EQ(record_manager_call(OP_GET_LAST, c.block, std::span(data).subspan(8, 27), length,
                                  std::span(key).subspan(8, 1), 1, 0),
              STATUS_KEY_BUFFER_TOO_SHORT);
    EXPECT_TRUE(untouched(key, 0, 64));
}

TEST_P(Engine, TransactionsCommitOrLeaveNoTrace) {
    insert_all(c, {row("AA", "")});
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    insert_all(c, {row("BB", ""), row("CC", "")});
    ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "AA"), 0);
    ASSERT_EQ(c.erase(), 0);
    // Inside the transaction, reads already see its own inserts and delete.
    EXPECT_EQ(codes(scan(c)), (std::vector<std::string>{"BB", "CC"}));
    ASSERT_EQ(transaction(OP_ABORT_TRANSACTION), 0);
    // The abort restores AA and drops BB and CC.
    EXPECT_EQ(codes(scan(c)), (std::vector<std::string>{"AA"}));

    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    insert_all(c, {row("DD", "")});
    ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
    // Closing everything and opening again shows that the committed DD is in the file.
    reset();
    Client again;
    ASSERT_EQ(again.open(path), 0);
    EXPECT_EQ(codes(scan(again)), (std::vector<std::string>{"AA", "DD"}));
}

// More records than a server keeps locks for in one transaction (the test
// server holds some 7,000): a transaction's deletes must not each hold
// something until its end.
TEST_P(Engine, ATransactionEmptiesALargeFile) {
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    for (int i = 0; i < 12000; ++i) {
        // Two bytes from the index, i/256 and i%256: for example, i=300 gives the bytes 1 and 44.
        // The 12000 codes are all different.
        const std::string code{static_cast<char>(i / 256), static_cast<char>(i % 256)};
        ASSERT_EQ(c.insert(row(code, "")), 0) << i;
    }
    ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
    ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
    int deleted = 0;
    // Delete and then NEXT, repeated until NEXT answers a status other than 0, as when a table is
    // emptied.
    for (std::int16_t s = c.get(OP_GET_FIRST); s == 0; s = c.get(OP_GET_NEXT)) {
        ASSERT_EQ(c.erase(), 0) << deleted;
        ++deleted;
    }
    ASSERT_EQ(transaction(OP_END_TRANSACTION), 0);
    EXPECT_EQ(deleted, 12000);
    EXPECT_EQ(count(c), 0u);
}

TEST_P(Engine, RecordLocksHoldBetweenTwoOpens) {
    insert_all(c, {row("AA", ""), row("BB", "")});
    Client other;
    ASSERT_EQ(other.open(path), 0);
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
    EXPECT_EQ(other.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), STATUS_RECORD_LOCKED);
    // A locking GET_FIRST reaches AA as well, so it is refused too.
    EXPECT_EQ(other.get(OP_GET_FIRST + LOCK_BIAS), STATUS_RECORD_LOCKED);
    EXPECT_EQ(other.get(OP_GET_EQUAL, 0, "AA"), 0);  // reading without a lock is allowed
    // The other open stands on AA after its unlocked read, but it cannot delete a record someone
    // else has locked.
    EXPECT_EQ(other.erase(), STATUS_RECORD_LOCKED);

    // The holder's next locking read lets the first record go.
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "BB"), 0);
    EXPECT_EQ(other.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
    // Along key 0, the other open's next record is BB, which c now holds.
    EXPECT_EQ(other.get(OP_GET_NEXT + LOCK_BIAS), STATUS_RECORD_LOCKED);
    // Closing c's open releases its lock on BB.
    ASSERT_EQ(c.close(), 0);
    // The refused read moved nothing: the next one reads BB again.
    EXPECT_EQ(other.get(OP_GET_NEXT + LOCK_BIAS), 0);
    EXPECT_EQ(code_of(other.record), "BB");
}

// A lock taken inside a transaction goes at its end, committed or not; one
// taken outside stays until the holder lets it go.
TEST_P(Engine, LocksTakenInATransactionGoWithIt) {
    insert_all(c, {row("AA", ""), row("BB", "")});
    Client other;
    ASSERT_EQ(other.open(path), 0);
    // One pass commits and the other aborts; in both, the lock on AA must be gone afterwards.
    for (const std::int16_t end : {OP_END_TRANSACTION, OP_ABORT_TRANSACTION}) {
        ASSERT_EQ(transaction(OP_BEGIN_TRANSACTION), 0);
        ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
        ASSERT_EQ(transaction(end), 0);
        EXPECT_EQ(other.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0) << end;
        ASSERT_EQ(other.get(OP_GET_EQUAL + LOCK_BIAS, 0, "BB"), 0);  // lets AA go
    }
    // Outside a transaction, the lock stays while the other open tries to read AA.
    ASSERT_EQ(c.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), 0);
    EXPECT_EQ(other.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), STATUS_RECORD_LOCKED);
}

TEST_P(Engine, AnotherOpenSeesEveryChangeAtOnce) {
    std::vector<std::string> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(row({static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10)}, ""));
    insert_all(c, rows);
    Client other;
    ASSERT_EQ(other.open(path), 0);
    ASSERT_EQ(c.get(OP_GET_FIRST), 0);
    ASSERT_EQ(c.get(OP_GET_NEXT), 0);  // A1, with rows read ahead
    ASSERT_EQ(other.get(OP_GET_EQUAL, 0, "A2"), 0);
    ASSERT_EQ(other.erase(), 0);
    ASSERT_EQ(other.insert(row("A2", "new")), 0);  // the same key, a new record
    ASSERT_EQ(other.get(OP_GET_EQUAL, 0, "A4"), 0);
    ASSERT_EQ(other.erase(), 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(c.get(OP_GET_NEXT), 0);
        seen.push_back(code_of(c.record));
    }
    // The new A2 is read in its key's place, and the deleted A4 is skipped, even though c had
    // already read ahead past both.
    EXPECT_EQ(seen, (std::vector<std::string>{"A2", "A3", "A5", "A6"}));
    ASSERT_EQ(c.get(OP_GET_EQUAL, 0, "A2"), 0);
    EXPECT_EQ(c.record, row("A2", "new"));
    // One insert and two deletes by the other open leave 60 - 1 records.
    EXPECT_EQ(count(c), 59u);
}

TEST_P(Engine, AFileWithAnOwnerOpensOnlyWithIt) {
    // The owner is nul-terminated, and the same string is passed again as the key buffer.
    std::string owner = std::string("KEY1") + '\0', again = owner;
    std::uint32_t length = static_cast<std::uint32_t>(owner.size());
    ASSERT_EQ(c.call(OP_SET_OWNER, owner, length, again, 0), 0);
    // A file that already has an owner refuses a second one.
    EXPECT_EQ(c.call(OP_SET_OWNER, owner, length, again, 0), STATUS_INVALID_OWNER);
    // The opens are closed, so the next open has to meet the owner check.
    reset();
    Client f;
    EXPECT_EQ(f.open(path), STATUS_INVALID_OWNER);
    EXPECT_EQ(f.open(path, "KEY2"), STATUS_INVALID_OWNER);
    EXPECT_EQ(f.open(path, "KEY1"), 0);

    // A file without an owner takes any.
    Client g;
    ASSERT_EQ(g.create(dir.path() + "free.dat", expense_spec()), 0);
    EXPECT_EQ(g.open(dir.path() + "free.dat", "ANY"), 0);
}

TEST_P(Engine, ExclusiveOpensShutOthersOut) {
    Client other;
    // Refused while c holds an ordinary open.
    EXPECT_EQ(other.open(path, {}, OPEN_EXCLUSIVE), STATUS_FILE_LOCKED);
    ASSERT_EQ(c.close(), 0);
    ASSERT_EQ(other.open(path, {}, OPEN_EXCLUSIVE), 0);
    // Once the exclusive open is held, even an ordinary open is refused.
    EXPECT_EQ(c.open(path), STATUS_FILE_LOCKED);
    ASSERT_EQ(other.close(), 0);
    EXPECT_EQ(c.open(path), 0);
}

// A read-only open reads what the others wrote and writes nothing: inserts,
// deletes, owners and locking reads answer 46, and the file is unchanged.
TEST_P(Engine, AReadOnlyOpenOnlyReads) {
    insert_all(c, {row("AA", "one"), row("BB", "two")});
    Client reader;
    ASSERT_EQ(reader.open(path, {}, OPEN_READ_ONLY), 0);
    EXPECT_EQ(reader.get(OP_GET_EQUAL, 0, "BB"), 0);
    EXPECT_EQ(reader.record, row("BB", "two"));
    EXPECT_EQ(reader.erase(), STATUS_ACCESS_DENIED);
    EXPECT_EQ(reader.insert(row("CC", "three")), STATUS_ACCESS_DENIED);
    EXPECT_EQ(reader.get(OP_GET_EQUAL + LOCK_BIAS, 0, "AA"), STATUS_ACCESS_DENIED);
    // A 5-byte nul-terminated owner, passed as both data and key, as in the owner test.
    std::string owner = "OWNR", key = "OWNR";
    owner += '\0';
    key += '\0';
    std::uint32_t length = 5;
    EXPECT_EQ(reader.call(OP_SET_OWNER, owner, length, key, 0), STATUS_ACCESS_DENIED);
    // Through c, the file still holds exactly the two records.
    EXPECT_EQ(scan(c), (std::vector<std::string>{row("AA", "one"), row("BB", "two")}));
    // It is still an open: an exclusive one elsewhere waits for it.
    Client other;
    EXPECT_EQ(other.open(path, {}, OPEN_EXCLUSIVE), STATUS_FILE_LOCKED);
}

TEST_P(Engine, ResetClosesEveryOpenAndReleasesItsLocks) {
    insert_all(c, {row("AA", "")});
    Client other;
    ASSERT_EQ(other.open(path), 0);
    ASSERT_EQ(other.get(OP_GET_FIRST + LOCK_BIAS), 0);
    // reset answers 0 and closes the opens of every client, including other's.
    ASSERT_EQ(reset(), 0);
    EXPECT_EQ(c.get(OP_GET_FIRST), STATUS_FILE_NOT_OPEN);
    EXPECT_EQ(other.get(OP_GET_FIRST), STATUS_FILE_NOT_OPEN);
    ASSERT_EQ(c.open(path), 0);
    // The lock other took on AA was released by the reset, so a locking read of it succeeds.
    EXPECT_EQ(c.get(OP_GET_FIRST + LOCK_BIAS), 0);
}

INSTANTIATE_TEST_SUITE_P(SQLite, Engine, ::testing::Values(Backend::SQLite));
// The server instantiation fails in SetUp with the message there when no test server runs.
INSTANTIATE_TEST_SUITE_P(Server, Engine, ::testing::Values(Backend::Server));

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under the address sanitizer, and clang reports it through
// __has_feature. The test below is left out there, since the sanitizer reserves large address
// ranges that an address-space limit would refuse.
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(_WIN32) && !defined(UNDER_ADDRESS_SANITIZER)
// Where the system gives no thread to wait for quiet (here: no address space
// left for its stack), what a call kept goes at the end of the call.
namespace {
void call_with_no_room_for_a_thread() {
    bool released = false;
    // A 50 ms wait, and a release callback that records whether it ran.
    recman::QuietRelease quiet(std::chrono::milliseconds(50), [&] { released = true; });
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // Only 1 MiB of address space above what is in use. For example, 200 pages of 4096 bytes give
    // a limit of 819,200 + 1,048,576 bytes.
    const rlimit limit{in_use + (1 << 20), in_use + (1 << 20)};
    setrlimit(RLIMIT_AS, &limit);
    {
        // The call is held through the calls() mutex, and kept() is marked inside it, as a real
        // call would.
        const std::lock_guard lock(quiet.calls());
        quiet.kept();
    }
    // _Exit skips the destructor of quiet, so the exit code is 0 only if the release happened by
    // the end of the call itself.
    std::_Exit(released ? 0 : 1);
}
}  // namespace

TEST(QuietRelease, WithNoThreadWhatACallKeptGoesAtOnce) {
    // The test runs in a child process, so the address-space limit and the _Exit do not reach the
    // rest of the tests.
    EXPECT_EXIT(call_with_no_room_for_a_thread(), ::testing::ExitedWithCode(0), "");
}
#endif
