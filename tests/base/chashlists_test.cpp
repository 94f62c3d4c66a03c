/*
 * Checks the hash functions, the name-indexed list of data pointers, the object list in which
 * objects register themselves under a name, and the memory region. The list tests pin down storage
 * as well as results: capacity, bucket count and entry width are compared after growth, tight
 * sizing and shrinking. Data pointers in the plain list are small integers cast to pointers, so a
 * lookup result can be compared with a number. The object tests count destructor calls in a global
 * that their fixture resets, which makes ownership visible. The churn test runs the list beside a
 * plain vector and compares the two after each kind of change.
 */
#include "base/chashlists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/cutils.h"
#include "tests/support/internal_errors.h"

namespace {

// The results are never dereferenced. Items meant to be findable are numbered from 1, because 0
// would become a null pointer and the list treats null data as a vacant item.
void* ptr(intptr_t n) { return reinterpret_cast<void*>(n); }
intptr_t num(void* p) { return reinterpret_cast<intptr_t>(p); }

// Turns a missing exception into the text "(no error)", so a comparison with the expected message
// fails readably. Exceptions of other types are not caught here and reach the test framework.
std::string list_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const EListError& e) {
    return e.what();
  }
  return "(no error)";
}

// Internal errors become exceptions while a test runs.
// ---------------------------------------------------------------------------
// Hashes

TEST(HashTest, MurmurHash3KnownVectors) {
  struct Case {
    std::string text;
    uint32_t seed, hash;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {"hello", 0, 0x248BFA47},
      {"Hello, world!", 1234, 0xFAF6CDB3},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hash_bytes(c.text.data(), static_cast<int32_t>(c.text.size()), c.seed), c.hash)
        << '"' << c.text << "\" seed " << c.seed;
  EXPECT_EQ(hash_string("hello"), 0x248BFA47u);
  EXPECT_EQ(hash_string(""), 0u);
  EXPECT_EQ(hash_short_string("hello"), 0x248BFA47u);
}

TEST(HashTest, ShortStringHashUsesAtMost255Characters) {
  // 259 characters in all. The short hash stops after the 255th, so the tail has no effect on it,
  // while the full hash must change.
  const std::string long_text = std::string(255, 'a') + "tail";
  EXPECT_EQ(hash_short_string(long_text), hash_string(std::string(255, 'a')));
  EXPECT_NE(hash_string(long_text), hash_string(std::string(255, 'a')));
}

// ---------------------------------------------------------------------------
// TViHashList

TEST(ViHashListTest, EmptyList) {
  TViHashList list;
  EXPECT_EQ(list.lookup("x"), nullptr);
  EXPECT_EQ(list.index_of_name(""), -1);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
  // Without storage the list still reports one bucket (mask 0), so a lookup has a valid bucket
  // number to work with.
  EXPECT_EQ(list.bits(), 1u);
  EXPECT_EQ(list.mask(), 0u);
  EXPECT_EQ(list.change_name("x", "y"), -1);
  list.drop_nils();
  list.release_all();
  EXPECT_EQ(list.lookup("x"), nullptr);
}

TEST(ViHashListTest, GrowthThroughAppend) {
  struct Case {
    int32_t appended, capacity;
    uint32_t buckets, bits;
  };
  // Capacities run through 1, 3, 7, 15 and so on, one less than a power of two. There are 2 *
  // (capacity + 1) buckets, and bits is the number of binary digits in the capacity: 4 items give
  // capacity 7, 16 buckets and 3 bits.
  const Case cases[] = {{1, 1, 4, 1},    {2, 3, 8, 2},     {3, 3, 8, 2},      {4, 7, 16, 3},
                        {8, 15, 32, 4},  {16, 31, 64, 5},  {100, 127, 256, 7}, {200, 255, 512, 8}};
  for (const Case& c : cases) {
    TViHashList list;
    for (int32_t i = 0; i < c.appended; ++i) list.append("n" + std::to_string(i), ptr(i + 1));
    EXPECT_EQ(list.capacity(), c.capacity) << c.appended;
    EXPECT_EQ(list.mask() + 1, c.buckets) << c.appended;
    EXPECT_EQ(list.bits(), c.bits) << c.appended;
    for (int32_t i = 0; i < c.appended; ++i)
      EXPECT_EQ(num(list.lookup("n" + std::to_string(i))), i + 1);
  }
}

