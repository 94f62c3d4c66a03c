// The names written into the texts of interface thunk classes and invoke
// helpers: the type names with and without the pointer an invoke helper
// reads an argument through, and the name of an interface's hidden class.
// The texts themselves are checked through the compiler's debug messages
// (tests/lit/parser/interface-thunk-*.pp).

#include <string>
#include <vector>

#include "parser/psynth.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"

namespace parser_test {
namespace {

class ThunkNameTest : public RoutineBodyTest {
protected:
  void SetUp() override {
    RoutineBodyTest::SetUp();
    init_symdef_record();
    init_symdef_ptr();
    init_symdef_array();
    init_symdef_object();
    if (formal_def == nullptr) {
      formal_def = cformaldef->create(ctor_def_create{}, false);
      if (formal_def->owner == nullptr) program->local_symtable->add_def(formal_def);
      own_formal = true;
    }
  }
  void TearDown() override {
    if (own_formal) formal_def = nullptr;
    RoutineBodyTest::TearDown();
  }

  // A type of P's table named by a type symbol.
  template <typename T>
  T* named(T* def, const char* name) {
    if (def->owner == nullptr) program->local_symtable->add_def(def);
    program->local_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    return def;
  }
  template <typename T>
  T* anonymous(T* def) {
    if (def->owner == nullptr) program->local_symtable->add_def(def);
    return def;
  }

  bool own_formal = false;
};

TEST_F(ThunkNameTest, TypeNames) {
  tarraydef* open = anonymous(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(integer);
  tarraydef* of_const = anonymous(carraydef->create(ctor_def_create_open{}));
  of_const->array_options.include(ado_IsArrayOfConst);
  of_const->assign_element_type(integer);
  tarraydef* fixed = anonymous(carraydef->create(ctor_def_create{}, 0, 3, integer));
  fixed->assign_element_type(integer);
  tdef* callback = named(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false), "TCallback");
  tprocvardef* plain_routine =
      anonymous(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
  plain_routine->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "a", 1, vs_value, integer, tvaroptions{}), false);
  plain_routine->rebuild_param_list();

  // The full names of the anonymous types hold what is cut.
  ASSERT_NE(plain_routine->fully_qualified_type_name().find('('), std::string::npos)
      << plain_routine->fully_qualified_type_name();
  ASSERT_NE(fixed->fully_qualified_type_name().find('['), std::string::npos)
      << fixed->fully_qualified_type_name();

  struct tcase {
    const char* name;
    tdef* type;
    bool pointer_wanted;
    std::string expected;
    bool is_array;
  };
  const std::vector<tcase> cases = {
      {"a named type", integer, false, "P.Integer", false},
      {"a named type through a pointer", integer, true, "^P.Integer", false},
      // An untyped parameter is read through an untyped pointer.
      {"untyped, through a pointer", formal_def, true, "pointer", false},
      // An open array becomes a dynamic array of its elements, which the
      // invoke helper reads through a pointer type of its own.
      {"open array", open, false, "Array of P.Integer", true},
      {"open array through a pointer", open, true, "Array of P.Integer", true},
      {"array of const", of_const, false, "Array Of Const", true},
      {"array of const through a pointer", of_const, true, "Array of TVarRec", true},
      // A routine type is named by its type symbol.
      {"named routine type", callback, true, "^P.TCALLBACK", false},
      // Without a name only what stands before "(" or "[" is kept.
      {"anonymous routine type", plain_routine, false, "P.<procedure variable type of procedure",
       false},
      {"anonymous static array", fixed, true, "^P.Array", false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    bool is_array = !c.is_array;
    EXPECT_EQ(thunk_type_name(c.type, c.pointer_wanted, is_array), c.expected);
    EXPECT_EQ(is_array, c.is_array);
  }
}

TEST_F(ThunkNameTest, HiddenClassNameAndParentInterface) {
  auto* unknown =
      named(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IUnknown", nullptr, true),
            "IUnknown");
  tsavedglobal<tdef*> saved_unknown(iunknown_def, unknown);
  auto* foo = named(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IFoo", unknown, true),
                    "IFoo");
  auto* bar = named(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IBar", foo, true),
                    "IBar");
  // A specialised interface: its "<", ">" and "." become "_".
  auto* special = named(
      cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IGen<P.Integer>", nullptr, true),
      "IGen<P.Integer>");

  EXPECT_EQ(hidden_class_name(7, foo), "_t_hidden7IFoo");
  EXPECT_EQ(hidden_class_name(12, special), "_t_hidden12IGen_P_Integer_");
  // IUnknown's hidden class is never the parent of another.
  EXPECT_EQ(parent_interface_of(foo), nullptr);
  EXPECT_EQ(parent_interface_of(bar), foo);
  EXPECT_EQ(parent_interface_of(unknown), nullptr);
  // Without methods of its own an interface needs no offset.
  EXPECT_EQ(interface_vmt_offset(bar), 0);
}

}  // namespace
}  // namespace parser_test
