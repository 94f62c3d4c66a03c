// Relocations of the linked module, the symbols and function bodies the
// linker makes itself, and their map listings.
//
// Relocations run twice over every kept object section: pass 1 only hands
// out table entries to functions whose address is taken and interns the
// signatures of call_indirect immediates; pass 2 writes every value over
// the bytes the object file reserved for it, in the padded five-byte LEB128
// forms or as 32-bit little-endian words.
//
// The linker makes the globals "__stack_pointer" and, with thread support,
// "__tls_base", "__tls_size", "__tls_align", and the functions
// "__wasm_init_tls" and "__zek_wasm_init_shared_memory" (the module's start
// function).  Their values and bodies are set when the module is written,
// after memory layout; the invoke helper's body, which calls any routine of
// the indirect function table from an argument block, is made right after
// the collecting pass.

#include "objects/ogwasm_exe.h"

#include <algorithm>
#include <map>

#include "base/drvglobals.h"
#include "base/verbose.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm_code.h"
#include "objects/ogmap.h"

namespace {

// A br_table over more entries than this is split by unsigned comparisons.
constexpr int32_t max_dispatch_entries = 1000;

TWasmObjSymbol* wasm_symbol(TObjSymbol* symbol) { return static_cast<TWasmObjSymbol*>(symbol); }

void put_int32_le(tdynamicarray& sink, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  sink.write_bytes(bytes, 4);
}

// An instruction with one unsigned immediate (an index or a depth).
void put_op_index(tdynamicarray& sink, TAsmOp op, uint64_t index) {
  put_opcode(sink, op);
  put_uleb(sink, index);
}

void put_i32_const(tdynamicarray& sink, int32_t value) {
  put_opcode(sink, a_i32_const);
  put_sleb(sink, value);
}

// A memory access with its alignment (log2) and offset.
void put_memory_op(tdynamicarray& sink, TAsmOp op, uint32_t alignment, uint64_t offset) {
  put_opcode(sink, op);
  put_uleb(sink, alignment);
  put_uleb(sink, offset);
}

// A block, loop or if without parameters or results.
void put_empty_block(tdynamicarray& sink, TAsmOp op) {
  put_opcode(sink, op);
  put_byte(sink, wasm_empty_block_type);
}

// Replaces the section's bytes by those of the buffer.
void replace_section_bytes(TObjSection* section, tdynamicarray& code) {
  if (!section->Options.contains(oso_Data)) section->add_options({oso_Data});
  section->data->reset();
  section->Size = 0;
  code.set_position(0);
  uint8_t piece[4096];
  for (;;) {
    const int32_t got = code.read_bytes(piece, sizeof piece);
    if (got <= 0) break;
    section->write_bytes(piece, static_cast<uint32_t>(got));
  }
}

// A linker-made symbol that is still in the module: its section survived
// the removal of unreferenced sections.
bool kept(const TObjSymbol* symbol) {
  return symbol != nullptr && symbol->objsection != nullptr && symbol->objsection->Used &&
         symbol->objsection->OwnerExeSection != nullptr;
}

// The invoke helper keeps the results of a signature with several of them
// in locals after the call.  They follow the three parameters, grouped by
// value type; each group is as large as the most results of that type one
// such signature has.  The answer maps a value type to its first local.
std::map<TWasmBasicType, std::pair<int32_t, int32_t>> scratch_locals(
    const TWasmFuncTypeTable& types, const std::vector<int32_t>& signatures) {
  std::map<TWasmBasicType, std::pair<int32_t, int32_t>> layout;  // first local, count
  for (int32_t index : signatures) {
    if (index < 0) continue;
    const TWasmFuncType* signature = types.item(index);
    if (signature->results.size() < 2) continue;
    std::map<TWasmBasicType, int32_t> needed;
    for (TWasmBasicType type : signature->results) ++needed[type];
    for (const auto& [type, count] : needed)
      layout[type].second = std::max(layout[type].second, count);
  }
  int32_t next_local = 3;
  for (auto& [type, entry] : layout) {
    entry.first = next_local;
    next_local += entry.second;
  }
  return layout;
}

}  // namespace

// ---------------------------------------------------------------------------
// Relocations