TEST(ViHashListTest, TightSizing) {
  struct Case {
    uint64_t asked;
    uint32_t buckets, bits;
  };
  // resize_storage takes the asked capacity exactly instead of rounding it up. Bucket count and
  // entry width change at different points: 90 and 94 both need 7 bits, but 90 gets 128 buckets
  // and 94 gets 256.
  const Case cases[] = {{1, 4, 1}, {5, 16, 3}, {90, 128, 7}, {94, 256, 7}, {96, 256, 7}};
  for (const Case& c : cases) {
    TViHashList list;
    list.resize_storage(c.asked);
    EXPECT_EQ(list.capacity(), static_cast<int32_t>(c.asked));
    EXPECT_EQ(list.mask() + 1, c.buckets) << c.asked;
    EXPECT_EQ(list.bits(), c.bits) << c.asked;
  }
  TViHashList list;
  // Asking for 5 gives capacity 7 and 16 buckets, the same sizes that four appended items reach by
  // growth, where tight sizing would have kept capacity 5.
  list.rehash(5, vi_Pack);  // sized as vi_Auto
  EXPECT_EQ(list.capacity(), 7);
  EXPECT_EQ(list.mask() + 1, 16u);
}

TEST(ViHashListTest, LastLinkedWins) {
  TViHashList list;
  // Duplicate names are kept as separate items. append returns the new item's index, and a lookup
  // returns the item linked last, here index 2.
  EXPECT_EQ(list.append("a", ptr(1)), 0);
  EXPECT_EQ(list.append("b", ptr(2)), 1);
  EXPECT_EQ(list.append("a", ptr(3)), 2);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(num(list.lookup("a")), 3);
  EXPECT_EQ(list.index_of_name("a"), 2);

  // After a rebuild of the index the highest index still wins.
  list.delete_at(1);
  EXPECT_EQ(num(list.lookup("a")), 3);
  EXPECT_EQ(list.index_of_name("a"), 1);

  // A renamed item goes to the head of its new chain.
  list.append("c", ptr(4));
  // The list now holds "a", "a", "c", so the renamed item is index 2 and hides both older "a"
  // items from lookup.
  EXPECT_EQ(list.change_name("c", "a"), 2);
  EXPECT_EQ(num(list.lookup("a")), 4);
  EXPECT_EQ(list.lookup("c"), nullptr);
}

TEST(ViHashListTest, NamesAreCaseSensitiveAndExact) {
  TViHashList list;
  list.append("Name", ptr(1));
  // The explicit length 3 keeps the zero byte and the "b" in the name. Built from the literal
  // alone, the string would end at the zero and equal "a".
  list.append(std::string("a\0b", 3), ptr(2));
  EXPECT_EQ(list.lookup("NAME"), nullptr);
  EXPECT_EQ(num(list.lookup("Name")), 1);
  EXPECT_EQ(list.lookup("a"), nullptr);
  EXPECT_EQ(num(list.lookup(std::string("a\0b", 3))), 2);
  // The hash has to match as well as the name, so callers of lookup_with_hash must pass the value
  // that hash_string gives for that name.
  EXPECT_EQ(list.lookup_with_hash("Name", hash_string("Name") ^ 1), nullptr);
}

TEST(ViHashListTest, NilDataItemsAreNotFindable) {
  TViHashList list;
  list.append("x", nullptr);
  list.append("y", ptr(2));
  EXPECT_EQ(list.lookup("x"), nullptr);
  EXPECT_EQ(list.index_of_name("x"), -1);

  // Set later, it stays unlinked until the index is rebuilt...
  list.store_data_at(0, ptr(1));
  EXPECT_EQ(list.lookup("x"), nullptr);
  // ...also across a rehash that keeps the table...
  list.resize_storage(3);
  EXPECT_EQ(list.lookup("x"), nullptr);
  // ...and becomes findable when the chains are rebuilt.
  list.drop_nils();
  EXPECT_EQ(num(list.lookup("x")), 1);
  EXPECT_EQ(num(list.lookup("y")), 2);
}

