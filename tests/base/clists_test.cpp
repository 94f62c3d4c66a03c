/*
 * Exercises a growable pointer list, its object-owning variant, helpers for lists held in pointer
 * variables, a quote-aware string splitter and a probe that reports memory use. The plain list
 * tests store small integers disguised as pointers, so contents can be compared as numbers and
 * nothing is dereferenced. The object tests count destructor calls in a global that the fixture
 * resets, which shows when the list frees an object and when it only drops the pointer. The probe
 * tests depend on order: a block allocated under one probe is freed under a later one, and output
 * is captured around each probe's destruction.
 */
#include "base/clists.h"
#include "base/sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// Distinct non-nil pointers for list contents.
void* ptr(intptr_t n) { return reinterpret_cast<void*>(n); }
// The inverse of ptr; a nil slot reads as 0.
intptr_t num(void* p) { return reinterpret_cast<intptr_t>(p); }

std::vector<intptr_t> contents(const TZEList& list) {
  std::vector<intptr_t> v;
  for (int32_t i = 0; i < list.count(); ++i) v.push_back(num(list.item_at(i)));
  return v;
}

// Appends 1 to n, so on a list that was empty the item at index i is i + 1.
void fill(TZEList& list, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) list.append(ptr(i));
}

// Catches only EListError, so another kind of exception still escapes and fails the test. The
// fallback text differs from the expected messages, which makes a missing error visible too.
std::string list_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const EListError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---------------------------------------------------------------------------
// TZEList

TEST(ZEListTest, GrowthSteps) {
  struct Case {
    int32_t appended, capacity;
  };
  // The rows sit on both sides of a full store: 16 items fit in 16 slots and the 17th raises the
  // capacity to 40, the 41st to 76, the 77th to 130 and the 131st to 178.
  const Case cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 40}, {40, 40},
                        {41, 76}, {77, 130}, {131, 178}};
  for (const Case& c : cases) {
    TZEList list;
    fill(list, c.appended);
    EXPECT_EQ(list.capacity(), c.capacity) << c.appended << " appended";
    EXPECT_EQ(list.count(), c.appended);
  }
}

TEST(ZEListTest, ErrorMessagesAndNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(TZEList&)> op;
    std::string message;
  };
  // Each operation runs on a list of three items, so indexes 0 to 2 are valid for access while an
  // insert also accepts 3. A move counts its target after the item has been taken out, so with two
  // items left the highest target is 2 and 3 is refused.
  const Case cases[] = {
      {"item at count", [](TZEList& l) { l.item_at(3); }, "List index exceeds bounds (3)"},
      {"item at -1", [](TZEList& l) { l.item_at(-1); }, "List index exceeds bounds (-1)"},
      {"store at count", [](TZEList& l) { l.store_at(3, nullptr); }, "List index exceeds bounds (3)"},
      {"insert past count", [](TZEList& l) { l.insert_at(4, nullptr); },
       "List index exceeds bounds (4)"},
      {"delete at -1", [](TZEList& l) { l.delete_at(-1); }, "List index exceeds bounds (-1)"},
      {"swap second index", [](TZEList& l) { l.swap_items(0, 7); }, "List index exceeds bounds (7)"},
      {"move from", [](TZEList& l) { l.move_item(3, 0); }, "List index exceeds bounds (3)"},
      {"move to past new count", [](TZEList& l) { l.move_item(0, 3); },
       "List index exceeds bounds (3)"},
      {"move to -1", [](TZEList& l) { l.move_item(0, -1); }, "List index exceeds bounds (-1)"},
      {"capacity below count", [](TZEList& l) { l.resize_storage(2); },
       "The maximum list capacity is reached (2)"},
      {"capacity too large", [](TZEList& l) { l.resize_storage(134217728); },
       "The maximum list capacity is reached (134217728)"},
      {"count below 0", [](TZEList& l) { l.resize_count(-1); }, "List count too large (-1)"},
      {"count too large", [](TZEList& l) { l.resize_count(134217728); },
       "List count too large (134217728)"},
  };
  for (const Case& c : cases) {
    TZEList list;
    fill(list, 3);
    // The two checks after this one demand that a refused call leaves items and capacity as they
    // were, so a move to a bad target may not lose the item it was to move.
    EXPECT_EQ(list_error_of([&] { c.op(list); }), c.message) << c.what;
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 3})) << c.what;
    EXPECT_EQ(list.capacity(), 16) << c.what;
  }
}