bool TWasmExeOutput::set_of_stack_pointer(TObjSection* section, const TWasmObjRelocation* reloc,
                                          TWasmObjSymbol* symbol) {
  if (!kept(StackPointerSetSym) || !kept(StackPointerSym) || reloc->DataOffset < 1 ||
      StackPointerSetSym->LinkingData->ExeFunctionIndex == -1 ||
      symbol->address() != StackPointerSym->address())
    return false;
  const TExeSection* owner = section->OwnerExeSection;
  if (owner == nullptr || owner->name_string() != ".text") return false;
  // A thread's entry moves the stack pointer from the stack its instance
  // starts with to the thread's own stack, and back at its end, after the
  // thread's limit was set: its own changes are not checked.
  if (const TWasmObjSymbol* function = main_symbol_of(section))
    if (function->LinkingData->IsExported && function->LinkingData->ExportName == "wasi_thread_start")
      return false;
  uint8_t opcode = 0;
  section->data->set_position(static_cast<int32_t>(reloc->DataOffset) - 1);
  if (section->data->read_bytes(&opcode, 1) != 1) return false;
  section->data->set_position(static_cast<int32_t>(reloc->DataOffset));
  return opcode == wasm_opcode_info[a_global_set].code;
}

void TWasmExeOutput::apply_section_relocations(TObjSection* section) {
  if (section->Relocations == nullptr) return;
  const bool threads = has_thread_support();
  for (int32_t i = 0; i < section->Relocations->count(); ++i) {
    auto* reloc = static_cast<TWasmObjRelocation*>(section->Relocations->item_at(i));
    if (reloc == nullptr) continue;
    const bool write = RelocationPass == 2;
    if (write) {
      if (section->data == nullptr) report_internal_error(ie_exe_reloc_without_data);
      section->data->set_position(static_cast<int32_t>(reloc->DataOffset));
    }
    tdynamicarray* out = section->data.get();
    const TObjRelocationType type = reloc->effective_type();

    if (reloc->symbol != nullptr) {
      TWasmObjSymbol* symbol = wasm_symbol(reloc->symbol);
      TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
      // A function's table entry, made on the collecting pass.
      auto table_index = [&]() {
        if (linking.ExeFunctionIndex == -1) report_internal_error(ie_wexe_reloc_function_unindexed);
        if (RelocationPass == 1 && linking.ExeIndirectFunctionTableIndex == -1)
          linking.ExeIndirectFunctionTableIndex = indirect_table_index(linking.ExeFunctionIndex);
        return linking.ExeIndirectFunctionTableIndex;
      };
      switch (type) {
        case RELOC_ABSOLUTE:
          if (reloc->IsFunctionOffsetI32) {
            if (symbol->typ == AT_DATA || symbol->typ == AT_TLS || symbol->typ == AT_WASM_GLOBAL)
              report_internal_error(ie_wexe_reloc_offset_of_non_function);
            if (symbol->typ != AT_FUNCTION) report_internal_error(ie_wexe_reloc_absolute_bad_symbol);
            // The function's offset within the Code section's contents.
            if (write) {
              const uint64_t position =
                  symbol->objsection != nullptr ? symbol->objsection->MemPos : 0;
              put_int32_le(*out, static_cast<uint32_t>(position + static_cast<int64_t>(reloc->Addend)));
            }
            break;
          }
          switch (symbol->typ) {
            case AT_FUNCTION: {
              const int32_t index = table_index();
              if (write) put_int32_le(*out, static_cast<uint32_t>(index));
              break;
            }
            case AT_DATA:
              if (write)
                put_int32_le(*out, static_cast<uint32_t>(symbol->address() +
                                                         static_cast<int64_t>(reloc->Addend)));
              break;
            case AT_TLS:
              // The offset within the thread-local block.
              if (write) {
                const TExeSection* block = symbol->objsection != nullptr
                                               ? symbol->objsection->OwnerExeSection
                                               : nullptr;
                const uint64_t base = block != nullptr ? block->MemPos : 0;
                put_int32_le(*out, static_cast<uint32_t>(symbol->address() - base +
                                                         static_cast<int64_t>(reloc->Addend)));
              }
              break;
            case AT_WASM_GLOBAL:
              if (write) put_int32_le(*out, static_cast<uint32_t>(symbol->address()));
              break;
            default:
              report_internal_error(ie_wexe_reloc_absolute_bad_symbol);
          }
          break;
        case RELOC_FUNCTION_INDEX_LEB:
          if (linking.ExeFunctionIndex == -1) report_internal_error(ie_wexe_reloc_function_unindexed);
          if (write) put_uleb_fixed5(*out, static_cast<uint32_t>(linking.ExeFunctionIndex));
          break;
        case RELOC_MEMORY_ADDR_LEB:
          if (symbol->typ != AT_DATA) report_internal_error(ie_wexe_reloc_bad_symbol_type);
          if (write)
            put_uleb_fixed5(*out, static_cast<uint32_t>(symbol->address() +
                                                        static_cast<int64_t>(reloc->Addend)));
          break;
        case RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB:
          if (symbol->typ == AT_FUNCTION) {
            const int32_t index = table_index();
            if (write) put_sleb_fixed5(*out, index);
          } else if (symbol->typ == AT_DATA) {
            if (write)
              put_sleb_fixed5(*out, static_cast<int32_t>(static_cast<uint32_t>(
                                        symbol->address() + static_cast<int64_t>(reloc->Addend))));
          } else {
            report_internal_error(ie_wexe_reloc_sleb_bad_target);
          }
          break;
        case RELOC_GLOBAL_INDEX_LEB:
          if (symbol->typ == AT_WASM_GLOBAL) {
            if (write && set_of_stack_pointer(section, reloc, symbol)) {
              // global.set $__stack_pointer -> call $__zek_stack_pointer_set
              out->set_position(static_cast<int32_t>(reloc->DataOffset) - 1);
              put_opcode(*out, a_call);
              put_uleb_fixed5(*out, static_cast<uint32_t>(
                                        StackPointerSetSym->LinkingData->ExeFunctionIndex));
            } else if (write) {
              put_uleb_fixed5(*out, static_cast<uint32_t>(symbol->address()));
            }
          } else if (symbol->typ == AT_TLS && threads) {
            // The companion relocation against "GOT.mem." + the name that
            // follows at the same place supplies the value.
          } else {
            report_internal_error(ie_wexe_reloc_global_bad_symbol);
          }
          break;
        case RELOC_TAG_INDEX_LEB:
          if (symbol->typ != AT_WASM_EXCEPTION_TAG) report_internal_error(ie_wexe_reloc_tag_bad_symbol);
          if (write) put_uleb_fixed5(*out, static_cast<uint32_t>(symbol->address()));
          break;
        default:
          report_internal_error(ie_wexe_reloc_bad_symbol_type);
      }
    } else if (reloc->IsTableNumber) {
      // Every table reference is to the module's one function table.
      if (write) put_uleb_fixed5(*out, 0);
    } else if (reloc->objsection != nullptr) {
      if (type != RELOC_ABSOLUTE) report_internal_error(ie_wexe_reloc_section_bad_type);
      if (write)
        put_int32_le(*out, static_cast<uint32_t>(reloc->objsection->MemPos +
                                                 static_cast<int64_t>(reloc->Addend)));
    } else {
      if (type != RELOC_TYPE_INDEX_LEB || reloc->FuncType == nullptr)
        report_internal_error(ie_wexe_reloc_sleb_bad_target);
      if (RelocationPass == 1) reloc->ExeTypeIndex = FuncTypes->intern_signature(*reloc->FuncType);
      if (write) put_uleb_fixed5(*out, static_cast<uint32_t>(reloc->ExeTypeIndex));
    }
  }
}