TEST(ViHashListTest, NilDataHidesAtOnceAndDropNilsRemoves) {
  TViHashList list;
  for (intptr_t i = 1; i <= 5; ++i) list.append("n" + std::to_string(i), ptr(i));
  list.store_data_at(1, nullptr);
  list.store_data_at(3, nullptr);
  EXPECT_EQ(list.lookup("n2"), nullptr);
  EXPECT_EQ(list.lookup("n4"), nullptr);
  // Survivors keep their order and close the gaps: n1, n3, n5 move to indexes 0, 1, 2. Indexes
  // held from before the call are no longer valid.
  list.drop_nils();
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.name_of(1), "n3");
  EXPECT_EQ(list.name_of(2), "n5");
  EXPECT_EQ(list.index_of_name("n5"), 2);
  EXPECT_EQ(list.lookup("n2"), nullptr);

  for (int32_t i = 0; i < 3; ++i) list.store_data_at(i, nullptr);
  list.drop_nils();  // nothing left: everything is released
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(list.mask(), 0u);
  EXPECT_EQ(list.lookup("n1"), nullptr);
}

TEST(ViHashListTest, ChangeName) {
  TViHashList list;
  list.append("one", ptr(1));
  list.append("two", ptr(2));
  // An unknown old name gives -1 and leaves the list untouched; a successful rename returns the
  // item's index, which does not change.
  EXPECT_EQ(list.change_name("three", "four"), -1);
  EXPECT_EQ(list.name_of(0), "one");
  EXPECT_EQ(list.change_name("one", "uno"), 0);
  EXPECT_EQ(list.name_of(0), "uno");
  EXPECT_EQ(list.hash_of(0), hash_string("uno"));
  EXPECT_EQ(list.lookup("one"), nullptr);
  EXPECT_EQ(num(list.lookup("uno")), 1);
  EXPECT_EQ(num(list.lookup("two")), 2);
  // Renaming to its own name (the text may even come from the item).
  EXPECT_EQ(list.change_name("two", list.name_of(1)), 1);
  EXPECT_EQ(num(list.lookup("two")), 2);
}

TEST(ViHashListTest, IndexErrors) {
  TViHashList list;
  list.append("a", ptr(1));
  EXPECT_EQ(list_error_of([&] { list.data_at(1); }), "List index exceeds bounds (1)");
  EXPECT_EQ(list_error_of([&] { list.name_of(-1); }), "List index exceeds bounds (-1)");
  EXPECT_EQ(list_error_of([&] { list.hash_of(5); }), "List index exceeds bounds (5)");
  EXPECT_EQ(list_error_of([&] { list.store_data_at(1, nullptr); }), "List index exceeds bounds (1)");
  EXPECT_EQ(list_error_of([&] { list.delete_at(1); }), "List index exceeds bounds (1)");
  EXPECT_EQ(list.next_collision(0), -1);  // not tested against the count
  // The limit itself, 2 to the power 27, is already refused. The error leaves the list usable, as
  // the lookup that follows shows.
  EXPECT_EQ(list_error_of([&] { list.rehash(134217728, vi_Tight); }),
            "The maximum list capacity is reached (134217728)");
  EXPECT_EQ(num(list.lookup("a")), 1);
}

TEST(ViHashListTest, CapacityBelowCountIsAnInternalError) {
  TViHashList list;
  for (intptr_t i = 1; i <= 5; ++i) list.append("n" + std::to_string(i), ptr(i));
  // Five items cannot fit into capacity 4. Both calls must fail before they change anything, since
  // count and lookup are checked afterwards. A capacity equal to the count is accepted.
  expect_internal_error(2021122605, [&] { list.resize_storage(4); });
  expect_internal_error(2021122605, [&] { list.rehash(4, vi_Auto); });
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(num(list.lookup("n5")), 5);
  list.resize_storage(5);
  EXPECT_EQ(list.capacity(), 5);
}