TEST(ZEListTest, RaiseListErrorFormatsSixtyFourBits) {
  // The value does not fit in 32 bits, so a narrowing on the way to the message would print a
  // different number.
  EXPECT_EQ(list_error_of([] { TZEList::raise_list_error(list_index_error_text, INT64_C(-5000000000)); }),
            "List index exceeds bounds (-5000000000)");
}

TEST(ZEListTest, InsertAtCountAppendsAndInsertShifts) {
  TZEList list;
  // The list grows as 2, then 2 4, then 1 2 4, then 1 2 3 4. The first two inserts are at the
  // count and append; the other two shift later items up.
  list.insert_at(0, ptr(2));
  list.insert_at(1, ptr(4));
  list.insert_at(0, ptr(1));
  list.insert_at(2, ptr(3));
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 3, 4}));
}

TEST(ZEListTest, FirstAndLastOfEmptyListAreNil) {
  TZEList list;
  EXPECT_EQ(list.first_item(), nullptr);
  EXPECT_EQ(list.last_item(), nullptr);
  fill(list, 3);
  EXPECT_EQ(num(list.first_item()), 1);
  EXPECT_EQ(num(list.last_item()), 3);
}

TEST(ZEListTest, DeleteShrinksOnlyBelowAQuarterAbove256Slots) {
  TZEList list;
  // The capacity is set before filling so that the 100 appends fit without growth. A quarter of
  // 300 is 75, the limit that the deletions below approach.
  list.resize_storage(300);
  fill(list, 100);
  list.delete_at(0);  // 99 left: 99 < 75 is false
  EXPECT_EQ(list.capacity(), 300);
  while (list.count() > 75) list.delete_at(0);
  EXPECT_EQ(list.capacity(), 300);  // 75 < 75 is false
  list.delete_at(0);                // 74 left
  // The capacity is halved, not cut to the count. In all 26 items were deleted from the front, so
  // the first one left is 27.
  EXPECT_EQ(list.capacity(), 150);
  EXPECT_EQ(list.count(), 74);
  EXPECT_EQ(num(list.item_at(0)), 27);
  EXPECT_EQ(num(list.last_item()), 100);

  TZEList small;
  small.resize_storage(256);
  fill(small, 10);
  // Nine items are far below a quarter of 256, which is 64, so only the size condition keeps the
  // store from shrinking.
  small.delete_at(0);
  EXPECT_EQ(small.capacity(), 256);  // not above 256
}

TEST(ZEListTest, ResizeCount) {
  TZEList list;
  list.resize_count(5);
  // Setting the count allocates exactly what is needed, whereas a first append would have given 16
  // slots.
  EXPECT_EQ(list.capacity(), 5);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{0, 0, 0, 0, 0}));

  TZEList other;
  fill(other, 4);
  // Lowering the count keeps the store, so the old 3 and 4 may still lie in the slots that the
  // next call brings back; those must be cleared.
  other.resize_count(2);
  EXPECT_EQ(other.capacity(), 16);
  other.resize_count(4);  // the regained slots are nil again
  EXPECT_EQ(contents(other), (std::vector<intptr_t>{1, 2, 0, 0}));
}

TEST(ZEListTest, DropNilsKeepsOrderAndCapacity) {
  TZEList list;
  list.append(ptr(1));
  list.append(nullptr);
  list.append(ptr(2));
  list.append(nullptr);
  list.drop_nils();
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(list.capacity(), 16);
}

TEST(ZEListTest, SearchingAndRemoving) {
  TZEList list;
  for (intptr_t v : {1, 2, 3, 2, 1}) list.append(ptr(v));
  EXPECT_EQ(list.position_of(ptr(2)), 1);
  EXPECT_EQ(list.position_of_in_direction(ptr(2), FromBeginning), 1);
  // The direction changes only which match is found first. The result is still an index from the
  // beginning, so the second 2 is at 3.
  EXPECT_EQ(list.position_of_in_direction(ptr(2), FromEnd), 3);
  EXPECT_EQ(list.position_of_in_direction(ptr(9), FromEnd), -1);
  EXPECT_EQ(list.position_of(ptr(9)), -1);

  // Both kinds of removal affect the first match only: take_out answers the pointer or nil,
  // remove_first the index or -1.
  EXPECT_EQ(list.take_out(ptr(2)), ptr(2));
  EXPECT_EQ(list.take_out(ptr(9)), nullptr);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 3, 2, 1}));
  EXPECT_EQ(list.remove_first(ptr(1)), 0);
  EXPECT_EQ(list.remove_first(ptr(9)), -1);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{3, 2, 1}));
}

