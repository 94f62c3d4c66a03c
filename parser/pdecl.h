#ifndef ZEK_PARSER_PDECL_H
#define ZEK_PARSER_PDECL_H

// The declaration sections of a declaration part: LABEL, CONST, TYPE, VAR,
// THREADVAR, PROPERTY and RESOURCESTRING, and what one constant or
// resource-string declaration creates.
//
// Each section parser is entered with its keyword current, reads the
// declarations of its section and leaves the first token after the
// section current.  `ended_at_generic` is set when the section ended
// because, after at least one declaration, the word GENERIC was followed
// by CLASS, FUNCTION or PROCEDURE: GENERIC is then consumed and the caller
// goes on with a generic routine.
//
//   bool generic_follows = false;
//   parse_const_section(generic_follows);   // const a = 1; b = 'x';

#include <cstdint>
#include <string>
#include <vector>

#include "base/globtype.h"

class TZEObject;
class tabstractrecorddef;
class tconstsym;
class tmodule;
class tpropertysym;
class tpropaccesslist;
class tdef;
class tnode;
class tobjectdef;
class trtti_attribute_list;
class ttypesym;
class TZEObjectList;
class tsym;
enum tnodetype : uint8_t;

void parse_label_section();
// The name of a label written as digits: in ISO and Extended Pascal modes
// leading zeros are dropped (007 is 7, 0 stays 0); elsewhere the text is
// kept.
std::string label_name_from_digits(const std::string& digits);
void parse_const_section(bool& ended_at_generic);
void parse_type_section(bool& ended_at_generic);
void parse_var_section(bool& ended_at_generic);
void parse_threadvar_section(bool& ended_at_generic);
void parse_property_section();
void parse_resourcestring_section(bool& ended_at_generic);

// The inner readers, also used by records and class member lists for
// sections nested in a structure (`within_structure`): the section then
// also ends at a visibility word.
void parse_const_declarations(bool within_structure, bool& ended_at_generic);
void parse_type_declarations(bool within_structure, bool& ended_at_generic,
                             trtti_attribute_list*& pending_attributes);

// One untyped constant, called after "=" with the constant's name as
// written and the position of its identifier: reads the value and makes
// the constant symbol by the kind of the folded value (not yet added to a
// table); nil after an error.  `value_kind` is the kind of the value's
// node.  An empty name is internal error 9584582.
tconstsym* read_constant_declaration(const std::string& name, const tfileposinfo& position,
                                     tnodetype& value_kind);

// The branches of the section loops for one declaration, entered with the
// token after the name current; each reads up to and with the ";" (or the
// typed-constant reader does).
void read_untyped_constant(const std::string& name, const tfileposinfo& position);
void read_typed_constant(const std::string& name, const tfileposinfo& position,
                         bool within_structure);
void read_resource_string(const std::string& name, const tfileposinfo& position);

// One declaration of a TYPE section after any custom attributes, with its
// name current: creates the type symbol and reads the type up to and with
// the ";" after it and its directives.
void read_type_declaration(bool within_structure, bool is_generic,
                           trtti_attribute_list*& pending_attributes);

// A declaration of a name already declared as `found`: when a class-like
// keyword follows and `found` is a class-like type declared forward, the
// keyword is read and the declaration completes the forward definition
// (with the generic's definition and parameters while a specialisation is
// generated), which is returned (4127 when the kinds differ); otherwise
// hint 3189 and nil.
tdef* resolve_forward_type_declaration(ttypesym* found, const std::string& written_name,
                                       tdef* generic_def, TZEObjectList* generic_params);

// At the end of a TYPE section: every pointer and class-reference type of
// the module's forward list gets the type now declared under its target's
// name (5009 when none), forward classes still incomplete are reported, and
// the list is emptied.
void resolve_forward_pointer_types();

// The current module's forward list of one TYPE section: the list of an
// enclosing section (a record's nested section is read while its outer
// section is still open) is set aside while the section is read and put
// back when it ends, on every way out.
class tforwardtypesection {
public:
  tforwardtypesection();
  ~tforwardtypesection();
  tforwardtypesection(const tforwardtypesection&) = delete;
  tforwardtypesection& operator=(const tforwardtypesection&) = delete;

private:
  tmodule* module_;
  std::vector<TZEObject*> saved_;
};

// One custom attribute list "[" ... "]" read into the pending list, which
// is created on the first attribute accepted.  Each attribute names a class
// derived from TCustomAttribute (tried first with the suffix "Attribute"),
// optionally with constant arguments for its constructor CREATE; an
// attribute that fails is reported and dropped, and the list goes on.
void parse_custom_attributes(trtti_attribute_list*& pending_attributes);
// The system unit's TCustomAttribute, looked up on first use and kept for
// the rest of the compile; fatal 6047 when the system unit lacks it.
tdef* custom_attribute_base_def();
// Whether the type is TCustomAttribute or a class derived from it.
bool is_custom_attribute_class(tdef* def);
// The symbol CREATE of the class, or of its nearest ancestor that declares
// one; internal error 2012111101 when none does.
tsym* find_attribute_constructor(tobjectdef* def);
// With "(" current: the arguments up to ")" read as constants (the chain
// with the last argument first, nil for "()"), and ")"; nil without "(".
tnode* parse_attribute_arguments();

// One property declaration with its name current, outside a structure
// when `owner` is nil; nil after a syntax error.
tpropertysym* parse_property_declaration(bool is_class_property, tabstractrecorddef* owner);

// The member form, "PROPERTY" current inside a record, class, object,
// interface or helper body: the declaration, ";" and the directives after
// it ("DEFAULT", "ENUMERATOR", hints); the pending attributes are bound to
// the property (and the list emptied).
void parse_struct_property(bool is_class_property, trtti_attribute_list*& pending_attributes);

// An access path of a property accessor (a field or method of the
// enclosing structure, or a symbol outside one, then constant indexes and
// sub-fields) into the list, with the type it yields; false after an error.
bool parse_property_access_path(tpropaccesslist& list, tdef*& type);

// Whether the property may have a DEFAULT value: no parameters, and an
// ordinal, 64-bit integer, class, Single, pointer, class-reference or
// register-sized set type.
bool property_default_allowed(const tpropertysym* property);
// Whether the property's default is 0 without DEFAULT: a string, binary
// floating-point or pointer type.
bool property_has_implicit_default(const tpropertysym* property);

#endif