TEST(ViHashListTest, RemovingItems) {
  TViHashList list;
  for (intptr_t i = 1; i <= 4; ++i) list.append("n" + std::to_string(i), ptr(i));
  EXPECT_EQ(list.index_of_data(ptr(3)), 2);
  // remove_data returns the pointer it removed, or null if there was none, while delete_data
  // returns the index, or -1.
  EXPECT_EQ(list.remove_data(ptr(3)), ptr(3));
  EXPECT_EQ(list.remove_data(ptr(3)), nullptr);
  EXPECT_EQ(list.delete_data(ptr(1)), 0);
  EXPECT_EQ(list.delete_data(ptr(9)), -1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.name_of(0), "n2");
  EXPECT_EQ(num(list.lookup("n4")), 4);
  EXPECT_EQ(list.lookup("n3"), nullptr);
}

TEST(ViHashListTest, DeleteShrinksBelowAQuarter) {
  TViHashList list;
  for (intptr_t i = 1; i <= 64; ++i) list.append("n" + std::to_string(i), ptr(i));
  EXPECT_EQ(list.capacity(), 127);
  while (list.count() > 31) list.delete_at(0);
  EXPECT_EQ(list.capacity(), 127);  // 31 < 31 is false
  list.delete_at(0);                // 30 left: rehash(30 + 7)
  EXPECT_EQ(list.capacity(), 63);
  // 34 deletions from the front of 64 items leave n35 to n64, still findable after the table was
  // replaced by a smaller one.
  for (intptr_t i = 35; i <= 64; ++i) EXPECT_EQ(num(list.lookup("n" + std::to_string(i))), i);
}

// Receiver for the member-function form of call_for_each, which calls add on the given object with
// the item's data and the caller's extra argument.
struct tcollector {
  std::vector<intptr_t> seen;
  void add(void* data, void*) { seen.push_back(num(data)); }
};

TEST(ViHashListTest, CallForEachSkipsNilData) {
  TViHashList list;
  list.append("a", ptr(1));
  list.append("b", nullptr);
  list.append("c", ptr(3));
  tcollector c;
  list.call_for_each(&c, &tcollector::add, nullptr);
  EXPECT_EQ(c.seen, (std::vector<intptr_t>{1, 3}));
  intptr_t sum = 0;
  list.call_for_each_static([](void* d, void* arg) { *static_cast<intptr_t*>(arg) += num(d); }, &sum);
  EXPECT_EQ(sum, 4);
}

TEST(ViHashListTest, Statistics) {
  TViHashList list;
  EXPECT_EQ(list.statistics_text(),
            "HashSize   : 1\nHashMean   : 0.0000\nHashStdDev : 0.0000\nListSize   : 0/0\n");
  // The squared deviations add up to 0.75: 0.75 squared for the filled bucket plus three times
  // 0.25 squared for the empty ones. Dividing by the bucket count less one gives the sample
  // deviation.
  list.append("a", ptr(1));
  // One chain of length 1 among 4 buckets: mean 0.25, deviation sqrt(0.75 / 3).
  EXPECT_EQ(list.statistics_text(),
            "HashSize   : 4\nHashMean   : 0.2500\nHashStdDev : 0.5000\nListSize   : 1/1\n");
  // Capturing has to start before show_statistics prints, otherwise the text would go to the real
  // output and the comparison would see nothing.
  testing::internal::CaptureStdout();
  list.show_statistics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), list.statistics_text());
}

