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

// Conversions between string kinds, characters, character arrays and
// character pointers: a short string or character array result is written
// into its first argument; an ansi string result takes the code page last.
constexpr P shortstr_source[] = {{vs_const, "s", "SHORTSTRING"}};
constexpr P shortstr_source_cp[] = {{vs_const, "s", "SHORTSTRING"}, {vs_value, "cp", "WORD"}};
constexpr P longstr_source[] = {{vs_const, "s", "LONGSTRING"}};
constexpr P ansistr_source[] = {{vs_const, "s", "RAWBYTESTRING"}};
constexpr P ansistr_source_cp[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P widestr_source[] = {{vs_const, "s", "WIDESTRING"}};
constexpr P widestr_source_cp[] = {{vs_const, "s", "WIDESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P unicodestr_source[] = {{vs_const, "s", "UNICODESTRING"}};
constexpr P unicodestr_source_cp[] = {{vs_const, "s", "UNICODESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P longstr_to_shortstr_p[] = {{vs_var, "res", "SHORTSTRING"},
                                       {vs_const, "s", "LONGSTRING"}};
constexpr P char_source[] = {{vs_value, "c", "CHAR"}};
constexpr P char_source_cp[] = {{vs_value, "c", "CHAR"}, {vs_value, "cp", "WORD"}};
constexpr P uchar_source[] = {{vs_value, "c", "WIDECHAR"}};
constexpr P uchar_source_cp[] = {{vs_value, "c", "WIDECHAR"}, {vs_value, "cp", "WORD"}};
constexpr P chararray_to_shortstr_p[] = {{vs_var, "res", "SHORTSTRING"},
                                         {vs_const, "arr", "array of CHAR"},
                                         {vs_value, "zerobased", "BOOLEAN"}};
constexpr P chararray_source[] = {{vs_const, "arr", "array of CHAR"},
                                  {vs_value, "zerobased", "BOOLEAN"}};
constexpr P chararray_source_cp[] = {{vs_const, "arr", "array of CHAR"},
                                     {vs_value, "cp", "WORD"},
                                     {vs_value, "zerobased", "BOOLEAN"}};
constexpr P widechararray_to_shortstr_p[] = {{vs_var, "res", "SHORTSTRING"},
                                             {vs_const, "arr", "array of WIDECHAR"},
                                             {vs_value, "zerobased", "BOOLEAN"}};
constexpr P widechararray_source[] = {{vs_const, "arr", "array of WIDECHAR"},
                                      {vs_value, "zerobased", "BOOLEAN"}};
constexpr P widechararray_source_cp[] = {{vs_const, "arr", "array of WIDECHAR"},
                                         {vs_value, "cp", "WORD"},
                                         {vs_value, "zerobased", "BOOLEAN"}};
constexpr P shortstr_to_chararray_p[] = {{vs_var, "res", "array of CHAR"},
                                         {vs_const, "s", "SHORTSTRING"}};
constexpr P longstr_to_chararray_p[] = {{vs_var, "res", "array of CHAR"},
                                        {vs_const, "s", "LONGSTRING"}};
constexpr P ansistr_to_chararray_p[] = {{vs_var, "res", "array of CHAR"},
                                        {vs_const, "s", "RAWBYTESTRING"}};
constexpr P widestr_to_chararray_p[] = {{vs_var, "res", "array of CHAR"},
                                        {vs_const, "s", "WIDESTRING"}};
constexpr P unicodestr_to_chararray_p[] = {{vs_var, "res", "array of CHAR"},
                                           {vs_const, "s", "UNICODESTRING"}};
constexpr P shortstr_to_widechararray_p[] = {{vs_var, "res", "array of WIDECHAR"},
                                             {vs_const, "s", "SHORTSTRING"}};
constexpr P longstr_to_widechararray_p[] = {{vs_var, "res", "array of WIDECHAR"},
                                            {vs_const, "s", "LONGSTRING"}};
constexpr P ansistr_to_widechararray_p[] = {{vs_var, "res", "array of WIDECHAR"},
                                            {vs_const, "s", "RAWBYTESTRING"}};
constexpr P widestr_to_widechararray_p[] = {{vs_var, "res", "array of WIDECHAR"},
                                            {vs_const, "s", "WIDESTRING"}};
constexpr P unicodestr_to_widechararray_p[] = {{vs_var, "res", "array of WIDECHAR"},
                                               {vs_const, "s", "UNICODESTRING"}};
constexpr P pchar_to_shortstr_p[] = {{vs_var, "res", "SHORTSTRING"}, {vs_value, "p", "PCHAR"}};
constexpr P pchar_source[] = {{vs_value, "p", "PCHAR"}};
constexpr P pchar_source_cp[] = {{vs_value, "p", "PCHAR"}, {vs_value, "cp", "WORD"}};
constexpr P pwidechar_to_shortstr_p[] = {{vs_var, "res", "SHORTSTRING"},
                                         {vs_value, "p", "PWIDECHAR"}};
constexpr P pwidechar_source[] = {{vs_value, "p", "PWIDECHAR"}};
constexpr P pwidechar_source_cp[] = {{vs_value, "p", "PWIDECHAR"}, {vs_value, "cp", "WORD"}};
constexpr P varset_load[] = {{vs_const, "source", "POINTER"},
                             {vs_value, "sourcesize", "SIZEINT"},
                             {vs_var, "dest", "POINTER"},
                             {vs_value, "destsize", "SIZEINT"},
                             {vs_value, "basediff", "SIZEINT"}};
constexpr P dynarray_setlength[] = {{vs_var, "a", "POINTER"},
                                    {vs_value, "typeinfo", "POINTER"},
                                    {vs_value, "dimcount", "SIZEINT"},
                                    {vs_value, "dims", "PSIZEINT"}};
constexpr P variant_to_dynarray[] = {{vs_const, "v", "VARIANT"}, {vs_value, "typeinfo", "POINTER"}};
constexpr P dynarray_to_variant[] = {{vs_value, "a", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
constexpr P variant_source[] = {{vs_const, "v", "VARIANT"}};
constexpr P idispatch_source[] = {{vs_const, "i", "IDISPATCH"}};
constexpr P interface_source[] = {{vs_const, "i", "IUNKNOWN"}};

// Binary operators: two-operand string helpers, dynamic-array and set
// helpers, 64-bit products.  An empty type name is an untyped parameter.
constexpr P shortstr_concat2[] = {
    {vs_var, "dests", "SHORTSTRING"}, {vs_const, "s1", "SHORTSTRING"}, {vs_const, "s2", "SHORTSTRING"}};
constexpr P longstr_concat2[] = {
    {vs_var, "dests", "LONGSTRING"}, {vs_const, "s1", "LONGSTRING"}, {vs_const, "s2", "LONGSTRING"}};
constexpr P ansistr_concat2[] = {{vs_var, "dests", "RAWBYTESTRING"},
                                 {vs_const, "s1", "RAWBYTESTRING"},
                                 {vs_const, "s2", "RAWBYTESTRING"},
                                 {vs_value, "cp", "WORD"}};
constexpr P widestr_concat2[] = {
    {vs_var, "dests", "WIDESTRING"}, {vs_const, "s1", "WIDESTRING"}, {vs_const, "s2", "WIDESTRING"}};
constexpr P unicodestr_concat2[] = {{vs_var, "dests", "UNICODESTRING"},
                                    {vs_const, "s1", "UNICODESTRING"},
                                    {vs_const, "s2", "UNICODESTRING"}};
constexpr P shortstr_compare[] = {{vs_const, "left", "SHORTSTRING"},
                                  {vs_const, "right", "SHORTSTRING"}};
constexpr P longstr_compare[] = {{vs_const, "left", "LONGSTRING"},
                                 {vs_const, "right", "LONGSTRING"}};
constexpr P ansistr_compare[] = {{vs_const, "left", "RAWBYTESTRING"},
                                 {vs_const, "right", "RAWBYTESTRING"}};
constexpr P widestr_compare[] = {{vs_const, "left", "WIDESTRING"},
                                 {vs_const, "right", "WIDESTRING"}};
constexpr P unicodestr_compare[] = {{vs_const, "left", "UNICODESTRING"},
                                    {vs_const, "right", "UNICODESTRING"}};
constexpr P dynarray_concat2[] = {{vs_var, "dest", "POINTER"},
                                  {vs_value, "typeinfo", "POINTER"},
                                  {vs_value, "src1", "POINTER"},
                                  {vs_value, "src2", "POINTER"}};
constexpr P varset_compare_sets[] = {
    {vs_const, "set1", ""}, {vs_const, "set2", ""}, {vs_value, "size", "SIZEINT"}};
constexpr P varset_create_element[] = {
    {vs_value, "b", "SIZEINT"}, {vs_value, "size", "SIZEINT"}, {vs_var, "data", ""}};
constexpr P varset_set[] = {{vs_const, "source", ""},
                            {vs_var, "dest", ""},
                            {vs_value, "b", "SIZEINT"},
                            {vs_value, "size", "SIZEINT"}};
constexpr P varset_set_range[] = {{vs_const, "source", ""},
                                  {vs_var, "dest", ""},
                                  {vs_value, "l", "SIZEINT"},
                                  {vs_value, "h", "SIZEINT"},
                                  {vs_value, "size", "SIZEINT"}};
constexpr P varset_two_sets[] = {{vs_const, "set1", ""},
                                 {vs_const, "set2", ""},
                                 {vs_var, "dest", ""},
                                 {vs_value, "size", "SIZEINT"}};
constexpr P longint_pair[] = {{vs_value, "f1", "LONGINT"}, {vs_value, "f2", "LONGINT"}};
constexpr P dword_pair[] = {{vs_value, "f1", "DWORD"}, {vs_value, "f2", "DWORD"}};
constexpr P int64_factors[] = {{vs_value, "f1", "INT64"}, {vs_value, "f2", "INT64"}};
constexpr P qword_factors[] = {{vs_value, "f1", "QWORD"}, {vs_value, "f2", "QWORD"}};
// Length of character pointers; Insert, Delete and SetTextBuf.
constexpr P pchar_length[] = {{vs_value, "p", "PCHAR"}};
constexpr P pwidechar_length[] = {{vs_value, "p", "PWIDECHAR"}};
constexpr P shortstr_insert[] = {
    {vs_const, "source", "SHORTSTRING"}, {vs_var, "s", "SHORTSTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P shortstr_insert_char[] = {
    {vs_value, "source", "CHAR"}, {vs_var, "s", "SHORTSTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P unicodestr_insert[] = {
    {vs_const, "source", "UNICODESTRING"}, {vs_var, "s", "UNICODESTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P widestr_insert[] = {
    {vs_const, "source", "WIDESTRING"}, {vs_var, "s", "WIDESTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P ansistr_insert[] = {
    {vs_const, "source", "RAWBYTESTRING"}, {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P shortstr_delete[] = {
    {vs_var, "s", "SHORTSTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P unicodestr_delete[] = {
    {vs_var, "s", "UNICODESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P widestr_delete[] = {
    {vs_var, "s", "WIDESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P ansistr_delete[] = {
    {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P dynarray_insert[] = {{vs_var, "a", "POINTER"},
                                 {vs_value, "index", "SIZEINT"},
                                 {vs_value, "data", "POINTER"},
                                 {vs_value, "count", "SIZEINT"},
                                 {vs_value, "typeinfo", "POINTER"}};
constexpr P dynarray_delete[] = {{vs_var, "a", "POINTER"},
                                 {vs_value, "index", "SIZEINT"},
                                 {vs_value, "count", "SIZEINT"},
                                 {vs_value, "typeinfo", "POINTER"}};
// The buffer is an untyped var parameter; its size comes last.
constexpr P settextbuf[] = {{vs_var, "f", "TEXT"}, {vs_var, "buf", ""}, {vs_value, "size", "LONGINT"}};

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
    // Conversions between string kinds.
    {"zek_shortstr_to_longstr", shortstr_source, "LONGSTRING"},
    {"zek_shortstr_to_ansistr", shortstr_source_cp, "RAWBYTESTRING"},
    {"zek_shortstr_to_widestr", shortstr_source, "WIDESTRING"},
    {"zek_shortstr_to_unicodestr", shortstr_source, "UNICODESTRING"},
    {"zek_longstr_to_shortstr", longstr_to_shortstr_p, ""},
    {"zek_longstr_to_longstr", longstr_source, "LONGSTRING"},
    // A long string carries no code page: none is passed.
    {"zek_longstr_to_ansistr", longstr_source, "RAWBYTESTRING"},
    {"zek_longstr_to_widestr", longstr_source, "WIDESTRING"},
    {"zek_longstr_to_unicodestr", longstr_source, "UNICODESTRING"},
    {"zek_ansistr_to_longstr", ansistr_source, "LONGSTRING"},
    {"zek_ansistr_to_ansistr", ansistr_source_cp, "RAWBYTESTRING"},
    {"zek_ansistr_to_widestr", ansistr_source, "WIDESTRING"},
    {"zek_ansistr_to_unicodestr", ansistr_source, "UNICODESTRING"},
    {"zek_widestr_to_longstr", widestr_source, "LONGSTRING"},
    {"zek_widestr_to_ansistr", widestr_source_cp, "RAWBYTESTRING"},
    {"zek_widestr_to_widestr", widestr_source, "WIDESTRING"},
    {"zek_widestr_to_unicodestr", widestr_source, "UNICODESTRING"},
    {"zek_unicodestr_to_longstr", unicodestr_source, "LONGSTRING"},
    {"zek_unicodestr_to_ansistr", unicodestr_source_cp, "RAWBYTESTRING"},
    {"zek_unicodestr_to_widestr", unicodestr_source, "WIDESTRING"},
    {"zek_unicodestr_to_unicodestr", unicodestr_source, "UNICODESTRING"},
    // Characters to strings and between the character types.
    {"zek_char_to_longstr", char_source, "LONGSTRING"},
    {"zek_char_to_ansistr", char_source_cp, "RAWBYTESTRING"},
    {"zek_char_to_widestr", char_source, "WIDESTRING"},
    {"zek_char_to_unicodestr", char_source, "UNICODESTRING"},
    {"zek_uchar_to_shortstr", uchar_source, "SHORTSTRING"},
    {"zek_uchar_to_longstr", uchar_source, "LONGSTRING"},
    {"zek_uchar_to_ansistr", uchar_source_cp, "RAWBYTESTRING"},
    {"zek_uchar_to_widestr", uchar_source, "WIDESTRING"},
    {"zek_uchar_to_unicodestr", uchar_source, "UNICODESTRING"},
    {"zek_char_to_uchar", char_source, "WIDECHAR"},
    {"zek_uchar_to_char", uchar_source, "CHAR"},
    // Character arrays to strings and back.
    {"zek_chararray_to_shortstr", chararray_to_shortstr_p, ""},
    {"zek_chararray_to_longstr", chararray_source, "LONGSTRING"},
    {"zek_chararray_to_ansistr", chararray_source_cp, "RAWBYTESTRING"},
    {"zek_chararray_to_widestr", chararray_source, "WIDESTRING"},
    {"zek_chararray_to_unicodestr", chararray_source, "UNICODESTRING"},
    {"zek_widechararray_to_shortstr", widechararray_to_shortstr_p, ""},
    {"zek_widechararray_to_longstr", widechararray_source, "LONGSTRING"},
    {"zek_widechararray_to_ansistr", widechararray_source_cp, "RAWBYTESTRING"},
    {"zek_widechararray_to_widestr", widechararray_source, "WIDESTRING"},
    {"zek_widechararray_to_unicodestr", widechararray_source, "UNICODESTRING"},
    {"zek_shortstr_to_chararray", shortstr_to_chararray_p, ""},
    {"zek_longstr_to_chararray", longstr_to_chararray_p, ""},
    {"zek_ansistr_to_chararray", ansistr_to_chararray_p, ""},
    {"zek_widestr_to_chararray", widestr_to_chararray_p, ""},
    {"zek_unicodestr_to_chararray", unicodestr_to_chararray_p, ""},
    {"zek_shortstr_to_widechararray", shortstr_to_widechararray_p, ""},
    {"zek_longstr_to_widechararray", longstr_to_widechararray_p, ""},
    {"zek_ansistr_to_widechararray", ansistr_to_widechararray_p, ""},
    {"zek_widestr_to_widechararray", widestr_to_widechararray_p, ""},
    {"zek_unicodestr_to_widechararray", unicodestr_to_widechararray_p, ""},
    // Character pointers to strings.
    {"zek_pchar_to_shortstr", pchar_to_shortstr_p, ""},
    {"zek_pchar_to_longstr", pchar_source, "LONGSTRING"},
    {"zek_pchar_to_ansistr", pchar_source_cp, "RAWBYTESTRING"},
    {"zek_pchar_to_widestr", pchar_source, "WIDESTRING"},
    {"zek_pchar_to_unicodestr", pchar_source, "UNICODESTRING"},
    {"zek_pwidechar_to_shortstr", pwidechar_to_shortstr_p, ""},
    {"zek_pwidechar_to_longstr", pwidechar_source, "LONGSTRING"},
    {"zek_pwidechar_to_ansistr", pwidechar_source_cp, "RAWBYTESTRING"},
    {"zek_pwidechar_to_widestr", pwidechar_source, "WIDESTRING"},
    {"zek_pwidechar_to_unicodestr", pwidechar_source, "UNICODESTRING"},
    // Sets, dynamic arrays, variants and interfaces.
    {"zek_varset_load", varset_load, ""},
    {"zek_dynarray_setlength", dynarray_setlength, ""},
    // Returns the dynamic array as a managed value, as a typed call of it
    // expects.
    {"zek_variant_to_dynarray", variant_to_dynarray, "array of POINTER"},
    {"zek_dynarray_to_variant", dynarray_to_variant, "VARIANT"},
    {"zek_variant_to_idispatch", variant_source, "IDISPATCH"},
    {"zek_variant_to_interface", variant_source, "IUNKNOWN"},
    {"zek_idispatch_to_variant", idispatch_source, "VARIANT"},
    {"zek_interface_to_variant", interface_source, "VARIANT"},
    // Binary operators (parameters in source order).
    {"zek_shortstr_concat", shortstr_concat2, ""},
    {"zek_longstr_concat", longstr_concat2, ""},
    {"zek_ansistr_concat", ansistr_concat2, ""},
    {"zek_widestr_concat", widestr_concat2, ""},
    {"zek_unicodestr_concat", unicodestr_concat2, ""},
    {"zek_shortstr_compare", shortstr_compare, "SIZEINT"},
    {"zek_longstr_compare", longstr_compare, "SIZEINT"},
    {"zek_ansistr_compare", ansistr_compare, "SIZEINT"},
    {"zek_widestr_compare", widestr_compare, "SIZEINT"},
    {"zek_unicodestr_compare", unicodestr_compare, "SIZEINT"},
    {"zek_shortstr_compare_equal", shortstr_compare, "SIZEINT"},
    {"zek_longstr_compare_equal", longstr_compare, "SIZEINT"},
    {"zek_ansistr_compare_equal", ansistr_compare, "SIZEINT"},
    {"zek_widestr_compare_equal", widestr_compare, "SIZEINT"},
    {"zek_unicodestr_compare_equal", unicodestr_compare, "SIZEINT"},
    {"zek_dynarray_concat", dynarray_concat2, ""},
    {"zek_varset_contains_sets", varset_compare_sets, "BOOLEAN"},
    {"zek_varset_comp_sets", varset_compare_sets, "BOOLEAN"},
    {"zek_varset_create_element", varset_create_element, ""},
    {"zek_varset_set", varset_set, ""},
    {"zek_varset_set_range", varset_set_range, ""},
    {"zek_varset_add_sets", varset_two_sets, ""},
    {"zek_varset_sub_sets", varset_two_sets, ""},
    {"zek_varset_symdif_sets", varset_two_sets, ""},
    {"zek_varset_mul_sets", varset_two_sets, ""},
    {"zek_mul_longint_to_int64", longint_pair, "INT64"},
    {"zek_mul_dword_to_qword", dword_pair, "QWORD"},
    {"zek_mul_int64", int64_factors, "INT64"},
    {"zek_mul_qword", qword_factors, "QWORD"},
    {"zek_mul_int64_checkoverflow", int64_factors, "INT64"},
    {"zek_mul_qword_checkoverflow", qword_factors, "QWORD"},
    // Length of character pointers; Insert, Delete and SetTextBuf.
    {"zek_pchar_length", pchar_length, "SIZEINT"},
    {"zek_pwidechar_length", pwidechar_length, "SIZEINT"},
    {"zek_shortstr_insert", shortstr_insert, ""},
    {"zek_shortstr_insert_char", shortstr_insert_char, ""},
    {"zek_unicodestr_insert", unicodestr_insert, ""},
    {"zek_widestr_insert", widestr_insert, ""},
    {"zek_ansistr_insert", ansistr_insert, ""},
    {"zek_shortstr_delete", shortstr_delete, ""},
    {"zek_unicodestr_delete", unicodestr_delete, ""},
    {"zek_widestr_delete", widestr_delete, ""},
    {"zek_ansistr_delete", ansistr_delete, ""},
    {"zek_dynarray_insert", dynarray_insert, ""},
    {"zek_dynarray_delete", dynarray_delete, ""},
    {"SETTEXTBUF", settextbuf, ""},
};

}  // namespace

const std::span<const truntime_helper> runtime_helper_table{helpers};

const truntime_helper* find_runtime_helper(std::string_view name) {
  for (const truntime_helper& helper : runtime_helper_table)
    if (helper.name == name) return &helper;
  return nullptr;
}
