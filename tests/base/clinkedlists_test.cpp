/*
 * Exercises an intrusive doubly linked list, then the string and reference lists built on it.
 * Items are created with new and handed to a list, which deletes them when it is destroyed unless
 * items_outlive_list is set or they were unlinked, taken or forgotten first. Results are mostly
 * read through small helpers that turn a list into a vector and at the same time verify its links
 * and count, so a comparison of values is also a structural check. A shared counter of
 * destructions shows who freed what, and tests that use it reset it first.
 */
#include "base/clinkedlists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/string_lists.h"

namespace {

// An item with a value that counts its destructions.  Values below 0 refuse
// to be copied (make_copy answers nil).
int destroyed_items = 0;

// The copy constructor is protected, so test code outside the class has to copy through make_copy,
// where the refusal of negative values is decided.
class tnumitem : public TLinkedListItem {
public:
  explicit tnumitem(int v) : value(v) {}
  // This is the constructor reached through a class reference. The value -100 marks an item built
  // that way, and being negative it also makes the item refuse copies.
  explicit tnumitem(tlinkedlistitem_create) : value(-100) {}
  ~tnumitem() override { ++destroyed_items; }
  TLinkedListItem* make_copy() const override { return value < 0 ? nullptr : new tnumitem(*this); }

  int value;

protected:
  tnumitem(const tnumitem&) = default;
};

// The cast is unchecked, so this may only be used on lists filled with tnumitem, not on lists of
// plain TLinkedListItem objects.
int value_of(const TLinkedListItem* item) { return static_cast<const tnumitem*>(item)->value; }

// The values from head to tail.  Also checks that the backward walk, the
// end links and count agree with the forward walk.
std::vector<int> values(const TLinkedList& list) {
  std::vector<int> forward, backward;
  const TLinkedListItem* previous = nullptr;
  // The previous pointer trails one item behind and starts as nil, so the head must have no
  // predecessor.
  for (const TLinkedListItem* item = list.first; item; item = item->next) {
    EXPECT_EQ(item->previous, previous);
    forward.push_back(value_of(item));
    previous = item;
  }
  // For an empty list the loop never ran and previous is still nil, so this also demands that last
  // is nil.
  EXPECT_EQ(list.last, previous);
  for (const TLinkedListItem* item = list.last; item; item = item->previous)
    backward.insert(backward.begin(), value_of(item));
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(list.count, static_cast<int32_t>(forward.size()));
  EXPECT_EQ(list.is_empty(), forward.empty());
  return forward;
}

// Appends to what is already there, so a second call extends the list instead of replacing its
// contents.
void fill(TLinkedList& list, std::initializer_list<int> vs) {
  for (int v : vs) list.append_item(new tnumitem(v));
}

// Index 0 is the head. There is no range check: an index equal to the count gives nil, and a
// larger one would follow a nil pointer.
TLinkedListItem* nth(const TLinkedList& list, int index) {
  TLinkedListItem* item = list.first;
  while (index-- > 0) item = item->next;
  return item;
}

}  // namespace

TEST(LinkedList, LinksSingleItemsAtEveryPlace) {
  TLinkedList list;
  EXPECT_TRUE(values(list).empty());
  list.append_item(new tnumitem(2));
  list.prepend_item(new tnumitem(0));
  list.append_item(new tnumitem(4));
  // The list is 0, 2, 4 at this point, so index 1 is the 2 and the new 1 lands before it. In the
  // next call the list is 0, 1, 2, 4, index 2 is again the 2, and the 3 lands after it.
  list.insert_item_before(new tnumitem(1), nth(list, 1));  // before the middle
  list.insert_item_after(new tnumitem(3), nth(list, 2));   // after the middle
  list.insert_item_before(new tnumitem(-1), list.first);   // becomes the head
  list.insert_item_after(new tnumitem(5), list.last);      // becomes the tail
  EXPECT_EQ(values(list), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5}));
}

TEST(LinkedList, UnlinksItemsAndClearsTheirLinks) {
  struct tcase {
    int index;
    std::vector<int> rest;
  };
  // The three indexes cover the head, the middle and the tail, which each touch a different
  // combination of end links and neighbour links.
  for (const tcase& c : std::vector<tcase>{{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}}) {
    TLinkedList list;
    fill(list, {1, 2, 3});
    // The item now has a second owner, so it must be unlinked before the scope ends. Otherwise
    // both the pointer and the list would delete it.
    std::unique_ptr<TLinkedListItem> item(nth(list, c.index));
    list.unlink_item(item.get());
    EXPECT_EQ(values(list), c.rest) << "index " << c.index;
    EXPECT_EQ(item->previous, nullptr);
    EXPECT_EQ(item->next, nullptr);
  }

  TLinkedList single;
  fill(single, {7});
  // A sole item is head and tail at once, so unlinking it has to clear both ends of the list.
  std::unique_ptr<TLinkedListItem> only(single.first);
  single.unlink_item(only.get());
  EXPECT_TRUE(values(single).empty());
  EXPECT_EQ(single.first, nullptr);

  // nil is ignored.
  TLinkedList list;
  fill(list, {1, 2});
  list.unlink_item(nullptr);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
}

