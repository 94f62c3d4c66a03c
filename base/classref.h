#ifndef ZEK_BASE_CLASSREF_H
#define ZEK_BASE_CLASSREF_H

// Class references ("class objects").  A class that a target may replace by
// a subclass is never created with `new` directly: callers go through a
// global pointer to a class object, whose virtual create functions make an
// instance of whatever class the target installed there.
//
// Each named constructor is one TClassCtor<Tag, Base, Args...>: the tag type
// stands for the constructor's name, so two constructors with the same
// argument types stay apart.  A class's constructors take the tag first.
//
//   struct ctor_create {};  struct ctor_load {};
//   using tfooclass = TClassObject<tfoo, TClassCtor<ctor_create, tfoo, int>,
//                                        TClassCtor<ctor_load, tfoo, tfile&>>;
//   extern const tfooclass* cfoo;                        // the variable
//   const TClassOf<tfoo_wasm, tfooclass> tfoo_wasm_class; // one line per class
//   cfoo = &tfoo_wasm_class;                             // at start-up
//   tfoo* f = cfoo->create(ctor_create{}, 42);

#include <utility>

template <typename Tag, typename Base, typename... Args>
class TClassCtor {
public:
  virtual Base* construct(Tag, Args... args) const = 0;

protected:
  ~TClassCtor() = default;
};

template <typename... T>
struct tclass_type_list {};

template <typename Base, typename... Ctors>
class TClassObject : public Ctors... {
public:
  using base_type = Base;
  using ctor_list = tclass_type_list<Ctors...>;
  using Ctors::construct...;

  virtual ~TClassObject() = default;

  template <typename Tag, typename... A>
  Base* create(Tag tag, A&&... args) const {
    return this->construct(tag, std::forward<A>(args)...);
  }
};

namespace classref_detail {

template <typename Derived, typename ClassObj, typename... Ctors>
struct impl : ClassObj {};

template <typename Derived, typename ClassObj, typename Tag, typename Base, typename... Args,
          typename... Rest>
struct impl<Derived, ClassObj, TClassCtor<Tag, Base, Args...>, Rest...>
    : impl<Derived, ClassObj, Rest...> {
  // The other constructors stay visible beside this one.
  using impl<Derived, ClassObj, Rest...>::construct;
  Base* construct(Tag tag, Args... args) const override {
    return new Derived(tag, std::forward<Args>(args)...);
  }
};

template <typename Derived, typename ClassObj, typename List>
struct expand;

template <typename Derived, typename ClassObj, typename... Ctors>
struct expand<Derived, ClassObj, tclass_type_list<Ctors...>> {
  using type = impl<Derived, ClassObj, Ctors...>;
};

}  // namespace classref_detail

// The class object of Derived for the class-reference type ClassObj.
template <typename Derived, typename ClassObj>
using TClassOf =
    typename classref_detail::expand<Derived, ClassObj, typename ClassObj::ctor_list>::type;

#endif