// A model check over many items, so that bucket entries of widths 1 to 14
// (many straddling two words) are written, kept across rehashes, re-stored
// with new widths and rebuilt.
TEST(ViHashListTest, AgreesWithAModelUnderChurn) {
  // The fixed seed makes each run use the same sequence, so a failure can be repeated.
  std::mt19937 rng(12345);
  TViHashList list;
  std::vector<std::pair<std::string, intptr_t>> model;  // insertion order
  // A failed ASSERT inside this lambda returns from the lambda only, and the test goes on with its
  // next step. The label passed in tells which step left the two sides different.
  auto check = [&](const char* where) {
    ASSERT_EQ(list.count(), static_cast<int32_t>(model.size())) << where;
    // Later items overwrite earlier ones, so each name ends up with its highest index, the one the
    // list is expected to find.
    std::map<std::string, int32_t> last;
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i].second != 0) last[model[i].first] = static_cast<int32_t>(i);
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(list.name_of(i), model[i].first) << where;
      ASSERT_EQ(num(list.data_at(i)), model[i].second) << where;
    }
    for (const auto& [name, index] : last) ASSERT_EQ(list.index_of_name(name), index) << where << name;
    ASSERT_EQ(list.lookup("absent"), nullptr) << where;
  };
  intptr_t next = 1;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 1500; ++i) {
      // Few distinct names, so duplicates occur; the last appended wins.
      std::string name = "id" + std::to_string(rng() % 3000);
      list.append(name, ptr(next));
      model.emplace_back(name, next++);
    }
    check("append");
    for (int i = 0; i < 40 && !model.empty(); ++i) {
      size_t at = rng() % model.size();
      list.delete_at(at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    check("delete_at");
    for (int i = 0; i < 300; ++i) {
      // The same position may be drawn twice, so a round vacates at most 300 items. List and model
      // are changed together and stay aligned.
      size_t at = rng() % model.size();
      list.store_data_at(at, nullptr);
      model[at].second = 0;
    }
    list.drop_nils();
    std::erase_if(model, [](const auto& item) { return item.second == 0; });
    check("drop_nils");
    // Leaves seven spare places and a capacity that need not be one less than a power of two, so
    // the next round's appends grow from a tightly sized table.
    list.resize_storage(static_cast<uint64_t>(list.count()) + 7);
    check("resize_storage");
  }
  // Unique names, then renames: each renamed item must win under its new name.
  TViHashList renamed;
  for (int i = 0; i < 2000; ++i) renamed.append("k" + std::to_string(i), ptr(i + 1));
  // Renames indexes 0, 3, 6 up to 1998. Each item keeps its index, so the loop below can expect i
  // under the new name and -1 under the other prefix.
  for (int i = 0; i < 2000; i += 3)
    ASSERT_EQ(renamed.change_name("k" + std::to_string(i), "r" + std::to_string(i)), i);
  for (int i = 0; i < 2000; ++i) {
    const bool was_renamed = i % 3 == 0;
    EXPECT_EQ(renamed.index_of_name((was_renamed ? "r" : "k") + std::to_string(i)), i);
    EXPECT_EQ(renamed.index_of_name((was_renamed ? "k" : "r") + std::to_string(i)), -1);
  }
  // Shrinking back through delete_at keeps every survivor findable.
  while (renamed.count() > 10) renamed.delete_at(0);
  EXPECT_LT(renamed.capacity(), 64);
  for (int32_t i = 0; i < renamed.count(); ++i)
    EXPECT_EQ(renamed.index_of_name(renamed.name_of(i)), i);
}

// ---------------------------------------------------------------------------
// TZEHashObjectList and TZEHashObject

int32_t g_freed = 0;

// Constructing one with an owner also enters it in that list; the default constructor makes an
// object without a list.
struct titem : TZEHashObject {
  titem(TZEHashObjectList* owner, std::string_view name, int32_t v = 0)
      : TZEHashObject(owner, name), value(v) {}
  titem() = default;
  ~titem() override { ++g_freed; }
  int32_t value = 0;
};
// Adds nothing but a distinct class, which lets the search tests tell an exact class match from a
// derived one.
struct tspecial : titem {
  using titem::titem;
};

class ZEHashObjectListTest : public ::testing::Test {
protected:
  void SetUp() override { g_freed = 0; }
};

