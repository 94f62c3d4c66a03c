/*
 * Writes a module as WebAssembly text for the "wasa" assembler, then runs a post-processor on the
 * resulting object. write_asm_file sets the order: imports, constant data, the stack global,
 * static variables, functions, and last the export or function table. Data segments and static
 * variables draw their addresses from one running counter, data_address, so the order of those
 * calls decides the memory layout. Functions are found by walking symbol tables recursively, with
 * walked_tables_ keeping a table from being written twice. run_assembler_step comes afterwards,
 * since it needs the finished text.
 */
#include "objects/agwasa.h"

#include <cmath>
#include <cstdio>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

namespace {

// Indexed by TWasmBasicType. The assertion below checks the number of entries but not their order,
// so a reordered enum would give wrong names without a build error.
constexpr const char* value_type_names[] = {"unknown",  "i32",       "i64", "f32",
                                            "f64",      "funcref",   "externref", "v128"};
static_assert(std::size(value_type_names) == wasm_basic_type_count);

// Indexed by TAsmDirective, with asd_option as the last entry. The assertion catches a missing
// name, not two swapped ones.
constexpr std::string_view directive_names[] = {
    "indirect_symbol", "extern",   "nasm_import",   "tc",       "reference",
    "no_dead_strip",   "weak",     "lazy_reference", "weak",    "class",
    "interface",       "super",    "field",         "limit",    "line",
    "ent",             "end",      "data_region",   "end_data_region", "thumb_func",
    "code",            "force_thumb", "cpu",        "omf_line", "option"};
static_assert(std::size(directive_names) == asd_option + 1);

// The standard decimal exponent text of a float operand: a blank or "-",
// one digit, ".", the other digits, "E", the exponent's sign and digits.
std::string float_operand_text(double value, int digits, int exponent_digits) {
  // NaN and infinity leave early because snprintf prints them without an "E", and the splitting
  // below depends on finding one.
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
  char text[64];
  // The precision of "%E" counts the digits after the point, hence one less than the total. With
  // 10 digits, 1.5 becomes "1.500000000E+00".
  std::snprintf(text, sizeof text, "%.*E", digits - 1, value);
  std::string s = text;
  const std::size_t e = s.find('E');
  // Skips the "E" and the sign, leaving just the exponent's digits. They are then brought to a
  // fixed width: with a width of 3, "00" becomes "000". Trimming removes leading zeros only, so a
  // significant digit is never lost.
  std::string exponent = s.substr(e + 2);
  while (exponent.size() > static_cast<std::size_t>(exponent_digits) && exponent[0] == '0')
    exponent.erase(0, 1);
  while (exponent.size() < static_cast<std::size_t>(exponent_digits)) exponent.insert(0, "0");
  const std::string mantissa = s.substr(0, e);
  // A blank takes the place of the sign for positive values; a negative mantissa already starts
  // with "-".
  return (mantissa[0] == '-' ? "" : " ") + mantissa + "E" + s[e + 1] + exponent;
}

// A plain range test, so it relies on the load and store opcodes standing together in TAsmOp, from
// a_i32_load up to a_i64_store32.
bool is_load_or_store(TAsmOp op) { return op >= a_i32_load && op <= a_i64_store32; }

}  // namespace

// Parentheses are left out because they delimit expressions in the text format and would cut an
// identifier short: "f(x)" becomes "$fx".
std::string wasm_symbol_text(std::string_view name) {
  std::string text = "$";
  for (char c : name)
    if (c != '(' && c != ')') text += c;
  return text;
}

// One byte turns into one, two or four characters, so callers that watch the line length have to
// measure the result and not count the bytes.
std::string escape_wasm_bytes(const uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b == '"')
      text += "\\\"";
    else if (b == '\\')
      text += "\\\\";
    else if (b >= 32 && b <= 127)
      text += static_cast<char>(b);
    else {
      text += '\\';
      text += static_cast<char>('0' + b / 64);
      text += static_cast<char>('0' + (b / 8) % 8);
      text += static_cast<char>('0' + b % 8);
    }
  }
  return text;
}

std::vector<std::string> wasa_string_pieces(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> pieces;
  const std::string start = "\tstrconst: \t\"";
  std::string piece = start;
  // The count starts at 20 and a piece is closed once it passes 70, so a full piece holds 51 to 54
  // characters of escaped text. For 120 plain letters the pieces hold 51, 51 and 18.
  int32_t count = 20;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte is escaped on its own, so a cut never falls inside an escape sequence.
    const std::string escaped = escape_wasm_bytes(&bytes[i], 1);
    piece += escaped;
    count += static_cast<int32_t>(escaped.size());
    // The test for the last byte flushes a partly filled piece. An empty input never enters the
    // loop and yields no piece at all.
    if (count > 70 || i + 1 == bytes.size()) {
      pieces.push_back(piece + "\"");
      piece = start;
      count = 20;
    }
  }
  return pieces;
}