TEST(ZEListTest, SwapAndMove) {
  TZEList list;
  fill(list, 5);
  list.swap_items(0, 4);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{5, 2, 3, 4, 1}));
  // The target index is the final position: 5 is taken out of 5 2 3 4 1 and ends up at index 4,
  // behind the 1.
  list.move_item(0, 4);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{2, 3, 4, 1, 5}));
  list.move_item(3, 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
  list.move_item(2, 2);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
}

// Compares instead of subtracting, because the difference of two pointer-sized numbers may not fit
// in the 32-bit result.
int32_t compare_numbers(void* a, void* b) {
  return num(a) < num(b) ? -1 : num(a) > num(b) ? 1 : 0;
}

TEST(ZEListTest, SortByOrdersEverySize) {
  // The fixed seed yields the same numbers on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int32_t n : {0, 1, 2, 3, 5, 16, 17, 100, 1000}) {
    TZEList list;
    std::vector<intptr_t> expected;
    for (int32_t i = 0; i < n; ++i) {
      // Values run from 1 to 50, so nil never occurs, and the lists of 100 and 1000 items are
      // bound to contain duplicates.
      intptr_t v = 1 + static_cast<intptr_t>(rng() % 50);  // with duplicates
      list.append(ptr(v));
      expected.push_back(v);
    }
    list.sort_by(compare_numbers);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents(list), expected) << n << " items";
  }
  // Input that is already in order is tried separately, since the random lists above hardly
  // produce it at this length.
  TZEList sorted;
  fill(sorted, 300);
  sorted.sort_by(compare_numbers);
  EXPECT_TRUE(std::is_sorted(sorted.slots(), sorted.slots() + sorted.count(),
                             [](void* a, void* b) { return num(a) < num(b); }));
}

TEST(ZEListTest, AssignFrom) {
  TZEList a, b;
  fill(a, 3);
  b.append(ptr(9));
  b.assign_from(a);
  EXPECT_EQ(contents(b), (std::vector<intptr_t>{1, 2, 3}));
  // An assignment that cleared the target before reading the source would leave this list empty.
  b.assign_from(b);  // assigning a list to itself keeps it
  EXPECT_EQ(contents(b), (std::vector<intptr_t>{1, 2, 3}));
}

struct tsummer {
  intptr_t sum = 0;
  int32_t calls = 0;
  void add(void* data, void* arg) {
    sum += num(data) * num(arg);
    ++calls;
  }
};

void add_static(void* data, void* arg) { *static_cast<intptr_t*>(arg) += num(data); }

TEST(ZEListTest, CallForEachSkipsNils) {
  TZEList list;
  list.append(ptr(1));
  list.append(nullptr);
  list.append(ptr(4));
  tsummer s;
  list.call_for_each(&s, &tsummer::add, ptr(10));
  EXPECT_EQ(s.sum, 50);
  // A nil item would add 0 to the sum, so the sum of 10 + 40 cannot show that it was skipped; the
  // number of calls can.
  EXPECT_EQ(s.calls, 2);
  intptr_t total = 0;
  list.call_for_each_static(add_static, &total);
  EXPECT_EQ(total, 5);
}

TEST(ZEListTest, TypedListNeedsNoCasts) {
  int a = 1, b = 2;
  TZETypedList<int> list;
  list.append(&a);
  list.append(&b);
  int sum = 0;
  for (int* p : list) sum += *p;
  EXPECT_EQ(sum, 3);
  EXPECT_EQ(list.item_at(1), &b);
  EXPECT_EQ(list.take_out(&a), &a);
  EXPECT_EQ(list.first_item(), &b);
}

// ---------------------------------------------------------------------------
// TZEObjectList

int32_t g_freed = 0;

// Counts in its destructor, which overrides the virtual one of TZEObject, so deletion through a
// base pointer is counted as well.
struct tcounted : TZEObject {
  explicit tcounted(int32_t v = 0) : value(v) {}
  ~tcounted() override { ++g_freed; }
  int32_t value;
};
struct tcounted_child : tcounted {};
struct tother : TZEObject {};

class ZEObjectListTest : public ::testing::Test {
protected:
  // The counter is global and would otherwise carry over the deletions of an earlier test.
  void SetUp() override { g_freed = 0; }
};