int32_t TWasmExeOutput::indirect_table_index(int32_t function_index) {
  // Entry 0 is the null entry: function pointer 0 never calls anything.
  for (std::size_t i = 1; i < IndirectFunctionTable.size(); ++i)
    if (IndirectFunctionTable[i] == function_index) return static_cast<int32_t>(i);
  IndirectFunctionTable.push_back(function_index);
  return static_cast<int32_t>(IndirectFunctionTable.size() - 1);
}

int32_t TWasmExeOutput::type_index_of_function(int32_t function_index) {
  const auto imports = static_cast<int32_t>(FuncImports.size());
  if (function_index < imports) return static_cast<int32_t>(FuncImports[function_index].TypeIdx);
  TExeSection* text = exe_section_by_name(".text");
  if (text == nullptr) report_internal_error(ie_wexe_no_text_section);
  TObjSection* section = text->ObjSections.item_at(function_index - imports);
  return main_symbol_of(section)->LinkingData->ExeTypeIndex;
}

// ---------------------------------------------------------------------------
// Linker-made symbols

TWasmObjSymbol* TWasmExeOutput::make_linker_global(const std::string& name, bool is_mutable) {
  auto* section = static_cast<TWasmObjSection*>(
      InternalData->find_or_create_section("*" + name, 1, {oso_Data, oso_load}, true));
  TWasmObjSymbol* symbol = wasm_symbol(InternalData->define_symbol(name, AB_GLOBAL, AT_WASM_GLOBAL));
  symbol->size = 1;
  // One byte, so that the global takes exactly one index in ".wasm_globals".
  if (section->Size == 0) section->write_zeros(1);
  section->MainFuncSymbol = symbol;
  TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
  linking.GlobalType = wbt_i32;
  linking.GlobalIsMutable = is_mutable;
  linking.GlobalInitializer = TWasmGlobalInitializer{wbt_i32, 0};
  return symbol;
}

