#ifndef ZEK_PARSER_PDECOBJ_H
#define ZEK_PARSER_PDECOBJ_H

// Classes, objects, interfaces and helpers: the heading readers of
// constructors and destructors that records and compiler-made routines
// share with the class member loop, and the common end of those headings.
// The object-type reader itself (parse_object_type) is declared in
// parser/ptype.h.
//
//   tprocdef* def = parse_constructor_heading();   // CONSTRUCTOR current
//   if (def != nullptr) ...                          // ";" and directives read

class tabstractrecorddef;
class tprocdef;

// "CONSTRUCTOR" current: a constructor of current_struct_def; nil when the
// heading yields no definition (its ";" is then consumed).
tprocdef* parse_constructor_heading();
// "DESTRUCTOR" current: a destructor of current_struct_def.
tprocdef* parse_destructor_heading();
// After "CLASS", "CONSTRUCTOR" resp. "DESTRUCTOR" current: the class
// constructor or class destructor of the type.
tprocdef* parse_class_constructor_heading(tabstractrecorddef* astruct);
tprocdef* parse_class_destructor_heading(tabstractrecorddef* astruct);

// The common end of the four heading readers: the method directives by
// the owner's kind, completion and matching with an earlier declaration,
// oo_has_virtual, and the hint directives.
void finish_method_heading(tprocdef* def, tabstractrecorddef* astruct);

// The member loop of a class, object, interface or helper body, up to and
// with "END"; works on current_struct_def, whose table is on top of the
// stack.
void parse_object_members();

#endif
