#include "nodes/nrtl.h"

namespace {

using P = truntime_helper_param;

constexpr P none[] = {{vs_value, "", ""}};
constexpr P int64_pair[] = {{vs_value, "n", "INT64"}, {vs_value, "z", "INT64"}};
constexpr P qword_pair[] = {{vs_value, "n", "QWORD"}, {vs_value, "z", "QWORD"}};
constexpr P unique[] = {{vs_var, "s", "POINTER"}};
constexpr P copy_proc[] = {
    {vs_value, "src", "POINTER"}, {vs_value, "dest", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
constexpr P variant_copy[] = {{vs_var, "dest", "TVARDATA"}, {vs_const, "source", "TVARDATA"}};
constexpr P ref_assign[] = {{vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}};
constexpr P dynarray_assign[] = {
    {vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
constexpr P intf_assign_by_iid[] = {
    {vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}, {vs_const, "iid", "TGUID"}};
constexpr P check_object[] = {{vs_value, "vmt", "POINTER"}};
constexpr P check_object_ext[] = {{vs_value, "vmt", "POINTER"}, {vs_value, "expvmt", "POINTER"}};
constexpr P finalize_array[] = {
    {vs_value, "data", "POINTER"}, {vs_value, "typeinfo", "POINTER"}, {vs_value, "count", "SIZEINT"}};
constexpr P finalize[] = {{vs_value, "data", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
constexpr P decr_ref[] = {{vs_var, "s", "POINTER"}};
constexpr P variant_clear[] = {{vs_var, "v", "TVARDATA"}};
// An assignment to a short string from a string of each kind.
constexpr P shortstr_to_shortstr[] = {{vs_var, "res", "SHORTSTRING"},
                                      {vs_const, "sstr", "SHORTSTRING"}};
constexpr P ansistr_to_shortstr[] = {{vs_var, "res", "SHORTSTRING"},
                                     {vs_const, "s2", "RAWBYTESTRING"}};
constexpr P widestr_to_shortstr[] = {{vs_var, "res", "SHORTSTRING"},
                                     {vs_const, "s2", "WIDESTRING"}};
constexpr P unicodestr_to_shortstr[] = {{vs_var, "res", "SHORTSTRING"},
                                        {vs_const, "s2", "UNICODESTRING"}};
constexpr P longjmp[] = {{vs_var, "s", "JMP_BUF"}, {vs_value, "value", "LONGINT"}};
constexpr P raise_exception[] = {
    {vs_value, "obj", "TOBJECT"}, {vs_value, "addr", "CODEPOINTER"}, {vs_value, "frame", "POINTER"}};
// The string chains: the code page comes first for ansi strings only.
constexpr P shortstr_concat[] = {{vs_var, "dests", "SHORTSTRING"},
                                 {vs_const, "sarr", "array of PSHORTSTRING"}};
constexpr P ansistr_concat[] = {{vs_var, "dests", "RAWBYTESTRING"},
                                {vs_const, "sarr", "array of RAWBYTESTRING"},
                                {vs_value, "cp", "WORD"}};
constexpr P widestr_concat[] = {{vs_var, "dests", "WIDESTRING"},
                                {vs_const, "sarr", "array of WIDESTRING"}};
constexpr P unicodestr_concat[] = {{vs_var, "dests", "UNICODESTRING"},
                                   {vs_const, "sarr", "array of UNICODESTRING"}};
constexpr P dynarray_concat[] = {{vs_var, "dest", "POINTER"},
                                 {vs_value, "typeinfo", "POINTER"},
                                 {vs_const, "sarr", "array of POINTER"}};

constexpr std::span<const P> no_params{none, 0};

constexpr truntime_helper helpers[] = {
    // Range, division and object checks.
    {"zek_rangeerror", no_params, ""},
    {"zek_divbyzero", no_params, ""},
    {"zek_objecterror", no_params, ""},
    {"zek_check_object", check_object, ""},
    {"zek_check_object_ext", check_object_ext, ""},
    // 64-bit division and remainder (dividend, divisor).
    {"zek_div_int64", int64_pair, "INT64"},
    {"zek_div_qword", qword_pair, "QWORD"},
    {"zek_mod_int64", int64_pair, "INT64"},
    {"zek_mod_qword", qword_pair, "QWORD"},
    // Strings made unique before an element is written.
    {"zek_ansistr_unique", unique, "POINTER"},
    {"zek_widestr_unique", unique, "POINTER"},
    {"zek_unicodestr_unique", unique, "POINTER"},
    // Assignments of managed values.
    {"zek_copy_proc", copy_proc, ""},
    {"zek_copy_with_move_semantics_proc", copy_proc, ""},
    {"zek_variant_copy", variant_copy, ""},
    {"zek_ansistr_assign", ref_assign, ""},
    {"zek_widestr_assign", ref_assign, ""},
    {"zek_unicodestr_assign", ref_assign, ""},
    {"zek_intf_assign", ref_assign, ""},
    {"zek_intf_assign_by_iid", intf_assign_by_iid, ""},
    {"zek_dynarray_assign", dynarray_assign, ""},
    // Finalisation.
    {"zek_finalize_array", finalize_array, ""},
    {"zek_finalize", finalize, ""},
    {"zek_ansistr_decr_ref", decr_ref, ""},
    {"zek_widestr_decr_ref", decr_ref, ""},
    {"zek_unicodestr_decr_ref", decr_ref, ""},
    {"zek_intf_decr_ref", decr_ref, ""},
    {"zek_variant_clear", variant_clear, ""},
    // Assignments to short strings.
    {"zek_shortstr_to_shortstr", shortstr_to_shortstr, ""},
    {"zek_ansistr_to_shortstr", ansistr_to_shortstr, ""},
    {"zek_widestr_to_shortstr", widestr_to_shortstr, ""},
    {"zek_unicodestr_to_shortstr", unicodestr_to_shortstr, ""},
    // Jumps out of a routine and exceptions.
    {"zek_longjmp", longjmp, ""},
    {"zek_raiseexception", raise_exception, ""},
    {"zek_popaddrstack", no_params, ""},
    {"zek_reraise", no_params, ""},
    // Concatenation chains.
    {"zek_shortstr_concat_multi", shortstr_concat, ""},
    {"zek_ansistr_concat_multi", ansistr_concat, ""},
    {"zek_widestr_concat_multi", widestr_concat, ""},
    {"zek_unicodestr_concat_multi", unicodestr_concat, ""},
    {"zek_dynarray_concat_multi", dynarray_concat, ""},
};

}  // namespace

const std::span<const truntime_helper> runtime_helper_table{helpers};

const truntime_helper* find_runtime_helper(std::string_view name) {
  for (const truntime_helper& helper : runtime_helper_table)
    if (helper.name == name) return &helper;
  return nullptr;
}