TWasmObjSymbol* TWasmExeOutput::make_linker_function(const std::string& name,
                                                     const TWasmResultType& params,
                                                     const TWasmResultType& results) {
  auto* section =
      static_cast<TWasmObjSection*>(InternalData->find_or_create_section("*" + name, 0, {}, true));
  TWasmObjSymbol* symbol = wasm_symbol(InternalData->define_symbol(name, AB_GLOBAL, AT_FUNCTION));
  section->MainFuncSymbol = symbol;
  symbol->LinkingData->FuncType = std::make_unique<TWasmFuncType>(params, results);
  return symbol;
}

void TWasmExeOutput::script_define_symbol(const std::string& name) {
  const bool threads = has_thread_support();
  if (name == "__stack_pointer") {
    StackPointerSym = make_linker_global(name, true);
  } else if (threads && name == "__tls_base") {
    TlsBaseSym = make_linker_global(name, true);
  } else if (threads && name == "__tls_size") {
    TlsSizeSym = make_linker_global(name, false);
  } else if (threads && name == "__tls_align") {
    TlsAlignSym = make_linker_global(name, false);
  } else if (threads && name == "__zek_stack_limit") {
    StackLimitSym = make_linker_global(name, true);
    StackLimitSym->objsection->add_options({oso_keep});
  } else if (threads && name == "__zek_stack_pointer_set") {
    StackPointerSetSym = make_linker_function(name, {wbt_i32}, {});
    // The code calls it once its relocations are applied: it must stay.
    StackPointerSetSym->objsection->add_options({oso_keep});
  } else if (threads && name == "__wasm_init_tls") {
    InitTlsSym = make_linker_function(name, {wbt_i32}, {});
  } else if (threads && name == "__zek_wasm_init_shared_memory") {
    InitSharedMemorySym = make_linker_function(name, {}, {});
    // The start function: nothing refers to it, yet it must stay.
    InitSharedMemorySym->objsection->add_options({oso_keep});
  } else {
    TExeOutput::script_define_symbol(name);
  }
}

// ---------------------------------------------------------------------------
// Values set when the module is written