// There is no bounds check: the directive must be a valid enum value up to asd_option. The view
// points into static text and stays valid.
std::string_view wasa_directive_name(TAsmDirective directive) {
  return directive_names[directive];
}

// ---------------------------------------------------------------------------

TWatInstrWriter::TWatInstrWriter(TWasaTextAssembler*) {}

TWasaTextAssembler::TWasaTextAssembler(ctor_assembler_create tag, const tasminfo* info,
                                       bool smart_files)
    : TExternalAssembler(tag, info, smart_files) {}

// Writes to a file object supplied by the caller; owns_file is handed on to the base class along
// with it.
TWasaTextAssembler::TWasaTextAssembler(ctor_for_output_file tag, const tasminfo* info,
                                       TExternalAssemblerOutputFile* file, bool owns_file,
                                       bool smart_files)
    : TExternalAssembler(tag, info, file, owns_file, smart_files) {}

void TWasaTextAssembler::write_asm_file() {
  TExternalAssemblerOutputFile& out = *output_file;
  out.mark_empty();
  out.write_line_short("(module ");
  out.write_line_short("(import \"env\" \"memory\" (memory 0)) ;;");
  // Imports stand ahead of the globals and functions because the text format does not accept an
  // import after such a definition.
  write_imports();
  if (current_asm_data != nullptr) {
    write_data_segments(current_asm_data->list(al_const));
    write_data_segments(current_asm_data->list(al_typedconsts));
  }
  const tmodule* module = current_module;
  // The mark belongs to the stack global on the next line. run_assembler_step uses the same
  // is_unit condition to pass --weak for that symbol, so the two tests should change together.
  if (module != nullptr && module->is_unit) out.write_line_short("\t;;.weak");
  out.write_line_text("\t(global $__stack_top (mut i32) (i32.const " + std::to_string(stack_size) +
                      "))");
  if (module != nullptr) {
    write_static_variables(module->global_symtable);
    write_static_variables(module->local_symtable);
    // Cleared so that another run on the same object writes its functions again. Both calls below
    // share the set, so a table reachable from both is written once.
    walked_tables_.clear();
    write_functions(module->global_symtable);
    write_functions(module->local_symtable);
    // A library builds its table from the collected export items; any other module, or a library
    // without assembler data, lists the routines of its global symbol table.
    if (module->is_library && current_asm_data != nullptr)
      write_export_table(current_asm_data->list(al_exports));
    else
      write_function_table(module->global_symtable);
  }
  out.write_line_short(")");
  out.end_line();
  reset_source_line_marks(*this);
}

void TWasaTextAssembler::write_imports() {
  const tmodule* module = current_module;
  if (module == nullptr) return;
  TExternalAssemblerOutputFile& out = *output_file;
  if (module->def_list != nullptr) {
    for (int32_t i = 0; i < module->def_list->count(); ++i) {
      auto* def = dynamic_cast<tprocdef*>(module->def_list->item_at(i));
      // Only external routines with a library name become imports. A missing import name is
      // written as an empty string.
      if (def == nullptr || !def->proc_options.contains(po_external) || def->import_dll == nullptr)
        continue;
      out.write_text("\t(import \"" + *def->import_dll + "\" \"" +
                     (def->import_name != nullptr ? *def->import_name : std::string()) + "\" ");
      // Passing false for as_stub leaves just the function's name and signature, which is what an
      // import needs between its parentheses.
      write_function(def, false, false);
      out.write_line_short(")");
    }
  }
  // These are written as ordinary function definitions with a body, not as imports, so this loop
  // has to follow the one above.
  for (int32_t i = 0; i < module->imported_syms.count(); ++i) {
    auto* imported = static_cast<tunitimportsym*>(module->imported_syms.item_at(i));
    auto* sym = dynamic_cast<tprocsym*>(imported->sym);
    // The symbol may be something other than a routine, or a routine without overloads, in which
    // case item_at(0) would have nothing to return.
    if (sym == nullptr || sym->overloads.count() == 0) continue;
    write_function(sym->overloads.item_at(0), true, true);
  }
}