TEST(LinkedList, TakesFirstAndLast) {
  TLinkedList list;
  EXPECT_EQ(list.take_first(), nullptr);
  EXPECT_EQ(list.take_last(), nullptr);

  fill(list, {1, 2});
  std::unique_ptr<TLinkedListItem> head(list.take_first());
  EXPECT_EQ(value_of(head.get()), 1);
  EXPECT_EQ(head->next, nullptr);
  // One item remains, the 2, so both ends must point to it and its link to the removed head must
  // be gone.
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.first->previous, nullptr);
  EXPECT_EQ(values(list), (std::vector<int>{2}));

  // The list still holds 2, so this makes it 2, 3 and the tail taken next is the new 3.
  fill(list, {3});
  std::unique_ptr<TLinkedListItem> tail(list.take_last());
  EXPECT_EQ(value_of(tail.get()), 3);
  EXPECT_EQ(tail->previous, nullptr);
  EXPECT_EQ(list.last->next, nullptr);
  EXPECT_EQ(values(list), (std::vector<int>{2}));
}

TEST(LinkedList, MovesWholeListsAndEmptiesTheSource) {
  enum top { prepend, append, before, after };
  struct tcase {
    const char* name;
    top op;
    int location;  // index into this list, -1 for nil
    std::vector<int> expected;
  };
  const std::vector<tcase> cases = {
      {"prepend", prepend, -1, {7, 8, 1, 2, 3}},
      {"append", append, -1, {1, 2, 3, 7, 8}},
      {"before nil", before, -1, {7, 8, 1, 2, 3}},
      {"before head", before, 0, {7, 8, 1, 2, 3}},
      {"before middle", before, 1, {1, 7, 8, 2, 3}},
      {"before tail", before, 2, {1, 2, 7, 8, 3}},
      {"after nil goes to the head", after, -1, {7, 8, 1, 2, 3}},
      {"after head", after, 0, {1, 7, 8, 2, 3}},
      {"after middle", after, 1, {1, 2, 7, 8, 3}},
      {"after tail", after, 2, {1, 2, 3, 7, 8}},
  };
  for (const tcase& c : cases) {
    TLinkedList list, other;
    fill(list, {1, 2, 3});
    fill(other, {7, 8});
    // The location must be an item of the receiving list, so it is looked up there before anything
    // moves. A nil location means the head for both insert calls.
    TLinkedListItem* location = c.location < 0 ? nullptr : nth(list, c.location);
    switch (c.op) {
      case prepend: list.prepend_list(other); break;
      case append: list.append_list(other); break;
      case before: list.insert_list_before(location, other); break;
      case after: list.insert_list_after(location, other); break;
    }
    EXPECT_EQ(values(list), c.expected) << c.name;
    EXPECT_TRUE(values(other).empty()) << c.name;
    EXPECT_EQ(other.first, nullptr) << c.name;
    EXPECT_EQ(other.last, nullptr) << c.name;
  }
}

TEST(LinkedList, MovesIntoAnEmptyListAndFromAnEmptyList) {
  TLinkedList list, empty;
  list.append_list(empty);
  EXPECT_TRUE(values(list).empty());
  fill(list, {1, 2});
  list.append_list(empty);
  list.prepend_list(empty);
  list.insert_list_after(list.first, empty);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
  EXPECT_TRUE(values(empty).empty());

  // The roles are swapped here: the variable named empty receives the items and list becomes the
  // drained source.
  empty.append_list(list);
  EXPECT_EQ(values(empty), (std::vector<int>{1, 2}));
  EXPECT_TRUE(values(list).empty());

  // Moving a list into itself leaves it as it was.
  empty.append_list(empty);
  EXPECT_EQ(values(empty), (std::vector<int>{1, 2}));
}