void TWasmExeOutput::set_stack_and_initial_memory() {
  // The stack lies below the data (stack_top_address); the memory covers
  // the data up to the end of ".bss", without it the end of the data laid
  // out.
  uint64_t data_end = first_data_address();
  if (const TExeSection* bss = exe_section_by_name(".bss")) {
    data_end = std::max(data_end, bss->MemPos + bss->Size);
  } else {
    for (int32_t i = 0; i < ExeSections.count(); ++i) {
      const TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
      if (section == nullptr || section->Disabled) continue;
      const std::string& name = section->name_string();
      // These sections count indices or file offsets, not addresses.
      if (name == ".text" || name == ".wasm_globals" || name == ".wasm_tags" ||
          name.rfind(".debug_", 0) == 0)
        continue;
      data_end = std::max(data_end, section->MemPos + section->Size);
    }
  }
  const uint64_t stack_top = stack_top_address();
  const uint64_t heap_pages = pages_for(static_cast<uint64_t>(std::max<int64_t>(heap_size, 0)));
  MemoryBytesNeeded = data_end;
  // A wasm32 memory has at most 65536 pages: a larger initial size asked
  // for is cut to that, as the maximum is.
  InitialMemoryPages = static_cast<int32_t>(std::min<uint64_t>(std::max(heap_pages, pages_for(data_end)), 65536));
  if (StackPointerSym != nullptr)
    StackPointerSym->LinkingData->GlobalInitializer =
        TWasmGlobalInitializer{wbt_i32, static_cast<int32_t>(static_cast<uint32_t>(stack_top))};
  // The main stack ends where the free area does.
  if (StackLimitSym != nullptr)
    StackLimitSym->LinkingData->GlobalInitializer =
        TWasmGlobalInitializer{wbt_i32, static_cast<int32_t>(free_low_area_size)};
}

void TWasmExeOutput::set_tls_globals() {
  if (!has_thread_support()) return;
  // The ".tbss" image is the main thread's thread-local block; without any
  // thread variable the block is empty.
  const TExeSection* tbss = exe_section_by_name(".tbss");
  const auto set = [](TWasmObjSymbol* symbol, uint64_t value) {
    if (symbol != nullptr)
      symbol->LinkingData->GlobalInitializer =
          TWasmGlobalInitializer{wbt_i32, static_cast<int32_t>(static_cast<uint32_t>(value))};
  };
  set(TlsSizeSym, tbss != nullptr ? tbss->Size : 0);
  set(TlsAlignSym, tbss != nullptr ? static_cast<uint64_t>(std::max<int32_t>(tbss->SecAlign, 1)) : 1);
  set(TlsBaseSym, tbss != nullptr ? tbss->MemPos : first_data_address());
}

void TWasmExeOutput::set_tls_address_globals() {
  if (!has_thread_support()) return;
  const TExeSection* globals = exe_section_by_name(".wasm_globals");
  if (globals == nullptr) return;
  for (TObjSection* section : globals->ObjSections) {
    TWasmObjSymbol* global = main_symbol_of(section);
    if (global == nullptr || global->TlsDataSym == nullptr) continue;
    global->LinkingData->GlobalInitializer = TWasmGlobalInitializer{
        wbt_i32, static_cast<int32_t>(static_cast<uint32_t>(global->TlsDataSym->address()))};
  }
}

void TWasmExeOutput::generate_init_tls_body() {
  if (!has_thread_support() || !kept(InitTlsSym)) return;
  tdynamicarray code(4096);
  put_byte(code, 0x00);  // no locals
  if (kept(TlsBaseSym)) {
    put_op_index(code, a_local_get, 0);
    put_op_index(code, a_global_set, TlsBaseSym->address());
  }
  // A thread's stack lies above its block of thread variables.
  if (kept(StackLimitSym)) {
    const TExeSection* tbss = exe_section_by_name(".tbss");
    put_op_index(code, a_local_get, 0);
    put_i32_const(code, static_cast<int32_t>(tbss != nullptr ? tbss->Size : 0));
    put_opcode(code, a_i32_add);
    put_op_index(code, a_global_set, StackLimitSym->address());
  }
  if (const TExeSection* globals = exe_section_by_name(".wasm_globals")) {
    for (TObjSection* section : globals->ObjSections) {
      TWasmObjSymbol* global = main_symbol_of(section);
      if (global == nullptr || global->TlsDataSym == nullptr) continue;
      const TObjSymbol* variable = global->TlsDataSym;
      const TExeSection* block =
          variable->objsection != nullptr ? variable->objsection->OwnerExeSection : nullptr;
      const int64_t offset =
          static_cast<int64_t>(variable->address()) - static_cast<int64_t>(block != nullptr ? block->MemPos : 0);
      put_op_index(code, a_local_get, 0);
      if (offset != 0) {
        put_i32_const(code, static_cast<int32_t>(offset));
        put_opcode(code, a_i32_add);
      }
      put_op_index(code, a_global_set, global->address());
    }
  }
  put_opcode(code, a_end_function);
  replace_section_bytes(InitTlsSym->objsection, code);
}