void TWasaTextAssembler::write_function(tprocdef* def, bool as_stub, bool weak) {
  // No definition keeps an assembler list of its body here.
  const TAsmList* body = nullptr;
  // Unit initialisation and finalisation routines are left out unless they are abstract. The test
  // on body always holds here, as body is null.
  if (body == nullptr && !def->proc_options.contains(po_abstractmethod) &&
      (def->proc_type == potype_unitinit || def->proc_type == potype_unitfinalize))
    return;
  TExternalAssemblerOutputFile& out = *output_file;
  out.end_line();
  if (as_stub && weak) out.write_line_short("\t;;.weak");
  out.write_line_text("\t(func " + wasm_symbol_text(def->assembler_name()));
  write_params(def);
  write_result(def);
  // A weak stub consists of a single unreachable. Validation accepts that instruction for every
  // result type, so the stub needs no value matching the signature.
  if (!as_stub)
    write_asm_list_items(nullptr);
  else if (weak)
    out.write_line_short("\t\tunreachable");
  out.write_line_short("\t)");
  out.end_line();
}

void TWasaTextAssembler::write_params(tprocdef* def) {
  // The parameter list may not have been built yet, and the register sizes read below come from
  // the callee's locations, so both steps must precede the loop.
  if (def->para_list == nullptr) def->rebuild_param_list();
  if (def->para_list == nullptr) return;
  def->compute_param_locations(calleeside);
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    const tparavarsym* param = def->para_list->item_at(i);
    // Stays null for a size that has no case below, and must not reach the string concatenation in
    // that state; the default case reports such sizes. Integers of 8, 16 and 32 bits all become
    // i32, the smallest integer value type of wasm.
    const char* type = nullptr;
    switch (param->callee_location.cg_size) {
      case OS_8: case OS_16: case OS_32: case OS_S8: case OS_S16: case OS_S32: type = "i32"; break;
      case OS_64: case OS_S64: type = "i64"; break;
      case OS_F32: type = "f32"; break;
      case OS_F64: type = "f64"; break;
      default: report_internal_error(ie_wasa_parameter_size);
    }
    output_file->write_line_text(std::string("\t\t\t(param\t") + type + ")");
  }
}

void TWasaTextAssembler::write_result(tprocdef* def) {
  // A routine without a return type, or with one of zero bytes, gets no result line, which in wasm
  // means it returns nothing.
  if (def->return_def == nullptr || def->return_def->byte_size() == 0) return;
  TWasmBasicType type = wbt_i32;
  // The type is set again when the lookup fails, so whatever the call left in it cannot decide the
  // name.
  if (!wasm_type_of_def(def->return_def, type)) type = wbt_i32;
  const char* name = type == wbt_i64 ? "i64" : type == wbt_f32 ? "f32" : type == wbt_f64 ? "f64" : "i32";
  output_file->write_line_text(std::string("\t\t(result\t") + name + ")");
}

void TWasaTextAssembler::write_functions(TSymtable* table) {
  // Ends the recursion for a missing table and for one already visited; insert reports in one step
  // whether the table is new.
  if (table == nullptr || !walked_tables_.insert(table).second) return;
  const bool module_level =
      table->symtable_type == globalsymtable || table->symtable_type == staticsymtable;
  for (int32_t i = 0; i < table->def_list->count(); ++i) {
    auto* def = dynamic_cast<tprocdef*>(table->def_list->item_at(i));
    if (def == nullptr || def->def_options.contains(df_generic) ||
        def->proc_options.contains(po_external))
      continue;
    // The definition list of a module-level table can also hold routines owned by another table;
    // they are skipped here. Tables of nested routines are not filtered this way.
    if (module_level && def->owner != table) continue;
    write_function(def, false, false);
    // Nested routines follow after the enclosing function has been closed, because wasm functions
    // cannot contain one another.
    write_functions(def->local_symtable);
  }
}

void TWasaTextAssembler::write_static_variables(TSymtable* table) {
  if (table == nullptr) return;
  TExternalAssemblerOutputFile& out = *output_file;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    switch (sym->kind) {
      case staticvarsym: {
        auto* var = static_cast<tstaticvarsym*>(sym);
        // The global holds the variable's address, not its value. With data_address at 1000 and a
        // variable of 8 bytes, the global is 1000 and the next variable starts at 1008.
        out.write_line_text("\t(global $" + var->linker_name() + " i32 (i32.const " +
                            std::to_string(data_address) + "))");
        data_address += static_cast<int32_t>(var->storage_size());
        break;
      }
      case fieldvarsym: out.write_line_short(";; field"); break;
      case constsym: out.write_line_short(";; constant"); break;
      default: break;
    }
  }
}

