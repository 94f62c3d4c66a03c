#ifndef ZEK_BASE_CLINKEDLISTS_H
#define ZEK_BASE_CLINKEDLISTS_H

// Intrusive doubly linked lists.  The items carry their own links; a list
// owns the items linked into it and frees them when it is destroyed (unless
// items_outlive_list is set).  The string list and the list of reference
// positions are built on it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/classref.h"
#include "base/globtype.h"

// Tag of the constructor through which TLinkedListItemClass creates items.
struct tlinkedlistitem_create {};

class TLinkedListItem {
public:
  TLinkedListItem() = default;
  explicit TLinkedListItem(tlinkedlistitem_create) {}
  // Destroying an item does not unlink it: the caller unlinks it first.
  virtual ~TLinkedListItem() = default;
  TLinkedListItem& operator=(const TLinkedListItem&) = delete;

  // A new item of the same class holding a copy of this one, links included
  // (the list operations that insert a copy reset them).  The base class
  // copies a plain item; every subclass overrides it so that the copy has the
  // subclass's class and its own share of owned or counted fields.  A nil
  // result means "no copy" and is skipped by the list-copy operations.
  virtual TLinkedListItem* make_copy() const;

  TLinkedListItem* previous = nullptr;
  TLinkedListItem* next = nullptr;

protected:
  // Copies the whole item, links included; used by make_copy.
  TLinkedListItem(const TLinkedListItem&) = default;
};

// Class-reference type of TLinkedListItem: a class object whose create makes
// an unlinked item of the installed class (which takes the tag
// tlinkedlistitem_create as its constructor argument).
using TLinkedListItemClass =
    TClassObject<TLinkedListItem, TClassCtor<tlinkedlistitem_create, TLinkedListItem>>;

class TLinkedList {
public:
  TLinkedList() = default;
  // Frees every item unless items_outlive_list is set.
  virtual ~TLinkedList();
  TLinkedList(const TLinkedList&) = delete;
  TLinkedList& operator=(const TLinkedList&) = delete;

  bool is_empty() const { return first == nullptr; }

  // Single items.  The location item must be linked in this list; a nil
  // location puts the item at the head.
  void prepend_item(TLinkedListItem* item);
  void append_item(TLinkedListItem* item);
  void insert_item_before(TLinkedListItem* item, TLinkedListItem* location);
  virtual void insert_item_after(TLinkedListItem* item, TLinkedListItem* location);
  // Takes the item out without freeing it and clears its links; nil is
  // ignored.
  void unlink_item(TLinkedListItem* item);
  // Unlink and return the head (tail); nil when the list is empty.
  TLinkedListItem* take_first();
  TLinkedListItem* take_last();
  // Frees every item, head to tail, and empties the list.
  void free_all_items();

  // Whole lists.  The moving operations take every item of the other list,
  // in order, and leave it empty; a nil location means the head of this
  // list.  Moving a list into itself does nothing.
  virtual void prepend_list(TLinkedList& other);
  virtual void insert_list_before(TLinkedListItem* location, TLinkedList& other);
  virtual void insert_list_after(TLinkedListItem* location, TLinkedList& other);
  virtual void append_list(TLinkedList& other);
  // Insert make_copy of every item of the other list, keeping their order;
  // the other list is unchanged.
  virtual void prepend_list_copy(const TLinkedList& other);
  virtual void append_list_copy(const TLinkedList& other);
  // Empties the list without freeing or unlinking its items.
  virtual void forget_items();

  int32_t count = 0;
  TLinkedListItem* first = nullptr;
  TLinkedListItem* last = nullptr;
  bool items_outlive_list = false;

private:
  // Links the chain f..l (n items) between prev and nxt (either may be nil).
  void link_chain(TLinkedListItem* f, TLinkedListItem* l, int32_t n, TLinkedListItem* prev,
                  TLinkedListItem* nxt);
  void take_all_from(TLinkedList& other, TLinkedListItem* prev, TLinkedListItem* nxt);
};

// ---------------------------------------------------------------------------
// String lists.

class TCmdStrListItem : public TLinkedListItem {
public:
  explicit TCmdStrListItem(std::string s) : str(std::move(s)) {}
  TLinkedListItem* make_copy() const override;

  std::string str;

protected:
  TCmdStrListItem(const TCmdStrListItem&) = default;
};

class TCmdStrList : public TLinkedList {
public:
  // Tag of the constructor that makes a list refusing duplicates:
  //   TCmdStrList paths(TCmdStrList::create_unique);
  struct tcreate_unique {};
  static constexpr tcreate_unique create_unique{};

  // An empty list that accepts duplicates.
  TCmdStrList() = default;
  // An empty list that ignores a string already present.
  explicit TCmdStrList(tcreate_unique) : allow_duplicates(false) {}

  // Empty strings are ignored, and so is a string already present when
  // duplicates are refused.
  void prepend_string(std::string_view s);
  void append_string(std::string_view s);
  // Unlinks and frees the first item holding exactly s (nothing for "").
  void remove_string(std::string_view s);
  // Take the head (tail) item, free it and return its string; "" when empty.
  std::string take_first_string();
  std::string take_last_string();
  // First item from the head whose string equals s byte for byte (nil for ""
  // or when absent); the any-case form folds only the letters a-z and A-Z.
  TCmdStrListItem* locate_string(std::string_view s) const;
  TCmdStrListItem* locate_string_any_case(std::string_view s) const;

  bool allow_duplicates = true;
};

// ---------------------------------------------------------------------------
// Lists of source positions at which a symbol is referenced.

class TrefItem : public TLinkedListItem {
public:
  explicit TrefItem(const tfileposinfo& pos) : position(pos) {}
  TLinkedListItem* make_copy() const override;
  // A new, unlinked item with the same position.
  virtual TrefItem* duplicate() const;

  tfileposinfo position;

protected:
  TrefItem(const TrefItem&) = default;
};

class TRefLinkedList : public TLinkedList {};

#endif