TEST_F(ZEObjectListTest, OwningListFreesItsObjects) {
  {
    TZEObjectList list;
    EXPECT_TRUE(list.owns_objects());
    list.append(new tcounted);
    list.append(nullptr);
    list.append(new tcounted);
  }
  EXPECT_EQ(g_freed, 2);
  g_freed = 0;
  // These objects live on the stack, so a list that deleted them would be an error; the inner list
  // is therefore created without ownership.
  tcounted a, b;
  {
    TZEObjectList list(false);
    list.append(&a);
    list.append(&b);
    // This leaves b at index 0, the store replaces it with a, and the removal drops a. An owning
    // list would have freed an object at each of the three steps.
    list.delete_at(0);
    list.store_at(0, &a);
    EXPECT_EQ(list.remove_first(&a), 0);
  }
  EXPECT_EQ(g_freed, 0);
}

TEST_F(ZEObjectListTest, RemovingReplacingAndClearing) {
  TZETypedObjectList<tcounted> list;
  tcounted* a = new tcounted(1);
  tcounted* b = new tcounted(2);
  tcounted* c = new tcounted(3);
  list.append(a);
  list.append(b);
  list.append(c);

  // Storing the pointer that is already in the slot must not free the old value, since the slot
  // would then point to a dead object.
  list.store_at(0, a);  // the same object: kept alive
  EXPECT_EQ(g_freed, 0);
  EXPECT_EQ(list.item_at(0)->value, 1);

  tcounted* d = new tcounted(4);
  list.store_at(0, d);  // frees a
  EXPECT_EQ(g_freed, 1);

  // Not a member of the list, so the failed removal below must leave it alone. Its own destructor
  // runs only at the end of the test, after the last check of the counter.
  tcounted stranger;
  EXPECT_EQ(list.remove_first(&stranger), -1);
  EXPECT_EQ(g_freed, 1);

  EXPECT_EQ(list.take_out(b), b);  // ownership passes to us
  EXPECT_EQ(g_freed, 1);
  delete b;
  EXPECT_EQ(g_freed, 2);

  // The list is now d, c after b was taken out, hence index 1.
  EXPECT_EQ(list.remove_first(c), 1);
  EXPECT_EQ(g_freed, 3);
  list.delete_at(0);  // d
  EXPECT_EQ(g_freed, 4);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list_error_of([&] { list.delete_at(0); }), "List index exceeds bounds (0)");
}

TEST_F(ZEObjectListTest, ResizeCountDoesNotFree) {
  tcounted a, b;
  TZEObjectList list;
  list.append(&a);
  list.append(&b);
  // Cuts b off the end without deleting it, even though the list owns its objects. Code that
  // shrinks an owning list this way must free the dropped objects itself.
  list.resize_count(1);
  EXPECT_EQ(g_freed, 0);
  list.resize_count(3);
  EXPECT_EQ(list.item_at(2), nullptr);
  // The list still holds the stack object a, so ownership has to be given up before its destructor
  // runs.
  list.set_owns_objects(false);
}

TEST_F(ZEObjectListTest, AppendListSharesAndAssignFromReleases) {
  TZEObjectList source(false), target;
  tcounted a, b;
  source.append(&a);
  source.append(&b);
  target.append(new tcounted);
  target.assign_from(source);  // frees target's own object, then shares
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(target.count(), 2);
  EXPECT_EQ(target.item_at(1), &b);
  // Reads from the list it extends, so it must stop after the two items present at the start; the
  // result holds a and b twice.
  target.append_list(target);
  EXPECT_EQ(target.count(), 4);
  // Needed twice over: the objects are on the stack, and each appears twice in the list, so an
  // owning destructor would delete them wrongly.
  target.set_owns_objects(false);
}

TEST_F(ZEObjectListTest, FindInstanceOf) {
  TZEObjectList list;
  list.append(new tother);
  list.append(new tcounted_child);
  list.append(nullptr);
  list.append(new tcounted);
  // The first argument asks for an exact class match and the second is the index to start from.
  // Loosely, the derived object at 1 counts as a tcounted; exactly, the search passes it and the
  // nil at 2 and stops at 3.
  EXPECT_EQ(list.find_instance_of<tcounted>(false, 0), 1);
  EXPECT_EQ(list.find_instance_of<tcounted>(true, 0), 3);
  EXPECT_EQ(list.find_instance_of<tcounted_child>(true, 2), -1);
  EXPECT_EQ(list.find_instance_of<TZEObject>(false, 0), 0);
  EXPECT_EQ(list.find_instance_of<TZEObject>(true, 0), -1);
  // Starting at the count is allowed and finds nothing, without raising an index error.
  EXPECT_EQ(list.find_instance_of<tother>(false, 4), -1);
}