void TWasmExeOutput::generate_init_shared_memory_body() {
  if (!has_thread_support() || !kept(InitSharedMemorySym)) return;
  const std::vector<TExeSection*> segments = data_segments();
  tdynamicarray code(4096);
  const auto flag_address = [&] {
    put_i32_const(code, static_cast<int32_t>(static_cast<uint32_t>(stack_top_address())));
  };
  put_byte(code, 0x00);  // no locals
  for (int32_t i = 0; i < 3; ++i) put_empty_block(code, a_block);
  // Claim the copy: 0 -> 1; br_table on the old value.
  flag_address();
  put_i32_const(code, 0);
  put_i32_const(code, 1);
  put_memory_op(code, a_i32_atomic_rmw_cmpxchg, 2, 0);
  put_opcode(code, a_br_table);
  put_uleb(code, 2);
  for (uint64_t depth : {0, 1, 2}) put_uleb(code, depth);
  put_opcode(code, a_end_block);
  // Copy every passive segment.
  for (std::size_t k = 0; k < segments.size(); ++k) {
    put_i32_const(code, static_cast<int32_t>(static_cast<uint32_t>(segments[k]->MemPos)));
    put_i32_const(code, 0);
    put_i32_const(code, static_cast<int32_t>(static_cast<uint32_t>(segments[k]->Size)));
    put_op_index(code, a_memory_init, k);
    put_byte(code, 0x00);  // memory 0
  }
  // Done: flag 2, wake every waiter.
  flag_address();
  put_i32_const(code, 2);
  put_memory_op(code, a_i32_atomic_store, 2, 0);
  flag_address();
  put_i32_const(code, -1);
  put_memory_op(code, a_memory_atomic_notify, 2, 0);
  put_opcode(code, a_drop);
  put_op_index(code, a_br, 1);
  put_opcode(code, a_end_block);
  // Another thread is copying: wait until it is done.
  flag_address();
  put_i32_const(code, 1);
  put_opcode(code, a_i64_const);
  put_sleb(code, -1);
  put_memory_op(code, a_memory_atomic_wait32, 2, 0);
  put_opcode(code, a_drop);
  put_opcode(code, a_end_block);
  for (std::size_t k = 0; k < segments.size(); ++k) put_op_index(code, a_data_drop, k);
  put_opcode(code, a_end_function);
  replace_section_bytes(InitSharedMemorySym->objsection, code);
}

void TWasmExeOutput::generate_stack_pointer_set_body() {
  if (!has_thread_support() || !kept(StackPointerSetSym) || !kept(StackPointerSym)) return;
  tdynamicarray code(64);
  put_byte(code, 0x00);  // no locals
  if (kept(StackLimitSym)) {
    // local.get 0; global.get limit; i32.lt_u; if unreachable end
    put_op_index(code, a_local_get, 0);
    put_op_index(code, a_global_get, StackLimitSym->address());
    put_opcode(code, a_i32_lt_u);
    put_empty_block(code, a_if);
    put_opcode(code, a_unreachable);
    put_opcode(code, a_end_if);
  }
  put_op_index(code, a_local_get, 0);
  put_op_index(code, a_global_set, StackPointerSym->address());
  put_opcode(code, a_end_function);
  replace_section_bytes(StackPointerSetSym->objsection, code);
}

// ---------------------------------------------------------------------------
// The invoke helper: zek_wasm_invoke_helper(table index, argument block,
// result block) calls the table's routine with arguments loaded from the
// block and stores its results.

