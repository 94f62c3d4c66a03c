#ifndef ZEK_TABLES_OBJCGUTL_IMPL_H
#define ZEK_TABLES_OBJCGUTL_IMPL_H

// What the files of the Objective-C metadata writers share among
// themselves: building records field by field, the strings they point to
// and the questions they ask of classes.  Not for other units.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"

class tdef;
class tfieldvarsym;
class tobjectdef;
class tprocdef;

// A builder with the options; a block that must not be dropped gets a
// section of its own.
std::unique_ptr<ttai_typedconstbuilder> objc_new_builder(ttcasmlistoptions options);
// A record made while emitting, laid out as C lays out its structures.
void objc_open_record(ttai_typedconstbuilder& builder, std::string_view name);

void objc_emit_u32(ttai_typedconstbuilder& builder, int64_t value);
void objc_emit_s32(ttai_typedconstbuilder& builder, int64_t value);
void objc_emit_u16(ttai_typedconstbuilder& builder, int64_t value);
void objc_emit_uptr(ttai_typedconstbuilder& builder, int64_t value);
void objc_emit_nil(ttai_typedconstbuilder& builder);
// The symbol's address (nil when the symbol is); typed as a pointer to
// `def` when that is known.
void objc_emit_address(ttai_typedconstbuilder& builder, TAsmSymbol* symbol, tdef* def);
// The address of a pooled string: a class or protocol name, a method or
// variable name, a type encoding.
void objc_emit_class_name(ttai_typedconstbuilder& builder, std::string_view text);
void objc_emit_var_name(ttai_typedconstbuilder& builder, std::string_view text);
void objc_emit_var_type(ttai_typedconstbuilder& builder, std::string_view text);

// Closes the record, declares its symbol (kind AT_DATA) and appends the
// finished data to the list.
TAsmSymbol* objc_finish_record(TAsmList& list, ttai_typedconstbuilder& builder,
                               std::string_view symbol_name, TAsmsymbind bind,
                               TAsmSectiontype section, std::string_view section_name,
                               int32_t alignment, tdef** record_def);
// The same under a new data label.
TAsmSymbol* objc_finish_record_under_label(TAsmList& list, ttai_typedconstbuilder& builder,
                                           TAsmSectiontype section,
                                           std::string_view section_name, int32_t alignment,
                                           tdef** record_def);

// The name the Objective-C runtime knows the type by.
std::string objc_name(const tobjectdef* def);
// The class at the top of the parent chain.
tobjectdef* objc_root_class(tobjectdef* class_def);
// Declared in the implementation part of the unit being compiled.
bool objc_class_is_hidden(const tobjectdef* class_def);
// The instance or class methods the type declares itself, in slot order.
std::vector<tprocdef*> objc_own_methods(tobjectdef* def, bool class_methods);
// The fields the type declares itself, in declaration order.
std::vector<tfieldvarsym*> objc_own_fields(tobjectdef* def);
// The selector text of a method; empty when it has none.
std::string objc_message_name(const tprocdef* routine);
// A type of the unit OBJC (fatal 6050 when missing) and its size.
tdef* objc_unit_type(std::string_view name);
int64_t objc_unit_type_size(std::string_view name);

#endif