void TWasaTextAssembler::write_data_segments(TAsmList& list) {
  TExternalAssemblerOutputFile& out = *output_file;
  for (auto* item = static_cast<tai*>(list.first); item != nullptr;
       item = static_cast<tai*>(item->next)) {
    auto* next = static_cast<tai*>(item->next);
    // Only a label directly followed by a string makes a segment, as the label supplies the name
    // and the string the bytes. Everything else in the list is passed over.
    if (item->kind != ait_label || next == nullptr || next->kind != ait_string) continue;
    const std::string& name = static_cast<tai_label*>(item)->label->name();
    const auto& bytes = static_cast<tai_string*>(next)->bytes;
    out.write_line_text("\t(global $" + name + " i32 (i32.const " + std::to_string(data_address) +
                        "))");
    out.write_line_text("\t(data (i32.const " + std::to_string(data_address) + ") \"" +
                        escape_wasm_bytes(bytes.data(), bytes.size()) + "\") ;; value of " + name);
    // Advances by the raw byte count and not by the length of the escaped text: 3 bytes placed at
    // 100 move the next address to 103.
    data_address += static_cast<int32_t>(bytes.size());
  }
}

void TWasaTextAssembler::write_export_table(TAsmList& list) {
  TExternalAssemblerOutputFile& out = *output_file;
  // The table's size is written ahead of its entries, so the exports are collected first and then
  // walked twice, once for the elements and once for the export lines.
  std::vector<const tai_export_name*> exports;
  for (auto* item = static_cast<tai*>(list.first); item != nullptr;
       item = static_cast<tai*>(item->next))
    if (item->kind == ait_export_name) exports.push_back(static_cast<tai_export_name*>(item));
  out.write_line_text("\t(table " + std::to_string(exports.size()) + " anyfunc)\t(elem 0 (i32.const 0) ");
  for (const tai_export_name* e : exports)
    out.write_line_text("\t\t" + wasm_symbol_text(e->internal_name));
  // Closes the elem list; the table expression was already closed on its opening line.
  out.write_line_short("\t) ");
  for (const tai_export_name* e : exports)
    out.write_line_text("\t\t(export \"" + e->export_name + "\" (" +
                        (e->export_kind == ie_Func ? "func" : "") + " " +
                        wasm_symbol_text(e->internal_name) + "))");
}

void TWasaTextAssembler::write_function_table(TSymtable* table) {
  TExternalAssemblerOutputFile& out = *output_file;
  out.write_line_short("\t(table 0 funcref)\t(elem 0 (i32.const 0) ");
  // Without a symbol table the elem list is still opened and closed, so the parentheses stay
  // balanced.
  if (table != nullptr) {
    for (int32_t i = 0; i < table->def_list->count(); ++i) {
      auto* def = dynamic_cast<tprocdef*>(table->def_list->item_at(i));
      if (def == nullptr || def->proc_options.contains(po_external)) continue;
      out.write_line_text("\t\t$" + def->assembler_name());
    }
  }
  out.write_line_short("\t) ");
}

void TWasaTextAssembler::write_string_pieces(const std::vector<uint8_t>& bytes) {
  for (const std::string& piece : wasa_string_pieces(bytes)) output_file->write_line_text(piece);
}

void TWasaTextAssembler::write_asm_list_items(TAsmList* list) {
  // write_function passes null for a routine without an instruction list, and this return leaves
  // its body empty.
  if (list == nullptr) return;
  TExternalAssemblerOutputFile& out = *output_file;
  const std::string comment = description->comment;
  for (auto* item = static_cast<tai*>(list->first); item != nullptr;
       item = static_cast<tai*>(item->next)) {
    // Runs before the switch, so a marker item is itself handled with the old depth, and the
    // ait_marker case changes the depth for the items after it.
    note_item_source_position(*this, *item, no_line_info_depth_);
    switch (item->kind) {
      case ait_comment:
        out.write_line_text(comment + static_cast<tai_comment*>(item)->text);
        break;
      case ait_string: write_string_pieces(static_cast<tai_string*>(item)->bytes); break;
      case ait_instruction: write_instruction(*static_cast<taicpu*>(item)); break;
      case ait_symbol: {
        const TAsmSymbol* symbol = static_cast<tai_symbol*>(item)->symbol;
        if (symbol->typ != AT_FUNCTION) out.write_line_text("data symbol: " + symbol->name());
        break;
      }
      case ait_directive: {
        const auto* directive = static_cast<tai_directive*>(item);
        out.write_text(comment);
        if (directive->directive == asd_cpu) out.write_text(comment);
        out.write_line_text("." + std::string(wasa_directive_name(directive->directive)) + " " +
                            directive->name);
        break;
      }
      case ait_const: out.write_line_short("constant"); break;
      case ait_realconst: report_internal_error(ie_wasa_real_constant);
      case ait_regalloc:
        if (global_switch(cs_asm_regalloc)) write_register_and_varloc_comment(*this, item);
        break;
      case ait_marker: track_no_line_info_marker(*item, no_line_info_depth_); break;
      case ait_local:
        for (TWasmBasicType type : static_cast<tai_local*>(item)->locals)
          out.write_line_text(std::string("\t\t\t(local ") + value_type_names[type] + ")");
        break;
      // These kinds produce no text. They are listed by name so that the default case can still
      // report a kind nobody has considered.
      case ait_align:
      case ait_section:
      case ait_datablock:
      case ait_symbol_end:
      case ait_label:
      case ait_force_line:
      case ait_function_name:
      case ait_cutobject:
      case ait_tempalloc:
        break;
      default: report_internal_error(ie_wasa_unsupported_item);
    }
  }
}