void TWasmExeOutput::generate_invoke_helper_body() {
  TExeSymbol* exe_symbol = ExeSymbols.lookup("zek_wasm_invoke_helper");
  if (exe_symbol == nullptr || exe_symbol->ObjSymbol == nullptr) return;
  TObjSection* section = exe_symbol->ObjSymbol->objsection;
  // Nothing calls it: its section is gone with the unreferenced ones.
  if (section == nullptr || !section->Used) return;

  const auto n = static_cast<int32_t>(IndirectFunctionTable.size());
  std::vector<int32_t> signatures{-1};  // block numbers from 1
  std::vector<int32_t> block_numbers(static_cast<std::size_t>(n), 0);
  for (int32_t k = 1; k < n; ++k) {
    const int32_t type_index = type_index_of_function(IndirectFunctionTable[k]);
    auto found = std::find(signatures.begin(), signatures.end(), type_index);
    if (found == signatures.end()) {
      signatures.push_back(type_index);
      found = signatures.end() - 1;
    }
    block_numbers[k] = static_cast<int32_t>(found - signatures.begin());
  }
  const auto d = static_cast<int32_t>(signatures.size()) - 1;

  tdynamicarray code(4096);
  const auto scratch = scratch_locals(*FuncTypes, signatures);
  put_uleb(code, scratch.size());
  for (const auto& [type, entry] : scratch) {
    put_uleb(code, static_cast<uint64_t>(entry.second));
    put_value_type(code, type);
  }

  for (int32_t i = 0; i <= d; ++i) put_empty_block(code, a_block);
  emit_invoke_dispatch(code, 0, n - 1, 0, block_numbers);
  put_opcode(code, a_end_block);
  put_opcode(code, a_unreachable);
  for (int32_t i = 1; i <= d; ++i) {
    put_opcode(code, a_end_block);
    emit_invoke_call(code, signatures[i]);
    if (i != d) put_opcode(code, a_return);
  }
  put_opcode(code, a_end_function);

  // The placeholder's relocations patched its own body, which is gone.
  if (section->Relocations != nullptr) section->Relocations->release_all();
  replace_section_bytes(section, code);
}

void TWasmExeOutput::emit_invoke_dispatch(tdynamicarray& code, int32_t first, int32_t last,
                                          int32_t depth, const std::vector<int32_t>& block_numbers) {
  put_op_index(code, a_local_get, 0);
  if (last - first + 1 > max_dispatch_entries) {
    const int32_t middle = (first + last) / 2;
    put_i32_const(code, middle);
    put_opcode(code, a_i32_lt_u);
    put_empty_block(code, a_if);
    emit_invoke_dispatch(code, first, middle - 1, depth + 1, block_numbers);
    put_opcode(code, a_else);
    emit_invoke_dispatch(code, middle, last, depth + 1, block_numbers);
    put_opcode(code, a_end_if);
    return;
  }
  if (first > 0) {
    put_i32_const(code, first);
    put_opcode(code, a_i32_sub);
  }
  put_opcode(code, a_br_table);
  const bool table_end = last == static_cast<int32_t>(block_numbers.size()) - 1;
  put_uleb(code, static_cast<uint64_t>(table_end ? last - first + 1 : last - first));
  for (int32_t k = first; k <= last; ++k)
    put_uleb(code, static_cast<uint64_t>(depth + block_numbers[static_cast<std::size_t>(k)]));
  // Past the table's end: the unreachable instruction; inside a lower half
  // the range's last entry serves as the default.
  if (table_end) put_uleb(code, static_cast<uint64_t>(depth));
}