struct tobjvisitor {
  int32_t sum = 0;
  // Uses the item without a nil test and so relies on call_for_each leaving out the nil slot.
  void visit(tcounted* item, void*) { sum += item->value; }
};

TEST_F(ZEObjectListTest, TypedCallForEach) {
  TZETypedObjectList<tcounted> list;
  list.append(new tcounted(2));
  list.append(nullptr);
  list.append(new tcounted(5));
  tobjvisitor v;
  list.call_for_each(&v, &tobjvisitor::visit, nullptr);
  EXPECT_EQ(v.sum, 7);
  int32_t total = 0;
  // A lambda without captures, so the total has to be passed in through the argument pointer.
  list.call_for_each_static([](tcounted* item, void* arg) { *static_cast<int32_t*>(arg) += item->value; },
                            &total);
  EXPECT_EQ(total, 7);
}

// ---------------------------------------------------------------------------
// Lists held in variables

struct trec {
  std::string text;
  static int32_t freed;
  // These records do not derive from TZEObject, so a list of them needs to be told how to delete
  // its entries.
  ~trec() { ++freed; }
};
int32_t trec::freed = 0;

TEST_F(ZEObjectListTest, ListsInVariables) {
  TZEList* list = nullptr;
  // The first call creates the list and stores it in the nil variable; the second one finds it
  // there and appends.
  lazy_list_add(list, ptr(1));
  ASSERT_NE(list, nullptr);
  lazy_list_add(list, ptr(2));
  EXPECT_EQ(contents(*list), (std::vector<intptr_t>{1, 2}));
  delete list;

  TZEList* objects = nullptr;
  free_list_of_objects(objects);  // nil: nothing happens
  // The cast fixes which address is stored. List slots are untyped, so the object has to go in as
  // the same base pointer type under which it is later deleted.
  lazy_list_add(objects, static_cast<TZEObject*>(new tcounted));
  lazy_list_add(objects, nullptr);
  free_list_of_objects(objects);
  EXPECT_EQ(objects, nullptr);
  EXPECT_EQ(g_freed, 1);

  trec::freed = 0;
  TZEList* records = nullptr;
  lazy_list_add(records, new trec{"a long enough text to live on the heap, not inline"});
  lazy_list_add(records, nullptr);
  // Deleting through an untyped pointer would not run the destructor, so the callback restores the
  // type first. The nil entry must not be counted, which leaves one freed record.
  free_list_of_records(records, [](void* record) { delete static_cast<trec*>(record); });
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(trec::freed, 1);

  TZETypedList<trec>* typed = nullptr;
  lazy_list_add(typed, new trec{"x"});
  lazy_list_add(typed, new trec{"y"});
  EXPECT_EQ(typed->item_at(1)->text, "y");
  // The typed list knows its record type and needs no callback. Two more records bring the count
  // from 1 to 3.
  free_list_of_records(typed);
  EXPECT_EQ(typed, nullptr);
  EXPECT_EQ(trec::freed, 3);
}

// ---------------------------------------------------------------------------
// split_at_separators