std::string TWasaTextAssembler::operand_text(const toper& operand) const {
  switch (operand.op_kind) {
    case top_reg:
      if (!global_switch(cs_no_regalloc)) report_internal_error(ie_wasa_register_operand);
      return wasm_register_name(operand.op_reg);
    case top_ref: {
      const treference& ref = *operand.op_ref;
      if (ref.index_register != NR_NO) report_internal_error(ie_wasa_index_register);
      if (ref.target_symbol != nullptr) return wasm_symbol_text(ref.target_symbol->name());
      // Without a symbol, the local stack pointer is the one accepted base, and the operand is
      // then just the displacement, such as "12".
      if (ref.base_register != NR_LOCAL_STACK_POINTER_REG)
        report_internal_error(ie_wasa_reference_base);
      return std::to_string(ref.displacement);
    }
    case top_const: return std::to_string(operand.op_const);
    // 10 and 17 significant digits are enough to read a single or a double back unchanged, and 2
    // and 3 exponent digits cover their ranges, up to 38 and 308.
    case top_single: return float_operand_text(operand.op_single, 10, 2);
    case top_double: return float_operand_text(operand.op_double, 17, 3);
    default: report_internal_error(ie_wasa_operand_kind);
  }
}

void TWasaTextAssembler::write_instruction(const taicpu& instruction) {
  TExternalAssemblerOutputFile& out = *output_file;
  out.write_text("\t\t" + std::string(legacy_opcode_text_names[instruction.opcode]));
  if (instruction.opcode == a_call_indirect) {
    out.write_char('\t');
    out.end_line();
    return;
  }
  if (instruction.opcode == a_if) out.write_text(" (result i32)");
  for (int32_t i = 0; i < instruction.operand_count; ++i) {
    const toper* operand = instruction.operands[i];
    if (operand == nullptr) continue;
    out.write_char('\t');
    // Loads and stores take their base address from the wasm stack, so only the constant part is
    // written here: a displacement of 8 gives "offset=8", and 0 is written out as well.
    if (is_load_or_store(instruction.opcode) && operand->op_kind == top_ref)
      out.write_text("offset=" + std::to_string(operand->op_ref->displacement));
    else
      out.write_text(operand_text(*operand));
  }
  out.end_line();
}

bool TWasaTextAssembler::run_assembler_step() {
  const bool result = TExternalAssembler::run_assembler_step();
  if (!result) return false;
  // The quoting matters because the symbol starts with "$", which a shell would otherwise expand
  // as a variable.
  std::string options = current_module != nullptr && current_module->is_unit
                            ? " --weak " + quote_for_script("$__stack_top") + " --symbolauto "
                            : std::string(" --symbolauto ");
  options += quote_for_script(object_file_name);
  // In script mode the object exists only once the script ran "wasa": the
  // post-processing follows it there.
  if (global_switch(cs_asm_extern)) {
    if (current_asm_script != nullptr)
      current_asm_script->queue_assemble_command(wasa_post_processor, options, module_name);
    return true;
  }
  std::string program;
  if (!find_executable(wasa_post_processor, false, program)) {
    emit_message_1arg(msg_exec_util_not_found_switching_to_external, wasa_post_processor);
    // The result is true at this point, since a failed assembly has already returned. A missing
    // post-processor therefore gives a message but does not fail the step.
    return result;
  }
  // Run like the assembler itself: a non-zero exit fails the assembly, a
  // program that cannot start is queued in the script.
  return call_assembler_program(program, options);
}

namespace {
const TClassOf<TWasaTextAssembler, TAssemblerClass> wasa_assembler_class_object;
}  // namespace

// Exposes the object under its base type, while the object itself keeps internal linkage.
const TAssemblerClass& wasa_assembler_class = wasa_assembler_class_object;