void TWasmExeOutput::emit_invoke_call(tdynamicarray& code, int32_t type_index) {
  const TWasmFuncType& signature = *FuncTypes->item(type_index);
  const bool several_results = signature.results.size() > 1;
  // A load or store of the value type at a running offset.
  const auto access = [&](TWasmBasicType type, uint32_t& offset, bool store) {
    switch (type) {
      case wbt_i32:
      case wbt_f32:
      case wbt_i64:
      case wbt_f64: {
        const bool is64 = type == wbt_i64 || type == wbt_f64;
        static constexpr TAsmOp loads[] = {a_i32_load, a_i64_load, a_f32_load, a_f64_load};
        static constexpr TAsmOp stores[] = {a_i32_store, a_i64_store, a_f32_store, a_f64_store};
        const int32_t row = type == wbt_i32 ? 0 : type == wbt_i64 ? 1 : type == wbt_f32 ? 2 : 3;
        put_memory_op(code, store ? stores[row] : loads[row], 2, offset);
        offset += is64 ? 8 : 4;
        break;
      }
      case wbt_v128:
        put_opcode(code, store ? wro_v128_store : wro_v128_load);
        put_uleb(code, 2);
        put_uleb(code, offset);
        offset += 16;
        break;
      case wbt_funcref:
      case wbt_externref:
        // A reference cannot be read from memory: the call is unreachable.
        put_opcode(code, a_unreachable);
        break;
      default:
        report_internal_error(ie_wexe_invoke_bad_value_type);
    }
  };

  if (!several_results)
    for (std::size_t r = 0; r < signature.results.size(); ++r) put_op_index(code, a_local_get, 2);
  uint32_t offset = 0;
  for (TWasmBasicType type : signature.params) {
    put_op_index(code, a_local_get, 1);
    access(type, offset, false);
  }
  put_op_index(code, a_local_get, 0);
  put_op_index(code, a_call_indirect, static_cast<uint64_t>(type_index));
  put_byte(code, 0x00);  // table 0

  offset = 0;
  if (!several_results) {
    for (TWasmBasicType type : signature.results) access(type, offset, true);
    return;
  }
  // Several results: the last is on top, so they go into locals from the
  // last to the first, then to the block from the first to the last.
  std::vector<int32_t> signatures;
  for (std::size_t k = 1; k < IndirectFunctionTable.size(); ++k)
    signatures.push_back(type_index_of_function(IndirectFunctionTable[k]));
  const auto scratch = scratch_locals(*FuncTypes, signatures);
  std::vector<int32_t> locals(signature.results.size());
  std::map<TWasmBasicType, int32_t> used;
  for (std::size_t r = 0; r < signature.results.size(); ++r) {
    const TWasmBasicType type = signature.results[r];
    locals[r] = scratch.at(type).first + used[type]++;
  }
  for (std::size_t r = signature.results.size(); r-- > 0;) {
    put_op_index(code, a_local_set, static_cast<uint64_t>(locals[r]));
  }
  for (std::size_t r = 0; r < signature.results.size(); ++r) {
    put_op_index(code, a_local_get, 2);
    put_op_index(code, a_local_get, static_cast<uint64_t>(locals[r]));
    access(signature.results[r], offset, true);
  }
}

// ---------------------------------------------------------------------------
// Map listings

void TWasmExeOutput::map_list_defined_functions() {
  if (current_link_map == nullptr) return;
  current_link_map->put_heading("Functions, defined in this module:");
  const TExeSection* text = exe_section_by_name(".text");
  if (text == nullptr) return;
  for (TObjSection* section : text->ObjSections) {
    const TWasmObjSymbol* symbol = main_symbol_of(section);
    if (symbol == nullptr) continue;
    const TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
    current_link_map->put_line("  Function[" + std::to_string(linking.ExeFunctionIndex) + "] " +
                               symbol->name_string() +
                               (linking.FuncType != nullptr ? linking.FuncType->to_text() : ""));
  }
}

void TWasmExeOutput::map_list_tags() {
  if (current_link_map == nullptr) return;
  const TExeSection* tags = exe_section_by_name(".wasm_tags");
  if (tags == nullptr) return;
  current_link_map->put_heading("Tags, defined in this module:");
  for (TObjSection* section : tags->ObjSections) {
    const TWasmObjSymbol* symbol = main_symbol_of(section);
    if (symbol == nullptr) continue;
    const TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
    current_link_map->put_line("  Tag[" + std::to_string(linking.ExeTagIndex) + "] " +
                               symbol->name_string() +
                               (linking.FuncType != nullptr ? linking.FuncType->to_text() : ""));
  }
}

void TWasmExeOutput::map_list_types() {
  if (current_link_map == nullptr) return;
  current_link_map->put_heading("Type section");
  for (int32_t i = 0; i < FuncTypes->count(); ++i)
    current_link_map->put_line("  Type[" + std::to_string(i) + "] " + FuncTypes->item(i)->to_text());
}

void TWasmExeOutput::map_list_indirect_table() {
  if (current_link_map == nullptr) return;
  current_link_map->put_heading("Indirect function table");
  for (std::size_t k = 1; k < IndirectFunctionTable.size(); ++k)
    current_link_map->put_line("  Elem[" + std::to_string(k) + "] = Function[" +
                               std::to_string(IndirectFunctionTable[k]) + "]");
}