TEST_F(ZEHashObjectListTest, ObjectsRegisterThemselves) {
  {
    TZETypedHashObjectList<titem> list(true);
    // The list is created as owner (true), so there is no matching delete: both objects are freed
    // when the list leaves its scope.
    auto* a = new titem(&list, "alpha", 1);
    auto* b = new titem(&list, "beta", 2);
    EXPECT_EQ(a->owner(), &list);
    EXPECT_EQ(a->name_string(), "alpha");
    EXPECT_EQ(a->hash_value(), hash_string("alpha"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.lookup("beta"), b);
    EXPECT_EQ(list.lookup("gamma"), nullptr);
    EXPECT_EQ(list.item_at(0)->value, 1);
    EXPECT_EQ(list.position_of(b), 1);
    EXPECT_EQ(list.index_of_name("alpha"), 0);
    EXPECT_EQ(list.lookup_with_hash("beta", hash_string("beta")), b);
  }
  EXPECT_EQ(g_freed, 2);

  titem free_standing;
  EXPECT_EQ(free_standing.owner(), nullptr);
  EXPECT_EQ(free_standing.name_string(), "");
  // An object that was never entered in a list carries this value in place of a hash of its empty
  // name.
  EXPECT_EQ(free_standing.hash_value(), 0xFFFFFFFFu);
  free_standing.change_name("ignored");  // without owner: nothing changes
  EXPECT_EQ(free_standing.name_string(), "");
}

TEST_F(ZEHashObjectListTest, NonOwningListFreesNothing) {
  titem a, b;
  {
    TZEHashObjectList list(false);
    a.attach_to_list(&list, "a");
    b.attach_under_name(&list, "b");
    // Removing a moves b to index 0. Storing a there then replaces b, which is why remove_first
    // finds a at 0. None of these steps, nor the end of the list, may run a destructor.
    list.delete_at(0);
    list.store_at(0, &a);
    EXPECT_EQ(list.remove_first(&a), 0);
  }
  EXPECT_EQ(g_freed, 0);
}

TEST_F(ZEHashObjectListTest, OwningListFreesOnRemoveAndReplace) {
  TZETypedHashObjectList<titem> list(true);
  auto* a = new titem(&list, "a");
  auto* b = new titem(&list, "b");
  auto* c = new titem(&list, "c");
  list.store_at(0, a);  // the same object: kept alive
  EXPECT_EQ(g_freed, 0);
  EXPECT_EQ(list.lookup("a"), a);

  // Vacating is not removing: the item keeps its place, so b and c stay at indexes 1 and 2.
  list.store_at(0, nullptr);  // frees a and vacates the item
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(list.lookup("a"), nullptr);

  titem stranger;
  EXPECT_EQ(list.remove_first(&stranger), -1);
  EXPECT_EQ(g_freed, 1);

  // take_out removes the item but hands the object to the caller, who must delete it. c moves down
  // to index 1.
  EXPECT_EQ(list.take_out(b), b);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(list.lookup("b"), nullptr);
  delete b;

  EXPECT_EQ(list.remove_first(c), 1);
  // Three objects are gone: a through store_at, b through the explicit delete and c through
  // remove_first.
  EXPECT_EQ(g_freed, 3);
  list.delete_at(0);  // the vacant item
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list_error_of([&] { list.item_at(0); }), "List index exceeds bounds (0)");
}

TEST_F(ZEHashObjectListTest, MoveToListKeepsTheOldEntry) {
  // Neither list owns, because after the move both hold the same object and two owners would each
  // free it.
  TZEHashObjectList first(false), second(false);
  titem obj(&first, "x");
  obj.move_to_list(&second);
  EXPECT_EQ(obj.owner(), &second);
  EXPECT_EQ(first.lookup("x"), &obj);
  EXPECT_EQ(second.lookup("x"), &obj);
  EXPECT_EQ(obj.name_string(), "x");
}