TEST(LinkedList, InsertsCopiesInOrderAndSkipsRefusedCopies) {
  TLinkedList source;
  fill(source, {1, -5, 2, 3});  // -5 makes no copy
  TLinkedList list;
  fill(list, {9});
  list.prepend_list_copy(source);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 9}));
  list.append_list_copy(source);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 9, 1, 2, 3}));
  EXPECT_EQ(values(source), (std::vector<int>{1, -5, 2, 3}));
  // Equal values do not prove that copies were made, so every item of the result is compared by
  // address with every item of the source.
  for (TLinkedListItem* item = list.first; item; item = item->next)
    for (TLinkedListItem* original = source.first; original; original = original->next)
      EXPECT_NE(item, original);

  // Copying a list into itself copies every item once.
  TLinkedList self;
  fill(self, {1, 2});
  // The source grows while it is being read, so the copying has to stop at the items present at
  // the start. Two items become four here, and the prepend below turns four into eight.
  self.append_list_copy(self);
  EXPECT_EQ(values(self), (std::vector<int>{1, 2, 1, 2}));
  self.prepend_list_copy(self);
  EXPECT_EQ(values(self), (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST(LinkedList, OwnsItsItemsUnlessTheyOutliveIt) {
  destroyed_items = 0;
  {
    TLinkedList list;
    fill(list, {1, 2, 3});
  }
  EXPECT_EQ(destroyed_items, 3);

  destroyed_items = 0;
  // Declared outside the inner scope so that these pointers are still alive when the list is
  // destroyed.
  std::vector<std::unique_ptr<TLinkedListItem>> kept;
  {
    TLinkedList list;
    fill(list, {1, 2});
    for (TLinkedListItem* item = list.first; item; item = item->next) kept.emplace_back(item);
    // Must be set before the scope closes, because each item already belongs to a pointer in kept
    // and would otherwise be deleted twice.
    list.items_outlive_list = true;
  }
  EXPECT_EQ(destroyed_items, 0);
  kept.clear();
  EXPECT_EQ(destroyed_items, 2);

  destroyed_items = 0;
  TLinkedList list;
  fill(list, {1, 2});
  list.free_all_items();
  EXPECT_EQ(destroyed_items, 2);
  EXPECT_TRUE(values(list).empty());

  // forget_items neither frees nor unlinks.
  fill(list, {1, 2});
  // The head is saved first because after forget_items the list offers no way to reach its items.
  TLinkedListItem* head = list.first;
  list.forget_items();
  EXPECT_TRUE(values(list).empty());
  // The 2 is left over from free_all_items above; the two forgotten items have not been destroyed.
  EXPECT_EQ(destroyed_items, 2);
  EXPECT_EQ(value_of(head->next), 2);
  // The forgotten items are still linked to each other, so setting both ends and the count by hand
  // gives them a new owner, whose destructor frees them.
  TLinkedList owner;
  owner.first = head;
  owner.last = head->next;
  owner.count = 2;
}

TEST(LinkedList, BaseCopyIsAPlainItemWithTheSameLinks) {
  TLinkedList list;
  list.append_item(new TLinkedListItem);
  list.append_item(new TLinkedListItem);
  list.append_item(new TLinkedListItem);
  TLinkedListItem* middle = list.first->next;
  // The copy points at the neighbours of the middle item, but they do not point back at it. The
  // list therefore neither reaches nor frees it, and the unique_ptr has to.
  std::unique_ptr<TLinkedListItem> copy(middle->make_copy());
  EXPECT_EQ(typeid(*copy), typeid(TLinkedListItem));
  EXPECT_EQ(copy->previous, list.first);
  EXPECT_EQ(copy->next, list.last);
}

TEST(LinkedList, ClassReferenceCreatesTheInstalledClass) {
  const TClassOf<tnumitem, TLinkedListItemClass> tnumitem_class;
  const TLinkedListItemClass* cls = &tnumitem_class;
  // Creation goes through the base class reference and returns a base pointer; the value -100 read
  // below proves that the tag constructor of tnumitem ran.
  std::unique_ptr<TLinkedListItem> item(cls->create(tlinkedlistitem_create{}));
  EXPECT_EQ(value_of(item.get()), -100);
  EXPECT_EQ(item->previous, nullptr);
  EXPECT_EQ(item->next, nullptr);
}

// ---------------------------------------------------------------------------
// String lists

namespace {
// The texts of the list; also checks that its count agrees with them.
std::vector<std::string> strings(const TCmdStrList& list) {
  const std::vector<std::string> result = strings_of(list);
  EXPECT_EQ(list.count, static_cast<int32_t>(result.size()));
  return result;
}
}  // namespace

TEST(CmdStrList, RefusesEmptyStringsAndDuplicatesWhenUnique) {
  TCmdStrList plain;
  TCmdStrList unique(TCmdStrList::create_unique);
  EXPECT_TRUE(plain.allow_duplicates);
  EXPECT_FALSE(unique.allow_duplicates);
  // The plain list goes a, then a a, then a a a after the first prepend, and ends as b a a a. The
  // unique list keeps the first a, refuses the later ones and only gains b at the front.
  for (TCmdStrList* list : {&plain, &unique}) {
    list->append_string("a");
    list->append_string("a");
    list->append_string("");
    list->prepend_string("");
    list->prepend_string("a");
    list->prepend_string("b");
  }
  EXPECT_EQ(strings(plain), (std::vector<std::string>{"b", "a", "a", "a"}));
  EXPECT_EQ(strings(unique), (std::vector<std::string>{"b", "a"}));
  // A differently cased string is not a duplicate.
  unique.append_string("A");
  EXPECT_EQ(strings(unique), (std::vector<std::string>{"b", "a", "A"}));
  // Items are added without any test.
  unique.append_item(new TCmdStrListItem("a"));
  unique.prepend_item(new TCmdStrListItem(""));
  EXPECT_EQ(strings(unique), (std::vector<std::string>{"", "b", "a", "A", "a"}));
}

TEST(CmdStrList, LocatesExactlyOrWithAsciiLettersFolded) {
  TCmdStrList list;
  list.append_string("Foo");
  list.append_string("foo");
  list.append_string("\xc4x");  // a non-ASCII byte that must not fold
  EXPECT_EQ(list.locate_string("fOO"), nullptr);
  // The exact search has to pass over "Foo" and stop at the second of three items, which is the
  // one before the last.
  EXPECT_EQ(list.locate_string("foo"), list.last->previous);
  EXPECT_EQ(list.locate_string_any_case("fOO"), list.first);  // the first match
  EXPECT_EQ(list.locate_string_any_case("FOO"), list.first);
  EXPECT_EQ(list.locate_string_any_case("fo"), nullptr);
  EXPECT_EQ(list.locate_string_any_case("\xc4X"), list.last);
  // The byte 0xE4 is 0xC4 plus 0x20, the same distance as between 'A' and 'a', so folding by that
  // bit alone would wrongly find a match here.
  EXPECT_EQ(list.locate_string_any_case("\xe4x"), nullptr);
  EXPECT_EQ(list.locate_string(""), nullptr);
  EXPECT_EQ(list.locate_string_any_case(""), nullptr);
}

TEST(CmdStrList, RemovesAndTakesStrings) {
  TCmdStrList list;
  // An empty list answers with an empty string, not an error. Since append_item can store an empty
  // string, that answer alone does not prove the list is empty.
  EXPECT_EQ(list.take_first_string(), "");
  EXPECT_EQ(list.take_last_string(), "");

  for (const char* s : {"x", "y", "x", "z"}) list.append_string(s);
  // From x, y, x, z this leaves y, x, z; the two calls below find nothing to remove and must leave
  // the list alone.
  list.remove_string("x");  // only the first
  list.remove_string("X");  // exact match only
  list.remove_string("");
  EXPECT_EQ(strings(list), (std::vector<std::string>{"y", "x", "z"}));
  EXPECT_EQ(list.take_first_string(), "y");
  EXPECT_EQ(list.take_last_string(), "z");
  EXPECT_EQ(strings(list), (std::vector<std::string>{"x"}));
}

TEST(CmdStrList, CopiedItemsHoldTheirOwnString) {
  TCmdStrList source;
  source.append_string("one");
  source.append_string("two");
  TCmdStrList list;
  list.append_list_copy(source);
  // The source is altered after the copy, so a string shared between the two lists would show up
  // as "changed" in the copy.
  static_cast<TCmdStrListItem*>(source.first)->str = "changed";
  EXPECT_EQ(strings(list), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(typeid(*list.first), typeid(TCmdStrListItem));
}

// ---------------------------------------------------------------------------
// Reference lists

TEST(RefLinkedList, CopiesAndDuplicatesKeepThePosition) {
  const tfileposinfo pos{12, 5, 2, 1};
  TRefLinkedList list;
  list.append_item(new TrefItem(pos));
  list.append_item(new TrefItem(tfileposinfo{13, 1, 2, 1}));
  auto* first = static_cast<TrefItem*>(list.first);

  std::unique_ptr<TrefItem> duplicate(first->duplicate());
  EXPECT_EQ(duplicate->position, pos);
  // The original has a following item, so a nil link shows that duplicate gives an unlinked item,
  // unlike make_copy of the base item, which keeps the links.
  EXPECT_EQ(duplicate->next, nullptr);

  TRefLinkedList copy;
  copy.append_list_copy(list);
  // These two checks are fatal because the casts below rely on both items being there and on their
  // type.
  ASSERT_EQ(copy.count, 2);
  ASSERT_EQ(typeid(*copy.first), typeid(TrefItem));
  EXPECT_EQ(static_cast<TrefItem*>(copy.first)->position, pos);
  EXPECT_EQ(static_cast<TrefItem*>(copy.last)->position.line, 13);
}