TEST(SplitAtSeparatorsTest, Cases) {
  struct Case {
    const char* text;
    const char* separators;
    bool keep_empty;
    std::vector<std::string> tokens;
  };
  // Quotes stay part of the token, so a quoted empty string is two characters long and survives
  // even when empty tokens are dropped. A doubled quote closes and reopens the quoted part, so in
  // 'it''s,x' the comma is still protected.
  const Case cases[] = {
      {"a, 'b,c', \"\"", ",", false, {"a", "'b,c'", "\"\""}},
      {"a,,b", ",", true, {"a", "", "b"}},
      {"a,,b", ",", false, {"a", "b"}},
      {"a,b,", ",", true, {"a", "b"}},  // an empty last token is not kept
      {"", ",", true, {}},
      {"   ", ",", true, {}},
      {"x\ny\rz", ",", false, {"x", "y", "z"}},  // line ends always separate
      {"'it''s,x',y", ",", false, {"'it''s,x'", "y"}},
      {"\"a\"\"b,c\",d", ",", false, {"\"a\"\"b,c\"", "d"}},
      {"'a\"b,c',d", ",", false, {"'a\"b,c'", "d"}},  // the other quote does not close
      {"'open,never closed", ",", false, {"'open,never closed"}},
      {"a'b'c", "'", false, {"a'b'c"}},  // quotes are never separators
      {"a ,b", ",", false, {"a ", "b"}},  // blanks only before a token are skipped
      {"  a;  b", ";", false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    // The entry already in the array shows that tokens are appended to it, while the returned
    // number counts only the new ones.
    TDynStringArray tokens{"before"};
    const int32_t n = split_at_separators(tcharset(std::string_view(c.separators)), tcharset{' '},
                                          c.text, tokens, c.keep_empty);
    EXPECT_EQ(n, static_cast<int32_t>(c.tokens.size())) << c.text;
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(tokens, expected) << c.text;
  }
}

TEST(SplitAtSeparatorsTest, LongTokensAreCut) {
  const std::string text = std::string(300, 'x') + ",y";
  TDynStringArray tokens;
  // The first token is cut to 255 characters and the other 45 are dropped instead of forming a
  // token of their own, so the count is 2.
  EXPECT_EQ(split_at_separators(tcharset{','}, tcharset{}, text.c_str(), tokens, false), 2);
  EXPECT_EQ(tokens[0], std::string(255, 'x'));
  EXPECT_EQ(tokens[1], "y");
}

// ---------------------------------------------------------------------------
// tmemdebug

// Whether the allocator is AddressSanitizer's, which keeps no figures for
// mallinfo2.
#ifdef ZEK_ADDRESS_SANITIZER
constexpr bool allocator_reports_usage = false;
#else
constexpr bool allocator_reports_usage = true;
#endif

TEST(MemDebugTest, MeasuresAllocatedAndReleased) {
  if (!allocator_reports_usage) GTEST_SKIP() << "the sanitizer's allocator reports no usage";
  // Matches a number without leading zeros whose thousands are grouped by dots, such as 4.096.
  const std::regex allocated(R"(memory \[probe\] [1-9]\d{0,2}(\.\d{3})* Kb allocated)");
  const std::regex released(R"(memory \[probe\] [1-9]\d{0,2}(\.\d{3})* Kb released)");
  // Lives outside the scopes because the block is allocated under the first probe and freed under
  // the second.
  void* block = nullptr;
  {
    tmemdebug probe("probe");
    block = std::malloc(4 << 20);
    static_cast<char*>(block)[0] = 1;
    probe.stop();
    // An allocation makes the total negative. The block has 4194304 bytes, which is 4096 Kb, and
    // other allocations may push the figure further down.
    EXPECT_LE(probe.total(), -(4 << 20));
    EXPECT_TRUE(std::regex_match(probe.show_text(), allocated)) << probe.show_text();
    std::string digits = probe.show_text().substr(15);  // after "memory [probe] "
    digits = digits.substr(0, digits.find(' '));
    // Without this, stol would stop at the first dot and read 4.096 as 4.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    EXPECT_GE(std::stol(digits), 4096) << probe.show_text();

    const int64_t before = probe.total();
    probe.stop();  // no interval running: nothing changes
    EXPECT_EQ(probe.total(), before);
    // The probe prints its text when it is destroyed, so capturing has to begin before the scope
    // closes and is read just after it.
    testing::internal::CaptureStdout();
  }
  EXPECT_TRUE(std::regex_match(testing::internal::GetCapturedStdout(),
                               std::regex(R"(memory \[probe\] .* Kb allocated\n)")));
  {
    tmemdebug probe("probe");
    std::free(block);
    probe.stop();
    EXPECT_TRUE(std::regex_match(probe.show_text(), released)) << probe.show_text();
    testing::internal::CaptureStdout();
  }
  testing::internal::GetCapturedStdout();
  {
    // A name of 50 characters is cut to 40, both in name() and in the printed line.
    tmemdebug longname(std::string(50, 'n'));
    EXPECT_EQ(longname.name(), std::string(40, 'n'));
    testing::internal::CaptureStdout();
  }
  // With a start position of 0, rfind can only match at the beginning, so this tests the prefix
  // and leaves the measured figure open.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("memory [" + std::string(40, 'n') + "] ", 0),
            0u);
}

}  // namespace