TEST_F(ZEHashObjectListTest, ChangeName) {
  TZEHashObjectList list(true);
  auto* a = new titem(&list, "old");
  new titem(&list, "other");
  // The rename goes through the owning list, so the object's name and hash and the list's index
  // change together.
  a->change_name("new");
  EXPECT_EQ(a->name_string(), "new");
  EXPECT_EQ(a->hash_value(), hash_string("new"));
  EXPECT_EQ(list.lookup("new"), a);
  EXPECT_EQ(list.lookup("old"), nullptr);
  EXPECT_EQ(list.index_of_name("new"), 0);
  EXPECT_EQ(list.name_of(0), "new");

  // Vacated in the list: the rename does not find it and nothing changes.
  list.hash_list().store_data_at(0, nullptr);
  a->change_name("newer");
  EXPECT_EQ(a->name_string(), "new");
  delete a;
  EXPECT_EQ(list.change_name("other", "renamed"), 1);
  EXPECT_EQ(list.change_name("absent", "x"), -1);
}

TEST_F(ZEHashObjectListTest, FindInstanceOfAndCallbacks) {
  TZETypedHashObjectList<titem> list(true);
  new titem(&list, "a", 1);
  list.append("vacant", nullptr);
  new tspecial(&list, "b", 2);
  new titem(&list, "c", 4);
  // Items are: 0 titem, 1 vacant, 2 tspecial, 3 titem. With true the class must match exactly, so
  // a search for titem from 1 skips the tspecial and gives 3; with false it accepts the derived
  // object at 2. The search includes its start index and passes over vacant items.
  EXPECT_EQ(list.find_instance_of<tspecial>(false, 0), 2);
  EXPECT_EQ(list.find_instance_of<titem>(true, 1), 3);
  EXPECT_EQ(list.find_instance_of<titem>(false, 1), 2);
  EXPECT_EQ(list.find_instance_of<tspecial>(true, 3), -1);

  int32_t sum = 0;
  // The callback reads through the pointer, so vacant items must not reach it. The sum is 1 + 2 +
  // 4.
  list.call_for_each_static([](titem* item, void* arg) { *static_cast<int32_t*>(arg) += item->value; },
                            &sum);
  EXPECT_EQ(sum, 7);
}

// ---------------------------------------------------------------------------
// TMemoryRegion

TEST(MemoryRegionTest, NodesAndSizes) {
  TMemoryRegion region;
  memory_region_init(region, 64);  // not above 64: no node yet
  EXPECT_EQ(region, nullptr);

  char* a = static_cast<char*>(memory_region_alloc(region, 10));  // node of 10 + 64
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->size, 74u);
  // Blocks follow each other without alignment padding: this one starts at offset 10 and fills the
  // node, 10 + 64 = 74.
  char* b = static_cast<char*>(memory_region_alloc(region, 64));  // fits exactly
  EXPECT_EQ(b, a + 10);
  EXPECT_EQ(region->used, 74u);
  memory_region_alloc(region, 1);  // new node: 1 + 64 + 74 div 4
  // 74 div 4 is 18, so 1 + 64 + 18 = 83. The new node becomes the head and the full one is reached
  // through next.
  EXPECT_EQ(region->size, 83u);
  EXPECT_EQ(region->next->used, 74u);
  // Counts the bytes handed out over both nodes, 74 + 1, not the bytes reserved.
  EXPECT_EQ(memory_region_used(region), 75u);
  std::memset(a, 1, 74);  // the first node's bytes are all usable
  // Resets the handle to null, which counts as an empty region and may be initialised again.
  memory_region_done(region);
  EXPECT_EQ(region, nullptr);
  EXPECT_EQ(memory_region_used(region), 0u);

  // Above 64 the node is made at once with exactly the asked size, so the 100 bytes requested
  // below fit without a second node.
  memory_region_init(region, 100);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->size, 100u);
  EXPECT_EQ(memory_region_used(region), 0u);
  memory_region_alloc(region, 100);
  EXPECT_EQ(region->next, nullptr);
  memory_region_done(region);
}

}  // namespace
