/*
 * Describes the runtime routines that lowered code can call, so that a call can be built from a
 * routine's name. Each row of one constant table joins a name, a parameter list and a result type,
 * with the types given as names in text. The parameter lists come first as arrays of their own
 * because rows refer to them by span and many rows share one list, so a change to a list reaches
 * each routine that uses it. The lookup walks the table from its start and answers the matching
 * row or null. The data is constant, so lookups need no set-up and change no state.
 */
#include "nodes/nrtl.h"

namespace {

using P = truntime_helper_param;

// Holds one dummy element because C++ has no arrays of length zero. It must not be given to a row
// directly, since the row would then claim one parameter; no_params wraps it in a span of length
// 0, and rows without parameters use that.
constexpr P none[] = {{vs_value, "", ""}};
// Shared by the quotient and the remainder helper, so both take their operands in the same order.
// Signed and unsigned division need separate helpers because the same bits mean different numbers:
// 64 one bits are -1 as INT64, and -1 div 2 is 0, but as QWORD they are 18446744073709551615, and
// half of that is 9223372036854775807.
constexpr P int64_pair[] = {{vs_value, "n", "INT64"}, {vs_value, "z", "INT64"}};
constexpr P qword_pair[] = {{vs_value, "n", "QWORD"}, {vs_value, "z", "QWORD"}};
// The string variable is passed by reference because making the text unique can mean copying it,
// and the variable must then point to the copy. The type is a bare POINTER, which lets one list
// serve the ansi, wide and unicode helpers; the rows also return a POINTER.
constexpr P unique[] = {{vs_var, "s", "POINTER"}};
// The source comes before the destination here, the reverse of the assignment lists below. Both
// are plain addresses of the same type, so swapped arguments would pass a type check and copy the
// wrong way. The copying helper and the one with move semantics share this list.
constexpr P copy_proc[] = {
    {vs_value, "src", "POINTER"}, {vs_value, "dest", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// Destination first, while variant_copy_overwrite further down has the source first. Both
// parameters are TVARDATA in either list, so picking the order of the wrong helper would not show
// up as a type error.
constexpr P variant_copy[] = {{vs_var, "dest", "TVARDATA"}, {vs_const, "source", "TVARDATA"}};
// Serves the three reference-counted string assignments and the interface assignment. The
// destination is passed by reference because its pointer is replaced; the source is passed as the
// pointer value itself, so an expression's result can be given without a variable to hold it.
constexpr P ref_assign[] = {{vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}};
// Adds type information to the plain reference assignment. Giving up the last reference to the old
// array means finalising its elements, and a bare pointer does not tell what they are.
constexpr P dynarray_assign[] = {
    {vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// The identifier names the interface wanted in the destination. A plain zek_intf_assign has no
// such parameter, so it cannot ask the source for a different interface.
constexpr P intf_assign_by_iid[] = {
    {vs_var, "dest", "POINTER"}, {vs_value, "source", "POINTER"}, {vs_const, "iid", "TGUID"}};
// Takes the object's method table, not the object, so the caller has to load the table pointer
// from the instance before the call. The extended form below adds a second table of the same
// POINTER type, which makes the order of its two arguments matter without a type check to guard
// it.
constexpr P check_object[] = {{vs_value, "vmt", "POINTER"}};
constexpr P check_pointer[] = {{vs_value, "p", "POINTER"}};
constexpr P check_object_ext[] = {{vs_value, "vmt", "POINTER"}, {vs_value, "expvmt", "POINTER"}};
// Used by three rows: initialising, finalising and adding references to a run of elements. No
// element size is passed, so the step from one element to the next has to come from the type
// information. Compare file_run, which passes a stride and no type information.
constexpr P finalize_array[] = {
    {vs_value, "data", "POINTER"}, {vs_value, "typeinfo", "POINTER"}, {vs_value, "count", "SIZEINT"}};
// Shared by zek_finalize and zek_addref, which do opposite things to the value at the address. The
// parameter list gives no hint which one is called, so a wrong helper name would still build a
// valid call.
constexpr P finalize[] = {{vs_value, "data", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// By reference, unlike incr_ref, because dropping a reference can end the value's life and the
// helper then needs the variable itself, not a copy of its pointer. The three string kinds and
// interfaces use it; dynamic arrays have no row of this form.
constexpr P decr_ref[] = {{vs_var, "s", "POINTER"}};
// Shared by zek_variant_clear and zek_variant_init, which must not be exchanged. Clearing looks at
// the old contents to see what has to be released; a new local holds leftover stack bytes, and
// reading those as a variant could release something that was never there. Initialising is the one
// for fresh memory.
constexpr P variant_clear[] = {{vs_var, "v", "TVARDATA"}};
// An assignment to a short string from a string of each kind.
constexpr P shortstr_to_shortstr[] = {{vs_var, "res", "OPENSTRING"},
                                      {vs_const, "sstr", "SHORTSTRING"}};
// An OPENSTRING parameter brings the declared capacity of the destination along with its address.
// For a variable of type string[10] the helper can thus see that 10 characters fit and stop there
// when the source has 15. With a plain SHORTSTRING it would have to assume room for 255 and could
// write past the variable.
constexpr P ansistr_to_shortstr[] = {{vs_var, "res", "OPENSTRING"},
                                     {vs_const, "s2", "RAWBYTESTRING"}};
// The destination is the same as for the ansi string, but the source holds 16-bit units that must
// be converted to bytes, so the number of characters in the source need not be the number of bytes
// written.
constexpr P widestr_to_shortstr[] = {{vs_var, "res", "OPENSTRING"},
                                     {vs_const, "s2", "WIDESTRING"}};
constexpr P unicodestr_to_shortstr[] = {{vs_var, "res", "OPENSTRING"},
                                        {vs_const, "s2", "UNICODESTRING"}};
// The value is what zek_setjmp returns the second time. Since 0 there means that the state was
// just saved, a jump should carry a value other than 0, or the code after zek_setjmp could not
// tell the jump from the first pass.
constexpr P longjmp[] = {{vs_var, "s", "JMP_BUF"}, {vs_value, "value", "LONGINT"}};
// Saves the state a jump comes back to: 0 when saving, the jump's value
// when a jump or an exception returns there.
constexpr P setjmp_params[] = {{vs_var, "s", "JMP_BUF"}};
// A frame of the kind, its jump buffer and its address record.
constexpr P push_except_addr[] = {
    {vs_value, "ft", "LONGINT"}, {vs_value, "_buf", "POINTER"}, {vs_value, "_newaddr", "POINTER"}};
// The class table of an on-clause's class.
constexpr P catches[] = {{vs_value, "objtype", "POINTER"}};
// The object of a far-call routine's class (nil outside a class) whose
// exception the safecall handler turns into the routine's result.
constexpr P safecall_handler[] = {{vs_value, "obj", "TOBJECT"}};
// The range checks of indexing: the array or string value and the index.
constexpr P index_rangecheck[] = {{vs_value, "p", "POINTER"}, {vs_value, "index", "SIZEINT"}};
// The address is a CODEPOINTER and not a POINTER, since code and data addresses are distinct types
// on some targets. The re-raising helpers zek_reraise, zek_reraise2 and zek_raise_nested have no
// parameters: they work from the exception the runtime already holds, so they make sense only
// while one is being handled.
constexpr P raise_exception[] = {
    {vs_value, "obj", "TOBJECT"}, {vs_value, "addr", "CODEPOINTER"}, {vs_value, "frame", "POINTER"}};
// The string chains: the code page comes first for ansi strings only.
// The real functions: one Double in, a Double (an Int64 for Round and
// Trunc) out; the software square roots take the value as the record type
// of its width.
constexpr P real_argument[] = {{vs_value, "d", "DOUBLE"}};
// Matches the row float32_sqrt, whose result has this same record type, so a Single has to be
// reinterpreted as the record before the call and back after it. Converting its numeric value
// instead would hand over different bits.
constexpr P float32_argument[] = {{vs_value, "a", "FLOAT32REC"}};
constexpr P float64_argument[] = {{vs_value, "a", "FLOAT64"}};
// The operands are passed as pointers to short strings, while the other chains pass the strings
// themselves. A short string is a block of up to 256 bytes stored in place, so an array of values
// would copy each operand; the other kinds are already pointers. For a + b + c the array has three
// entries, and as an open array it arrives with a high bound of 2.
constexpr P shortstr_concat[] = {{vs_var, "dests", "OPENSTRING"},
                                 {vs_const, "sarr", "array of PSHORTSTRING"}};
// The code page is the third entry of this list, after the operands. The operands may have
// different code pages of their own, which travel with each RAWBYTESTRING, so the one for the
// result has to be stated apart.
constexpr P ansistr_concat[] = {{vs_var, "dests", "RAWBYTESTRING"},
                                {vs_const, "sarr", "array of RAWBYTESTRING"},
                                {vs_value, "cp", "WORD"}};
// No code page here or in the unicode list: both kinds hold UTF-16 units, so joining the operands
// needs no choice of encoding.
constexpr P widestr_concat[] = {{vs_var, "dests", "WIDESTRING"},
                                {vs_const, "sarr", "array of WIDESTRING"}};
constexpr P unicodestr_concat[] = {{vs_var, "dests", "UNICODESTRING"},
                                   {vs_const, "sarr", "array of UNICODESTRING"}};
// One helper joins arrays of every element type, which is why arrays appear as bare pointers and
// the type information is passed. Joining arrays of 2, 3 and 1 elements gives one of 6, and
// elements that are themselves managed need a new reference each, which only the type information
// reveals.
constexpr P dynarray_concat[] = {{vs_var, "dest", "POINTER"},
                                 {vs_value, "typeinfo", "POINTER"},
                                 {vs_const, "sarr", "array of POINTER"}};

// Conversions between string kinds, characters, character arrays and
// character pointers: a short string or character array result is written
// into its first argument; an ansi string result takes the code page last.
constexpr P shortstr_source[] = {{vs_const, "s", "SHORTSTRING"}};
// The code page is that of the result, not of the source. The list has one user,
// zek_shortstr_to_ansistr; the other conversions from a short string return kinds without a choice
// of code page and use the list above.
constexpr P shortstr_source_cp[] = {{vs_const, "s", "SHORTSTRING"}, {vs_value, "cp", "WORD"}};
// Four rows use this list, among them the one that returns an ansi string. That makes
// zek_longstr_to_ansistr the exception among the conversions to ansi strings, so code that adds a
// code page argument for this result kind has to leave it out for a long string source.
constexpr P longstr_source[] = {{vs_const, "s", "LONGSTRING"}};
// RAWBYTESTRING accepts an ansi string of whatever code page without converting it first. The
// helper reads the code page stored with the string, so the source's encoding needs no parameter.
constexpr P ansistr_source[] = {{vs_const, "s", "RAWBYTESTRING"}};
// Changes an ansi string from its own code page to the one given. The length can change: an e with
// an acute accent is one byte in code page 1252 and two bytes in 65001 (UTF-8), so the result is a
// new string and not the old one relabelled.
constexpr P ansistr_source_cp[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P widestr_source[] = {{vs_const, "s", "WIDESTRING"}};
constexpr P widestr_source_cp[] = {{vs_const, "s", "WIDESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P unicodestr_source[] = {{vs_const, "s", "UNICODESTRING"}};
constexpr P unicodestr_source_cp[] = {{vs_const, "s", "UNICODESTRING"}, {vs_value, "cp", "WORD"}};
// Among these conversion lists the names ending in _p mark the ones that write through a first
// parameter called res. The lists without the suffix hold just the source and its details, and the
// row's result type says what comes back.
constexpr P longstr_to_shortstr_p[] = {{vs_var, "res", "OPENSTRING"},
                                       {vs_const, "s", "LONGSTRING"}};
// The character is passed by value. Three string results and the conversion to a WIDECHAR use this
// list; the ansi string result needs the code page and uses the next one. There is no row from a
// CHAR to a short string.
constexpr P char_source[] = {{vs_value, "c", "CHAR"}};
constexpr P char_source_cp[] = {{vs_value, "c", "CHAR"}, {vs_value, "cp", "WORD"}};
// Five rows use this list. One of them, zek_uchar_to_shortstr, returns its SHORTSTRING as a
// function result, while the array and pointer conversions to short strings write into a res
// parameter. A caller cannot treat the short string conversions as one pattern.
constexpr P uchar_source[] = {{vs_value, "c", "WIDECHAR"}};
constexpr P uchar_source_cp[] = {{vs_value, "c", "WIDECHAR"}, {vs_value, "cp", "WORD"}};
// Inside a routine an open array is indexed from 0 whatever its declaration says: array[1..5] of
// Char and array[0..4] of Char both arrive with a high bound of 4. The flag carries the lost fact,
// which matters because Pascal treats zero-based character arrays as null-terminated text.
constexpr P chararray_to_shortstr_p[] = {{vs_var, "res", "OPENSTRING"},
                                         {vs_const, "arr", "array of CHAR"},
                                         {vs_value, "zerobased", "BOOLEAN"}};
constexpr P chararray_source[] = {{vs_const, "arr", "array of CHAR"},
                                  {vs_value, "zerobased", "BOOLEAN"}};
// The code page stands between the array and the flag here, so it is not the last parameter as in
// the other conversions to ansi strings. A caller that appends the code page at the end would hand
// it over as the flag.
constexpr P chararray_source_cp[] = {{vs_const, "arr", "array of CHAR"},
                                     {vs_value, "cp", "WORD"},
                                     {vs_value, "zerobased", "BOOLEAN"}};
// The same three parameters as for CHAR arrays, but the high bound counts 16-bit elements. An
// array of 10 elements takes 20 bytes, so a size in bytes must not be passed as the element count.
constexpr P widechararray_to_shortstr_p[] = {{vs_var, "res", "OPENSTRING"},
                                             {vs_const, "arr", "array of WIDECHAR"},
                                             {vs_value, "zerobased", "BOOLEAN"}};
constexpr P widechararray_source[] = {{vs_const, "arr", "array of WIDECHAR"},
                                      {vs_value, "zerobased", "BOOLEAN"}};
constexpr P widechararray_source_cp[] = {{vs_const, "arr", "array of WIDECHAR"},
                                         {vs_value, "cp", "WORD"},
                                         {vs_value, "zerobased", "BOOLEAN"}};
// The destination is an open array, so its high bound tells the helper how much room there is:
// array[0..9] of Char arrives with 9, which is space for 10 characters. The variable must
// therefore be passed with its real bounds. No flag for the lower bound is needed in this
// direction.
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
// The room is counted in elements of two bytes, and the short string's bytes must become UTF-16
// units on the way. A block copy would put two source characters into each element.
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
// No length is passed with a character pointer, so the end of the text is where the terminating #0
// stands. Text that contains a #0 inside is cut there; SetString, which takes a length, is the way
// round that.
constexpr P pchar_to_shortstr_p[] = {{vs_var, "res", "OPENSTRING"}, {vs_value, "p", "PCHAR"}};
constexpr P pchar_source[] = {{vs_value, "p", "PCHAR"}};
constexpr P pchar_source_cp[] = {{vs_value, "p", "PCHAR"}, {vs_value, "cp", "WORD"}};
constexpr P pwidechar_to_shortstr_p[] = {{vs_var, "res", "OPENSTRING"},
                                         {vs_value, "p", "PWIDECHAR"}};
constexpr P pwidechar_source[] = {{vs_value, "p", "PWIDECHAR"}};
// The code page selects the encoding for the new ansi string. The source needs none, since a
// PWIDECHAR points to UTF-16 units.
constexpr P pwidechar_source_cp[] = {{vs_value, "p", "PWIDECHAR"}, {vs_value, "cp", "WORD"}};
// Converts a set to the layout of another set type. Both sizes are passed because the parameters
// are untyped and the two may differ, and basediff because the first element of each set may
// differ as well; without it an element would land on the bit of another value. The set operations
// below take one size for both operands, so sets of unlike layout have to pass through here first.
constexpr P varset_load[] = {{vs_const, "source", ""},
                             {vs_value, "sourcesize", "SIZEINT"},
                             {vs_var, "dest", ""},
                             {vs_value, "destsize", "SIZEINT"},
                             {vs_value, "basediff", "SIZEINT"}};
// Element access of a variant array: the variant, the value or the result,
// the address of the index array and the number of indices.
constexpr P vararray_get[] = {{vs_var, "dest", "VARIANT"},
                              {vs_const, "source", "VARIANT"},
                              {vs_value, "indices", "POINTER"},
                              {vs_value, "len", "LONGINT"}};
// The variant that holds the array comes first here, but second in vararray_get, where the first
// parameter receives the element. Both are VARIANT by reference, so swapped arguments would
// compile. For v[2, 5] := x the list gets v, x, the address of the two indices and a len of 2.
constexpr P vararray_put[] = {{vs_var, "a", "VARIANT"},
                              {vs_const, "value", "VARIANT"},
                              {vs_value, "indices", "POINTER"},
                              {vs_value, "len", "LONGINT"}};
// The buffer variable of an ISO file: the address of its current element.
constexpr P getbuf_text[] = {{vs_var, "f", "TEXT"}};
// The row returns an untyped POINTER because a typed file can have elements of any type, whereas
// the text version returns a PCHAR. The caller has to give the pointer the file's element type
// before it dereferences it.
constexpr P getbuf_typedfile[] = {{vs_var, "f", "TYPEDFILE"}};
// One call handles several dimensions. SetLength(a, 3, 4) passes a dimcount of 2 and the address
// of two SIZEINT values, 3 and 4. The values have to be widened to SIZEINT before they are stored
// there, since the helper steps through them at that size.
constexpr P dynarray_setlength[] = {{vs_var, "a", "POINTER"},
                                    {vs_value, "typeinfo", "POINTER"},
                                    {vs_value, "dimcount", "SIZEINT"},
                                    {vs_value, "dims", "PSIZEINT"}};
// The type information is what decides the array built from the variant. The row's result type,
// array of POINTER, stands for a managed array of whatever element type, so the caller has to give
// the result its real type.
constexpr P variant_to_dynarray[] = {{vs_const, "v", "VARIANT"}, {vs_value, "typeinfo", "POINTER"}};
// The reverse direction needs type information too, since a bare pointer does not tell the element
// type that the variant has to record.
constexpr P dynarray_to_variant[] = {{vs_value, "a", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// Shared by the conversions to IDISPATCH and to IUNKNOWN; the row's result type is the one
// difference in how the two are declared.
constexpr P variant_source[] = {{vs_const, "v", "VARIANT"}};
constexpr P idispatch_source[] = {{vs_const, "i", "IDISPATCH"}};
constexpr P interface_source[] = {{vs_const, "i", "IUNKNOWN"}};

// Binary operators: two-operand string helpers, dynamic-array and set
// helpers, 64-bit products.  An empty type name is an untyped parameter.
constexpr P shortstr_concat2[] = {
    {vs_var, "dests", "OPENSTRING"}, {vs_const, "s1", "SHORTSTRING"}, {vs_const, "s2", "SHORTSTRING"}};
// The two-operand lists end in 2, but the routine names do not: zek_ansistr_concat uses
// ansistr_concat2, while the list called ansistr_concat belongs to zek_ansistr_concat_multi. The
// short, wide and unicode strings and the dynamic arrays follow the same pattern. Long strings
// have just this two-operand form, so a chain of them is joined pair by pair.
constexpr P longstr_concat2[] = {
    {vs_var, "dests", "LONGSTRING"}, {vs_const, "s1", "LONGSTRING"}, {vs_const, "s2", "LONGSTRING"}};
// The code page is needed although both operands carry one, because the two can differ and the
// result gets a single one. It comes last, as in the list for chains.
constexpr P ansistr_concat2[] = {{vs_var, "dests", "RAWBYTESTRING"},
                                 {vs_const, "s1", "RAWBYTESTRING"},
                                 {vs_const, "s2", "RAWBYTESTRING"},
                                 {vs_value, "cp", "WORD"}};
constexpr P widestr_concat2[] = {
    {vs_var, "dests", "WIDESTRING"}, {vs_const, "s1", "WIDESTRING"}, {vs_const, "s2", "WIDESTRING"}};
constexpr P unicodestr_concat2[] = {{vs_var, "dests", "UNICODESTRING"},
                                    {vs_const, "s1", "UNICODESTRING"},
                                    {vs_const, "s2", "UNICODESTRING"}};
// Used by the plain, the equality and the padded comparison. They return a SIZEINT and not a
// BOOLEAN, so a caller has to test the result against 0 with the operator it wants. The order of
// the operands counts: for a < b, swapping them turns the sign of the answer round.
constexpr P shortstr_compare[] = {{vs_const, "left", "SHORTSTRING"},
                                  {vs_const, "right", "SHORTSTRING"}};
// Long strings have the plain and the equality comparison but no padded one. Looking up
// zek_longstr_compare_padded gives null.
constexpr P longstr_compare[] = {{vs_const, "left", "LONGSTRING"},
                                 {vs_const, "right", "LONGSTRING"}};
constexpr P ansistr_compare[] = {{vs_const, "left", "RAWBYTESTRING"},
                                 {vs_const, "right", "RAWBYTESTRING"}};
constexpr P widestr_compare[] = {{vs_const, "left", "WIDESTRING"},
                                 {vs_const, "right", "WIDESTRING"}};
constexpr P unicodestr_compare[] = {{vs_const, "left", "UNICODESTRING"},
                                    {vs_const, "right", "UNICODESTRING"}};
// The type information stands second, between the destination and the sources, and not last as in
// the insert and delete lists. All four entries are pointers, so a misplaced one would not be
// noticed as a type error.
constexpr P dynarray_concat2[] = {{vs_var, "dest", "POINTER"},
                                  {vs_value, "typeinfo", "POINTER"},
                                  {vs_value, "src1", "POINTER"},
                                  {vs_value, "src2", "POINTER"}};
// A single size covers both sets, so they must already have the same layout. The order matters for
// the containment test, which is not symmetric: [1] is contained in [1, 2], but [1, 2] is not
// contained in [1].
constexpr P varset_compare_sets[] = {
    {vs_const, "set1", ""}, {vs_const, "set2", ""}, {vs_value, "size", "SIZEINT"}};
// The element comes first and the set that receives it last. No source set is passed, so the
// helper has to define the whole of data and not just one bit; the size tells how far it reaches.
constexpr P varset_create_element[] = {
    {vs_value, "b", "SIZEINT"}, {vs_value, "size", "SIZEINT"}, {vs_var, "data", ""}};
// Reads one set and writes another, which lets s + [b] be computed without altering s. The element
// and the size are both SIZEINT and follow each other, so their order deserves care.
constexpr P varset_set[] = {{vs_const, "source", ""},
                            {vs_var, "dest", ""},
                            {vs_value, "b", "SIZEINT"},
                            {vs_value, "size", "SIZEINT"}};
// The range form of the list above: s + [3..6] passes 3 as l and 6 as h. Both ends belong to the
// range, as in a Pascal set constructor.
constexpr P varset_set_range[] = {{vs_const, "source", ""},
                                  {vs_var, "dest", ""},
                                  {vs_value, "l", "SIZEINT"},
                                  {vs_value, "h", "SIZEINT"},
                                  {vs_value, "size", "SIZEINT"}};
// Four operators share this list, and the helper's name alone chooses among them. With set1 = [1,
// 2, 3] and set2 = [2, 3, 4], adding gives [1, 2, 3, 4], multiplying [2, 3], the symmetric
// difference [1, 4] and subtracting [1]. Subtraction is the one where the order matters: swapped
// operands would give [4].
constexpr P varset_two_sets[] = {{vs_const, "set1", ""},
                                 {vs_const, "set2", ""},
                                 {vs_var, "dest", ""},
                                 {vs_value, "size", "SIZEINT"}};
// Two 32-bit factors with a 64-bit product: 100000 * 100000 is 10000000000, which no longer fits
// in 32 bits. The product of two such factors always fits in 64 bits, so these helpers have no
// variant that checks for overflow.
constexpr P longint_pair[] = {{vs_value, "f1", "LONGINT"}, {vs_value, "f2", "LONGINT"}};
// Unsigned factors need a helper of their own. The largest product, 4294967295 * 4294967295 =
// 18446744065119617025, still fits in a QWORD but would be too large for the INT64 result of the
// signed helper.
constexpr P dword_pair[] = {{vs_value, "f1", "DWORD"}, {vs_value, "f2", "DWORD"}};
// Shared by zek_mul_int64 and zek_mul_int64_checkoverflow. Whether an overflow is reported is
// chosen by the name and not by a parameter. The check matters from 2^63 on: 2^62 * 2 is already
// one more than the largest INT64.
constexpr P int64_factors[] = {{vs_value, "f1", "INT64"}, {vs_value, "f2", "INT64"}};
// Currency values are 64-bit integers scaled by 10000, so the plain INT64 product would be too
// large by that factor. 2.5 * 4 is stored as 25000 and 40000; their product 1000000000 has to be
// divided by 10000 to give 100000, which is 10.
constexpr P currency_factors[] = {{vs_value, "f1", "CURRENCY"}, {vs_value, "f2", "CURRENCY"}};
constexpr P qword_factors[] = {{vs_value, "f1", "QWORD"}, {vs_value, "f2", "QWORD"}};
// Length of character pointers; Insert, Delete and SetTextBuf.
constexpr P pchar_length[] = {{vs_value, "p", "PCHAR"}};
// Separate from the PCHAR version because the terminator is a 16-bit zero. Searching bytes would
// stop at once in ordinary Latin text, where the high byte of each unit is 0.
constexpr P pwidechar_length[] = {{vs_value, "p", "PWIDECHAR"}};
// The source comes first and the changed variable second, as in Pascal's Insert: Insert('X', s, 2)
// turns 'abc' into 'aXbc'. The variable is an OPENSTRING so that its capacity limits the growth.
constexpr P shortstr_insert[] = {
    {vs_const, "source", "SHORTSTRING"}, {vs_var, "s", "OPENSTRING"}, {vs_value, "index", "SIZEINT"}};
// Takes a single character by value, which saves building a one-character short string for it.
// Only short strings have this form; for the other kinds the character has to become a string
// first.
constexpr P shortstr_insert_char[] = {
    {vs_value, "source", "CHAR"}, {vs_var, "s", "OPENSTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P unicodestr_insert[] = {
    {vs_const, "source", "UNICODESTRING"}, {vs_var, "s", "UNICODESTRING"}, {vs_value, "index", "SIZEINT"}};
constexpr P widestr_insert[] = {
    {vs_const, "source", "WIDESTRING"}, {vs_var, "s", "WIDESTRING"}, {vs_value, "index", "SIZEINT"}};
// No code page parameter, unlike the helpers that set the length or concatenate. Both strings
// carry their own code page, so the helper can see for itself whether they agree.
constexpr P ansistr_insert[] = {
    {vs_const, "source", "RAWBYTESTRING"}, {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "index", "SIZEINT"}};
// Delete(s, 2, 3) on 'abcdef' gives 'aef'. The index and the count have the same type, and
// swapping them would quietly give 'abef', so their order has to be kept when arguments are built.
constexpr P shortstr_delete[] = {
    {vs_var, "s", "OPENSTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P unicodestr_delete[] = {
    {vs_var, "s", "UNICODESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P widestr_delete[] = {
    {vs_var, "s", "WIDESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P ansistr_delete[] = {
    {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
// The elements to insert are given as an address and a count, so one helper can take a single
// element (count 1) as well as the contents of a whole array. The type information comes last and
// supplies the element size, which is not passed.
constexpr P dynarray_insert[] = {{vs_var, "a", "POINTER"},
                                 {vs_value, "index", "SIZEINT"},
                                 {vs_value, "data", "POINTER"},
                                 {vs_value, "count", "SIZEINT"},
                                 {vs_value, "typeinfo", "POINTER"}};
// The list for inserting without the data address. The variable is passed by reference because
// removing elements can move the array to another block.
constexpr P dynarray_delete[] = {{vs_var, "a", "POINTER"},
                                 {vs_value, "index", "SIZEINT"},
                                 {vs_value, "count", "SIZEINT"},
                                 {vs_value, "typeinfo", "POINTER"}};
// The buffer is an untyped var parameter; its size comes last.
constexpr P settextbuf[] = {{vs_var, "f", "TEXT"}, {vs_var, "buf", ""}, {vs_value, "size", "LONGINT"}};

// Text I/O: Read, Write and their variants.  The text helpers take the
// width (writing), the file and the value; reals take the precision (and
// floats their float kind) before the width; enumerations their type
// information before the width (writing) or their name-to-ordinal table
// first (reading).
constexpr P text_end[] = {{vs_var, "f", "TEXT"}};
// The kind is a macro parameter because numbers and characters go by value, while strings and
// variants go as const, which avoids copying them. For Write(f, x:8) the width is 8. Each list
// made here also serves the helper of the same name with the ending _iso, so a change reaches both
// dialects.
#define ZEK_WRITE_TEXT(id, kind, type) \
  constexpr P id[] = {{vs_value, "width", "LONGINT"}, {vs_var, "f", "TEXT"}, {kind, "value", type}};
// There are no lists for 8-bit and 16-bit integers. Such a value can be widened without loss,
// since it is passed by value: a byte of 200 is still 200 as a LONGINT. Reading cannot take this
// short cut, as its value is a variable.
ZEK_WRITE_TEXT(write_text_sint, vs_value, "LONGINT")
ZEK_WRITE_TEXT(write_text_uint, vs_value, "DWORD")
ZEK_WRITE_TEXT(write_text_int64, vs_value, "INT64")
ZEK_WRITE_TEXT(write_text_qword, vs_value, "QWORD")
ZEK_WRITE_TEXT(write_text_boolean, vs_value, "BOOLEAN")
ZEK_WRITE_TEXT(write_text_char, vs_value, "CHAR")
ZEK_WRITE_TEXT(write_text_widechar, vs_value, "WIDECHAR")
ZEK_WRITE_TEXT(write_text_shortstr, vs_const, "SHORTSTRING")
ZEK_WRITE_TEXT(write_text_longstr, vs_const, "LONGSTRING")
ZEK_WRITE_TEXT(write_text_ansistr, vs_const, "RAWBYTESTRING")
ZEK_WRITE_TEXT(write_text_widestr, vs_const, "WIDESTRING")
ZEK_WRITE_TEXT(write_text_unicodestr, vs_const, "UNICODESTRING")
ZEK_WRITE_TEXT(write_text_variant, vs_const, "VARIANT")
ZEK_WRITE_TEXT(write_text_pchar_as_pointer, vs_value, "PCHAR")
#undef ZEK_WRITE_TEXT
constexpr P write_text_pchar_as_array[] = {{vs_value, "width", "LONGINT"},
                                           {vs_var, "f", "TEXT"},
                                           {vs_const, "value", "array of CHAR"},
                                           {vs_value, "zerobased", "BOOLEAN"}};
// The tables come before the width and the ordinal last. The Str helpers for enumerations need the
// same facts in another order (ordinal, width, tables, destination), so arguments prepared for one
// do not fit the other.
constexpr P write_text_enum[] = {{vs_value, "typinfo", "POINTER"},
                                 {vs_value, "ord2strindex", "POINTER"},
                                 {vs_value, "width", "LONGINT"},
                                 {vs_var, "f", "TEXT"},
                                 {vs_value, "ordinal", "LONGINT"}};
// Write(f, x:8:2) passes a precision of 2 and then a width of 8, the reverse of the source order.
// Three LONGINT parameters stand side by side, so a mix-up would go unnoticed by type checks. The
// value is widened to DOUBLE, and realtype keeps the kind it had before.
constexpr P write_text_float[] = {{vs_value, "realtype", "LONGINT"},
                                  {vs_value, "precision", "LONGINT"},
                                  {vs_value, "width", "LONGINT"},
                                  {vs_var, "f", "TEXT"},
                                  {vs_value, "value", "DOUBLE"}};
// No float kind here, because the value has one possible type. Otherwise the order is the same as
// for floats, with the precision before the width.
constexpr P write_text_currency[] = {{vs_value, "precision", "LONGINT"},
                                     {vs_value, "width", "LONGINT"},
                                     {vs_var, "f", "TEXT"},
                                     {vs_value, "value", "CURRENCY"}};
// The value is a var parameter, so the helper stores as many bytes as its declared type has.
// Reading a byte variable through the LONGINT helper directly would overwrite the three bytes
// after it; a narrower variable needs a temp of the helper's type and a conversion afterwards.
#define ZEK_READ_TEXT(id, type) constexpr P id[] = {{vs_var, "f", "TEXT"}, {vs_var, "value", type}};
// Fewer of these lists have an ISO row than in the writing group: just the four integer kinds,
// CHAR, CURRENCY and floats. Code that builds a name by adding _iso must keep to those, since for
// example zek_read_text_shortstr_iso is not in the table.
ZEK_READ_TEXT(read_text_sint, "LONGINT")
ZEK_READ_TEXT(read_text_uint, "DWORD")
ZEK_READ_TEXT(read_text_int64, "INT64")
ZEK_READ_TEXT(read_text_qword, "QWORD")
ZEK_READ_TEXT(read_text_char, "CHAR")
ZEK_READ_TEXT(read_text_widechar, "WIDECHAR")
ZEK_READ_TEXT(read_text_currency, "CURRENCY")
ZEK_READ_TEXT(read_text_float, "DOUBLE")
ZEK_READ_TEXT(read_text_shortstr, "OPENSTRING")
ZEK_READ_TEXT(read_text_longstr, "LONGSTRING")
ZEK_READ_TEXT(read_text_widestr, "WIDESTRING")
ZEK_READ_TEXT(read_text_unicodestr, "UNICODESTRING")
ZEK_READ_TEXT(read_text_variant, "VARIANT")
#undef ZEK_READ_TEXT
constexpr P read_text_ansistr[] = {
    {vs_var, "f", "TEXT"}, {vs_var, "value", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
// The flag tells the lower bound of the declared array, which the open array hides. In this
// direction the bound matters for what is stored after the text when the input is shorter than the
// array.
constexpr P read_text_pchar_as_array[] = {
    {vs_var, "f", "TEXT"}, {vs_var, "value", "array of CHAR"}, {vs_value, "zerobased", "BOOLEAN"}};
// Three widths exist because the helper writes into the enumeration variable, and its storage can
// be one, two or four bytes. Writing needs a single list, since there the ordinal goes by value
// and can be widened to LONGINT.
#define ZEK_READ_ENUM(id, type) \
  constexpr P id[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_var, "f", "TEXT"}, {vs_var, "value", type}};
ZEK_READ_ENUM(read_text_enum_shortint, "SHORTINT")
ZEK_READ_ENUM(read_text_enum_smallint, "SMALLINT")
ZEK_READ_ENUM(read_text_enum_longint, "LONGINT")
#undef ZEK_READ_ENUM
// WriteStr and ReadStr: the text record, the string and, writing into an
// ansi string, its code page.
constexpr P setupwritestr_shortstr[] = {{vs_var, "f", "TEXT"}, {vs_var, "s", "OPENSTRING"}};
// The string is a var parameter for WriteStr, since it receives the text. After the set-up call
// the ordinary text helpers can work on the record f as they would on a file, so no separate set
// of writing helpers for strings is needed.
constexpr P setupwritestr_longstr[] = {{vs_var, "f", "TEXT"}, {vs_var, "s", "LONGSTRING"}};
constexpr P setupwritestr_widestr[] = {{vs_var, "f", "TEXT"}, {vs_var, "s", "WIDESTRING"}};
constexpr P setupwritestr_unicodestr[] = {{vs_var, "f", "TEXT"}, {vs_var, "s", "UNICODESTRING"}};
// The string is const for ReadStr, because it is just the input. There is no code page parameter
// in the reading lists either: a RAWBYTESTRING already carries the one it was written in.
constexpr P setupreadstr_shortstr[] = {{vs_var, "f", "TEXT"}, {vs_const, "s", "SHORTSTRING"}};
constexpr P setupreadstr_longstr[] = {{vs_var, "f", "TEXT"}, {vs_const, "s", "LONGSTRING"}};
constexpr P setupreadstr_ansistr[] = {{vs_var, "f", "TEXT"}, {vs_const, "s", "RAWBYTESTRING"}};
constexpr P setupreadstr_widestr[] = {{vs_var, "f", "TEXT"}, {vs_const, "s", "WIDESTRING"}};
constexpr P setupreadstr_unicodestr[] = {{vs_var, "f", "TEXT"}, {vs_const, "s", "UNICODESTRING"}};
constexpr P setupwritestr_ansistr[] = {
    {vs_var, "f", "TEXT"}, {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
// Typed files: the element size, the file and the element (untyped).
constexpr P typed_write[] = {{vs_value, "size", "LONGINT"}, {vs_var, "f", ""}, {vs_const, "value", ""}};
// The same shape as typed_write, except that the value is written to and so is a var parameter. As
// it is untyped, the size is the helper's one source for the number of bytes: 4 for a file of
// LONGINT. The ISO variant shares the list.
constexpr P typed_read[] = {{vs_value, "size", "LONGINT"}, {vs_var, "f", ""}, {vs_var, "value", ""}};
// The files of a frame's or a New'd variable: count records stride bytes
// apart.
constexpr P file_run[] = {
    {vs_value, "data", "POINTER"}, {vs_value, "count", "SIZEINT"}, {vs_value, "stride", "SIZEINT"}};

// Str: the value (with its width and, for reals, precision and float kind,
// or for enumerations the two type-information tables), then the
// destination; ansi strings take their code page last.
constexpr P str_sint_shortstr[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
// The Str lists form a grid of eight value kinds and six destinations. The list name has the value
// first and the row name the destination first, so str_uint_shortstr belongs to zek_shortstr_uint.
// Unsigned values need their own helper: 4000000000 fits in a DWORD, but the same bits read as a
// LONGINT are -294967296.
constexpr P str_uint_shortstr[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
// 64-bit values have separate helpers so that 32-bit ones need not be widened. Str(42:5, s) gives
// '   42' whichever is used, as the width is a minimum that is filled with blanks on the left.
constexpr P str_int64_shortstr[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
constexpr P str_qword_shortstr[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
constexpr P str_bool_shortstr[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
// Str(x:8:2, s) passes 8 as len, 2 as fr and the float kind as rt, the opposite order of
// write_text_float, which starts with the kind. All three are LONGINT, so the two orders are easy
// to mix up.
constexpr P str_float_shortstr[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
// Currency takes the number of decimals but no float kind, which leaves it one parameter shorter
// than the float list.
constexpr P str_currency_shortstr[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "OPENSTRING"}};
// The ordinal alone does not give the name, so two tables come with it: the type information and
// the index from ordinals to names. The index lets the helper find an entry from the ordinal; Val
// needs the table for the opposite direction.
constexpr P str_enum_shortstr[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "OPENSTRING"}};
// The destination is an out parameter: its old contents are not read, so the variable need not
// hold a meaningful string before the call. A long string grows as needed and brings no capacity,
// unlike the OPENSTRING lists above.
constexpr P str_sint_longstr[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_uint_longstr[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_int64_longstr[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_qword_longstr[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_bool_longstr[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_float_longstr[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_currency_longstr[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "LONGSTRING"}};
constexpr P str_enum_longstr[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "LONGSTRING"}};
// In the ansi string group the code page follows the destination, so s is not the last parameter
// here as it is in the other groups. Even text made of digits needs it, because the new string has
// to record the code page it is in.
constexpr P str_sint_ansistr[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_uint_ansistr[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_int64_ansistr[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_qword_ansistr[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_bool_ansistr[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_float_ansistr[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_currency_ansistr[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
constexpr P str_enum_ansistr[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "RAWBYTESTRING"}, {vs_value, "cp", "WORD"}};
// The same as the unicode string group but for the destination's type. The groups cannot be
// merged, because an out parameter must have exactly the type of the variable, and the two kinds
// are managed differently on some platforms.
constexpr P str_sint_widestr[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_uint_widestr[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_int64_widestr[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_qword_widestr[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_bool_widestr[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_float_widestr[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_currency_widestr[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_enum_widestr[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "WIDESTRING"}};
constexpr P str_sint_unicodestr[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_uint_unicodestr[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_int64_unicodestr[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_qword_unicodestr[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_bool_unicodestr[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_float_unicodestr[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_currency_unicodestr[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "UNICODESTRING"}};
constexpr P str_enum_unicodestr[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "UNICODESTRING"}};
// The destination is an open array of CHAR, whose high bound tells the room: for array[0..3] of
// Char it is 3, so a number of six digits cannot be stored whole. There is no group for arrays of
// WIDECHAR.
constexpr P str_sint_chararray[] = {{vs_value, "v", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_uint_chararray[] = {{vs_value, "v", "DWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_int64_chararray[] = {{vs_value, "v", "INT64"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_qword_chararray[] = {{vs_value, "v", "QWORD"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_bool_chararray[] = {{vs_value, "b", "BOOLEAN"}, {vs_value, "len", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_float_chararray[] = {{vs_value, "d", "DOUBLE"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_value, "rt", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_currency_chararray[] = {{vs_value, "c", "CURRENCY"}, {vs_value, "len", "LONGINT"}, {vs_value, "fr", "LONGINT"}, {vs_out, "s", "array of CHAR"}};
constexpr P str_enum_chararray[] = {{vs_value, "ordinal", "LONGINT"}, {vs_value, "len", "LONGINT"}, {vs_value, "typinfo", "POINTER"}, {vs_value, "ord2strindex", "POINTER"}, {vs_out, "s", "array of CHAR"}};
// Val: the size of the destination (native integers) or the table from
// names to ordinal values (enumerations), the text and the error position.
constexpr P val_sint_shortstr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
// Val comes in seven value kinds and five string kinds. The row returns a LONGINT whatever the
// destination is, so size has to tell the real width: '200' fits a 2-byte SMALLINT but not a
// 1-byte SHORTINT, which the result type alone would not show.
constexpr P val_sint_longstr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_sint_ansistr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_sint_widestr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_sint_unicodestr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
// The unsigned lists have the same entries as the signed ones. The difference lies in the row's
// result type, DWORD in place of LONGINT, and in the helper that is called.
constexpr P val_uint_shortstr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_uint_longstr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_uint_ansistr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_uint_widestr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_uint_unicodestr[] = {{vs_value, "size", "LONGINT"}, {vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
// No size is needed, since the result type is already the width of the destination. The value is
// the function result and the out parameter reports the outcome: for '12x' it is 3, the position
// of the first bad character, and 0 means that the whole text was accepted.
constexpr P val_int64_shortstr[] = {{vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_int64_longstr[] = {{vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_int64_ansistr[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_int64_widestr[] = {{vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_int64_unicodestr[] = {{vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_qword_shortstr[] = {{vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_qword_longstr[] = {{vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_qword_ansistr[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_qword_widestr[] = {{vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_qword_unicodestr[] = {{vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_currency_shortstr[] = {{vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_currency_longstr[] = {{vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_currency_ansistr[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_currency_widestr[] = {{vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_currency_unicodestr[] = {{vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
// One result type, DOUBLE, serves the real destinations, and no size or float kind is passed.
// Storing into a Single is a conversion the caller makes after the call, so the helper cannot
// report a value too large for it.
constexpr P val_real_shortstr[] = {{vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_real_longstr[] = {{vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_real_ansistr[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_real_widestr[] = {{vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_real_unicodestr[] = {{vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
// The table leads from names to ordinals, the opposite of the one the Str helpers take. The
// ordinal comes back as a LONGINT and has to be narrowed to the enumeration's storage size by the
// caller.
constexpr P val_enum_shortstr[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_const, "s", "SHORTSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_enum_longstr[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_const, "s", "LONGSTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_enum_ansistr[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_const, "s", "RAWBYTESTRING"}, {vs_out, "code", "LONGINT"}};
constexpr P val_enum_widestr[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_const, "s", "WIDESTRING"}, {vs_out, "code", "LONGINT"}};
// There is no Val list for character arrays or character pointers, so such a source must first be
// converted to one of the five string kinds.
constexpr P val_enum_unicodestr[] = {{vs_value, "str2ordindex", "POINTER"}, {vs_const, "s", "UNICODESTRING"}, {vs_out, "code", "LONGINT"}};
// Typed Reset and Rewrite: the file (untyped), the name, the element size.
constexpr P typed_open[] = {{vs_var, "f", ""}, {vs_value, "size", "LONGINT"}};
// The name goes between the file and the size, so the size stays last in both lists. Reset and
// Rewrite, each in plain and ISO form, share the pair; whether the file is opened for reading or
// created depends on the routine name alone.
constexpr P typed_open_name[] = {{vs_var, "f", ""}, {vs_const, "name", "RAWBYTESTRING"}, {vs_value, "size", "LONGINT"}};
// Copy of strings and characters: the source, the index and the count.
constexpr P shortstr_copy[] = {{vs_const, "s", "SHORTSTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
// The source is a character by value and the row returns a SHORTSTRING, since the answer is either
// that character or nothing: an index of 1 with a count of 1 or more gives it back, and an index
// of 2 gives an empty string.
constexpr P char_copy[] = {{vs_value, "s", "CHAR"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
// Copy('abcdef', 2, 3) gives 'bcd'. The index is a position counted from 1 and the last parameter
// is a count, not an end position; a caller that has two positions must work out the count first.
constexpr P unicodestr_copy[] = {{vs_const, "s", "UNICODESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
constexpr P widestr_copy[] = {{vs_const, "s", "WIDESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};
// The result's code page can be taken from the source, so none is passed. Long strings have no
// Copy helper in the table, although most other string groups include them.
constexpr P ansistr_copy[] = {{vs_const, "s", "RAWBYTESTRING"}, {vs_value, "index", "SIZEINT"}, {vs_value, "count", "SIZEINT"}};

// The lowerings of SetLength, Copy, New, Assert, PopCnt and the atomics.
constexpr P dynarray_clear[] = {{vs_var, "a", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// The length of a short string is kept in one byte, so 300 cannot be stored as such, and a
// string[10] has room for less still. The OPENSTRING parameter tells the helper the real limit.
constexpr P shortstr_setlength[] = {{vs_var, "s", "OPENSTRING"}, {vs_value, "len", "SIZEINT"}};
// The code page is required because an empty ansi string is a nil pointer and has nowhere to
// record one. When such a string is given a length, the new block must be marked with a code page
// that the helper cannot find in the variable.
constexpr P ansistr_setlength[] = {
    {vs_var, "s", "RAWBYTESTRING"}, {vs_value, "len", "SIZEINT"}, {vs_value, "cp", "WORD"}};
constexpr P widestr_setlength[] = {{vs_var, "s", "WIDESTRING"}, {vs_value, "len", "SIZEINT"}};
constexpr P unicodestr_setlength[] = {{vs_var, "s", "UNICODESTRING"}, {vs_value, "len", "SIZEINT"}};
// The source is the bare address of array elements, which has no header with a length, so the
// bound and the element size are passed too. Four SIZEINT values follow one another, and a swap
// among them would pass a type check. Two pieces of type information are needed: typeinfo for the
// new array and eletype for its elements.
constexpr P array_to_dynarray_copy[] = {{vs_value, "src", "POINTER"},
                                        {vs_value, "typeinfo", "POINTER"},
                                        {vs_value, "lowidx", "SIZEINT"},
                                        {vs_value, "count", "SIZEINT"},
                                        {vs_value, "maxidx", "SIZEINT"},
                                        {vs_value, "elesize", "SIZEINT"},
                                        {vs_value, "eletype", "POINTER"}};
// Returns raw memory without regard to what will be stored in it. If the type has managed fields,
// zek_initialize must run on the block before they are used, or the first assignment would try to
// release whatever bytes are there.
constexpr P getmem[] = {{vs_value, "size", "LONGINT"}};
// No size is passed, so the heap has to know it from the pointer. Managed fields must be finalised
// before this call, since afterwards the block may belong to someone else.
constexpr P freemem[] = {{vs_value, "p", "POINTER"}};
// SetString: the destination, the buffer and the length; an ansi string
// takes its code page last.  The buffer is a character pointer of the
// suffix's width.
constexpr P setstring_shortstr[] = {
    {vs_var, "s", "OPENSTRING"}, {vs_value, "buf", "PANSICHAR"}, {vs_value, "len", "SIZEINT"}};
// The length is given, so the buffer needs no terminating #0 and may contain #0 characters as
// text. Copying through a PCHAR conversion would stop at the first one.
constexpr P setstring_ansistr_pansichar[] = {{vs_var, "s", "RAWBYTESTRING"},
                                             {vs_value, "buf", "PANSICHAR"},
                                             {vs_value, "len", "SIZEINT"},
                                             {vs_value, "cp", "WORD"}};
// The length counts characters of the buffer, so with a PWIDECHAR a len of 5 covers 10 bytes. The
// number of bytes in the ansi result can differ from both, depending on the code page.
constexpr P setstring_ansistr_pwidechar[] = {{vs_var, "s", "RAWBYTESTRING"},
                                             {vs_value, "buf", "PWIDECHAR"},
                                             {vs_value, "len", "SIZEINT"},
                                             {vs_value, "cp", "WORD"}};
constexpr P setstring_widestr_pansichar[] = {
    {vs_var, "s", "WIDESTRING"}, {vs_value, "buf", "PANSICHAR"}, {vs_value, "len", "SIZEINT"}};
constexpr P setstring_widestr_pwidechar[] = {
    {vs_var, "s", "WIDESTRING"}, {vs_value, "buf", "PWIDECHAR"}, {vs_value, "len", "SIZEINT"}};
constexpr P setstring_unicodestr_pansichar[] = {
    {vs_var, "s", "UNICODESTRING"}, {vs_value, "buf", "PANSICHAR"}, {vs_value, "len", "SIZEINT"}};
constexpr P setstring_unicodestr_pwidechar[] = {
    {vs_var, "s", "UNICODESTRING"}, {vs_value, "buf", "PWIDECHAR"}, {vs_value, "len", "SIZEINT"}};
// Long, ansi, wide and unicode strings have one row for each buffer width, with the pointer type
// at the end of the name. The short string has a single row without such an ending, so a name put
// together from the string kind and the buffer type needs an exception for it.
constexpr P setstring_longstr_pansichar[] = {
    {vs_var, "s", "LONGSTRING"}, {vs_value, "buf", "PANSICHAR"}, {vs_value, "len", "SIZEINT"}};
constexpr P setstring_longstr_pwidechar[] = {
    {vs_var, "s", "LONGSTRING"}, {vs_value, "buf", "PWIDECHAR"}, {vs_value, "len", "SIZEINT"}};
// The same two parameters as finalize, under its own name. Initialising treats the memory as
// holding nothing yet, so running it on a live value would lose the references stored there
// without releasing them.
constexpr P initialize[] = {{vs_value, "data", "POINTER"}, {vs_value, "typeinfo", "POINTER"}};
// Both texts are short strings, so a message or file name longer than 255 characters cannot arrive
// whole. They have the same type, and swapping them would exchange the message and the file name
// in the report.
constexpr P assert_failed[] = {{vs_const, "msg", "SHORTSTRING"},
                               {vs_const, "fname", "SHORTSTRING"},
                               {vs_value, "lineno", "LONGINT"},
                               {vs_value, "erroraddr", "POINTER"}};
// Each width has its own helper because the count depends on it. A signed 8-bit -1 has 8 one bits
// as a BYTE, but extended with its sign to 64 bits it has 64. The value must therefore be
// reinterpreted as the unsigned type of its own width first.
constexpr P popcnt_byte[] = {{vs_value, "value", "BYTE"}};
constexpr P popcnt_word[] = {{vs_value, "value", "WORD"}};
constexpr P popcnt_dword[] = {{vs_value, "value", "DWORD"}};
constexpr P popcnt_qword[] = {{vs_value, "value", "QWORD"}};
// The atomics take the variable first, then the amount, the new value and
// the comparand as the operation has them.
#define ZEK_ATOMIC_PARAMS(bits, type)                                                          \
  constexpr P atomic_var_##bits[] = {{vs_var, "target", type}};                               \
  constexpr P atomic_value_##bits[] = {{vs_var, "target", type}, {vs_value, "value", type}};  \
  constexpr P atomic_cmp_xchg_##bits[] = {                                                    \
      {vs_var, "target", type}, {vs_value, "newvalue", type}, {vs_value, "comparand", type}};
// Each use makes three lists: one for increment and decrement, one for add, subtract and exchange,
// and one for compare-and-exchange. The types are signed, so an unsigned variable goes through the
// signed type of its width and the result must be turned back: a byte of 255 returns as -1. In the
// last list the new value precedes the comparand: with target 5, newvalue 9 and comparand 5, the
// target becomes 9.
ZEK_ATOMIC_PARAMS(8, "SHORTINT")
ZEK_ATOMIC_PARAMS(16, "SMALLINT")
ZEK_ATOMIC_PARAMS(32, "LONGINT")
ZEK_ATOMIC_PARAMS(64, "INT64")
#undef ZEK_ATOMIC_PARAMS

constexpr std::span<const P> no_params{none, 0};

// The is and as operators: a class reference and an instance for the
// class-against-class tests, else the instance and the right operand (an
// interface identification, a CORBA interface's name or a class reference).
constexpr P class_instance_test[] = {{vs_value, "aclass", "TCLASS"}, {vs_value, "aobject", "TOBJECT"}};
// The is and as forms share this list and differ in the row's result type, BOOLEAN against
// IUNKNOWN. The as form hands back a counted interface reference, so its result has to be released
// like any other managed value.
constexpr P class_intf_test[] = {{vs_value, "s", "TOBJECT"}, {vs_const, "iid", "TGUID"}};
// A CORBA interface is identified by a string and not by a GUID. The as form returns a plain
// POINTER, because such interfaces are not reference-counted; treating the result as an IUNKNOWN
// would add and drop references on something that has no methods for it.
constexpr P class_corbaintf_test[] = {{vs_value, "s", "TOBJECT"}, {vs_const, "iid", "SHORTSTRING"}};
// The instance comes first here, whereas the list for two classes starts with the class. Code that
// builds the call for the is or as operator has to choose the argument order together with the
// helper.
constexpr P intf_class_test[] = {{vs_const, "s", "IUNKNOWN"}, {vs_value, "aclass", "TCLASS"}};
constexpr P intf_intf_test[] = {{vs_const, "s", "IUNKNOWN"}, {vs_const, "iid", "TGUID"}};
// The instance of an old-style object in its constructor and destructor:
// the instance, the hidden object-table parameter and the offset of the
// table's field in the instance.
constexpr P object_instance[] = {
    {vs_value, "_self", "POINTER"}, {vs_value, "vmt", "POINTER"}, {vs_value, "vmt_pos", "LONGINT"}};
// The generated statements of routine bodies: a variable filled with a
// byte (the size in bytes, the byte); the file variables named in the
// heading of an ISO program, bound to the program argument of their
// parameter's index (with transparent file names also given the
// variable's name) and closed at the end.  A typed file is passed untyped.
constexpr P fill_memory[] = {
    {vs_var, "x", ""}, {vs_value, "count", "SIZEINT"}, {vs_value, "value", "BYTE"}};
// The ISO program files come in two sets, one for text files and one for typed files, each with a
// start by index, a start by index and name, and a close. They are apart because a text file is
// passed as TEXT and a typed one as an untyped variable.
constexpr P text_init_iso[] = {{vs_var, "t", "TEXT"}, {vs_value, "index", "LONGWORD"}};
constexpr P text_init_filename_iso[] = {
    {vs_var, "t", "TEXT"}, {vs_value, "index", "LONGWORD"}, {vs_const, "name", "SHORTSTRING"}};
constexpr P text_close_iso[] = {{vs_var, "t", "TEXT"}};
constexpr P typedfile_init_iso[] = {{vs_var, "f", ""}, {vs_value, "index", "LONGWORD"}};
constexpr P typedfile_init_filename_iso[] = {
    {vs_var, "f", ""}, {vs_value, "index", "LONGWORD"}, {vs_const, "name", "SHORTSTRING"}};
constexpr P typedfile_close_iso[] = {{vs_var, "f", ""}};

// Late-bound calls: the result (nil when unused), the dispatch interface or
// variant, the call descriptor and the argument record.
constexpr P dispatch_by_id[] = {{vs_value, "result", "PVARDATA"},
                                {vs_value, "dispatch", "POINTER"},
                                {vs_value, "desc", "POINTER"},
                                {vs_value, "params", "POINTER"}};
// The destination is a pointer by value because it can be nil when the result is not wanted; a var
// parameter would need a real variable in each case. The variant itself is passed by reference,
// while dispatch_by_id takes the interface pointer by value.
constexpr P dispinvoke_variant[] = {{vs_value, "dest", "PVARDATA"},
                                    {vs_var, "source", "TVARDATA"},
                                    {vs_value, "calldesc", "POINTER"},
                                    {vs_value, "params", "POINTER"}};

// Copies a variant's data over the destination's, which is not cleared
// first (source, destination).
constexpr P variant_copy_overwrite[] = {{vs_const, "source", "TVARDATA"},
                                        {vs_var, "dest", "TVARDATA"}};
// A reference-counted value gains a reference: the value itself, and a
// wide string through its address.
constexpr P incr_ref[] = {{vs_value, "s", "POINTER"}};
// On Windows a wide string is not reference-counted, so adding a reference means making a copy and
// storing its address in the variable. That needs the variable itself, whereas the other kinds
// just raise a count in the block the pointer leads to.
constexpr P widestr_incr_ref[] = {{vs_var, "s", "POINTER"}};
// Ends the program with the runtime error of that number.
constexpr P handle_error[] = {{vs_value, "errno", "LONGINT"}};
// Checks that the stack has room for a frame of that many bytes.
constexpr P stack_check[] = {{vs_value, "stack_size", "SIZEINT"}};
// Copies count bytes; the blocks may overlap.
constexpr P move_params[] = {
    {vs_const, "source", ""}, {vs_var, "dest", ""}, {vs_value, "count", "SIZEINT"}};

// Rows can stand in whatever order suits the reader, since the lookup compares names one after
// another. If a name were entered twice, the first row would win and the second would stay hidden.
// A parameter list must be declared above this point. MOVE and SETTEXTBUF are written in capitals
// because they are ordinary routines and not helpers, and a lookup has to use that spelling.
constexpr truntime_helper helpers[] = {
    // Start-up and shut-down of a program or library, and stack checks.
    {"zek_initializeunits", no_params, ""},
    {"zek_libinitializeunits", no_params, ""},
    {"zek_do_exit", no_params, ""},
    {"zek_stackcheck", stack_check, ""},
    // Runtime errors, range, division and object checks.
    {"zek_handleerror", handle_error, ""},
    {"zek_rangeerror", no_params, ""},
    {"zek_divbyzero", no_params, ""},
    {"zek_invalidfloatop", no_params, ""},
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
    // References added to managed values, and a variant copied over one.
    {"zek_intf_incr_ref", incr_ref, ""},
    {"zek_ansistr_incr_ref", incr_ref, ""},
    {"zek_widestr_incr_ref", widestr_incr_ref, ""},
    {"zek_unicodestr_incr_ref", incr_ref, ""},
    {"zek_dynarray_incr_ref", incr_ref, ""},
    {"zek_addref", finalize, ""},
    {"zek_addref_array", finalize_array, ""},
    {"zek_variant_copy_overwrite", variant_copy_overwrite, ""},
    // Block copies, and heap copies of open-array value parameters; an
    // ordinary routine of the system unit that programs call too.
    {"MOVE", move_params, ""},
    // Finalisation.
    {"zek_initialize_array", finalize_array, ""},
    {"zek_finalize_array", finalize_array, ""},
    {"zek_finalize", finalize, ""},
    {"zek_ansistr_decr_ref", decr_ref, ""},
    {"zek_widestr_decr_ref", decr_ref, ""},
    {"zek_unicodestr_decr_ref", decr_ref, ""},
    {"zek_intf_decr_ref", decr_ref, ""},
    {"zek_variant_clear", variant_clear, ""},
    // A variant local starts empty.
    {"zek_variant_init", variant_clear, ""},
    // Assignments to short strings.
    {"zek_shortstr_to_shortstr", shortstr_to_shortstr, ""},
    {"zek_ansistr_to_shortstr", ansistr_to_shortstr, ""},
    {"zek_widestr_to_shortstr", widestr_to_shortstr, ""},
    {"zek_unicodestr_to_shortstr", unicodestr_to_shortstr, ""},
    // Jumps out of a routine and exceptions.
    {"zek_setjmp", setjmp_params, "LONGINT"},
    {"zek_longjmp", longjmp, ""},
    // The frame of a routine with labels that gotos from other routines
    // reach: linked on entry, unlinked when the routine is left; whether
    // the exception being handled is a goto to one of its labels.
    {"zek_goto_enter", setjmp_params, ""},
    {"zek_goto_leave", setjmp_params, ""},
    {"zek_goto_lands", setjmp_params, "BOOLEAN"},
    // Whether the entry being handled is a goto, which the parts of
    // handlers that take every exception pass on.
    {"zek_goto_passes", no_params, "BOOLEAN"},
    {"zek_raiseexception", raise_exception, ""},
    {"zek_popaddrstack", no_params, ""},
    {"zek_reraise", no_params, ""},
    {"zek_pushexceptaddr", push_except_addr, "POINTER"},
    {"zek_raise_nested", no_params, ""},
    {"zek_doneexception", no_params, ""},
    {"zek_catches", catches, "TOBJECT"},
    // The re-raise of the exception being handled in the WebAssembly
    // exception modes that catch (branchful, exnref, legacy).
    {"zek_reraise2", no_params, ""},
    // The end of the finalisation frame of a far-call routine.
    {"zek_safecallhandler", safecall_handler, "HRESULT"},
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
    {"zek_vararray_get", vararray_get, ""},
    {"zek_vararray_put", vararray_put, ""},
    {"zek_getbuf_text", getbuf_text, "PCHAR"},
    {"zek_getbuf_typedfile", getbuf_typedfile, "POINTER"},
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
    {"zek_shortstr_compare_padded", shortstr_compare, "SIZEINT"},
    {"zek_ansistr_compare_padded", ansistr_compare, "SIZEINT"},
    {"zek_widestr_compare_padded", widestr_compare, "SIZEINT"},
    {"zek_unicodestr_compare_padded", unicodestr_compare, "SIZEINT"},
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
    {"zek_mul_currency", currency_factors, "CURRENCY"},
    {"zek_mul_currency_checkoverflow", currency_factors, "CURRENCY"},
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
    // Text I/O: Read, Write and their variants.
    {"zek_get_input", no_params, "POINTER"},
    {"zek_get_output", no_params, "POINTER"},
    {"zek_io_succeeded", no_params, "BOOLEAN"},
    {"zek_write_text_sint", write_text_sint, ""},
    {"zek_write_text_uint", write_text_uint, ""},
    {"zek_write_text_int64", write_text_int64, ""},
    {"zek_write_text_qword", write_text_qword, ""},
    {"zek_write_text_boolean", write_text_boolean, ""},
    {"zek_write_text_char", write_text_char, ""},
    {"zek_write_text_widechar", write_text_widechar, ""},
    {"zek_write_text_shortstr", write_text_shortstr, ""},
    {"zek_write_text_longstr", write_text_longstr, ""},
    {"zek_write_text_ansistr", write_text_ansistr, ""},
    {"zek_write_text_widestr", write_text_widestr, ""},
    {"zek_write_text_unicodestr", write_text_unicodestr, ""},
    {"zek_write_text_variant", write_text_variant, ""},
    {"zek_write_text_pchar_as_pointer", write_text_pchar_as_pointer, ""},
    {"zek_write_text_pchar_as_array", write_text_pchar_as_array, ""},
    {"zek_write_text_enum", write_text_enum, ""},
    {"zek_write_text_float", write_text_float, ""},
    {"zek_write_text_currency", write_text_currency, ""},
    {"zek_write_text_sint_iso", write_text_sint, ""},
    {"zek_write_text_uint_iso", write_text_uint, ""},
    {"zek_write_text_int64_iso", write_text_int64, ""},
    {"zek_write_text_qword_iso", write_text_qword, ""},
    {"zek_write_text_boolean_iso", write_text_boolean, ""},
    {"zek_write_text_char_iso", write_text_char, ""},
    {"zek_write_text_widechar_iso", write_text_widechar, ""},
    {"zek_write_text_shortstr_iso", write_text_shortstr, ""},
    {"zek_write_text_longstr_iso", write_text_longstr, ""},
    {"zek_write_text_ansistr_iso", write_text_ansistr, ""},
    {"zek_write_text_widestr_iso", write_text_widestr, ""},
    {"zek_write_text_unicodestr_iso", write_text_unicodestr, ""},
    {"zek_write_text_variant_iso", write_text_variant, ""},
    {"zek_write_text_pchar_as_pointer_iso", write_text_pchar_as_pointer, ""},
    {"zek_write_text_pchar_as_array_iso", write_text_pchar_as_array, ""},
    {"zek_write_text_enum_iso", write_text_enum, ""},
    {"zek_write_text_float_iso", write_text_float, ""},
    {"zek_write_text_currency_iso", write_text_currency, ""},
    {"zek_read_text_sint", read_text_sint, ""},
    {"zek_read_text_uint", read_text_uint, ""},
    {"zek_read_text_int64", read_text_int64, ""},
    {"zek_read_text_qword", read_text_qword, ""},
    {"zek_read_text_char", read_text_char, ""},
    {"zek_read_text_widechar", read_text_widechar, ""},
    {"zek_read_text_currency", read_text_currency, ""},
    {"zek_read_text_float", read_text_float, ""},
    {"zek_read_text_shortstr", read_text_shortstr, ""},
    {"zek_read_text_longstr", read_text_longstr, ""},
    {"zek_read_text_ansistr", read_text_ansistr, ""},
    {"zek_read_text_widestr", read_text_widestr, ""},
    {"zek_read_text_unicodestr", read_text_unicodestr, ""},
    {"zek_read_text_variant", read_text_variant, ""},
    {"zek_read_text_pchar_as_array", read_text_pchar_as_array, ""},
    {"zek_read_text_enum_shortint", read_text_enum_shortint, ""},
    {"zek_read_text_enum_smallint", read_text_enum_smallint, ""},
    {"zek_read_text_enum_longint", read_text_enum_longint, ""},
    {"zek_read_text_sint_iso", read_text_sint, ""},
    {"zek_read_text_uint_iso", read_text_uint, ""},
    {"zek_read_text_int64_iso", read_text_int64, ""},
    {"zek_read_text_qword_iso", read_text_qword, ""},
    {"zek_read_text_char_iso", read_text_char, ""},
    {"zek_read_text_currency_iso", read_text_currency, ""},
    {"zek_read_text_float_iso", read_text_float, ""},
    {"zek_write_end", text_end, ""},
    {"zek_writeln_end", text_end, ""},
    {"zek_read_end", text_end, ""},
    {"zek_readln_end", text_end, ""},
    {"zek_readln_end_iso", text_end, ""},
    {"zek_setupwritestr_shortstr", setupwritestr_shortstr, ""},
    {"zek_setupreadstr_shortstr", setupreadstr_shortstr, ""},
    {"zek_setupwritestr_longstr", setupwritestr_longstr, ""},
    {"zek_setupreadstr_longstr", setupreadstr_longstr, ""},
    {"zek_setupwritestr_ansistr", setupwritestr_ansistr, ""},
    {"zek_setupreadstr_ansistr", setupreadstr_ansistr, ""},
    {"zek_setupwritestr_widestr", setupwritestr_widestr, ""},
    {"zek_setupreadstr_widestr", setupreadstr_widestr, ""},
    {"zek_setupwritestr_unicodestr", setupwritestr_unicodestr, ""},
    {"zek_setupreadstr_unicodestr", setupreadstr_unicodestr, ""},
    {"zek_typed_write", typed_write, ""},
    {"zek_typed_read", typed_read, ""},
    {"zek_typed_read_iso", typed_read, ""},
    {"zek_files_init", file_run, ""},
    {"zek_files_close", file_run, ""},
    {"zek_texts_close", file_run, ""},

    // Str of numbers, booleans and enumerations into each string kind.
    {"zek_shortstr_sint", str_sint_shortstr, ""},
    {"zek_shortstr_uint", str_uint_shortstr, ""},
    {"zek_shortstr_int64", str_int64_shortstr, ""},
    {"zek_shortstr_qword", str_qword_shortstr, ""},
    {"zek_shortstr_bool", str_bool_shortstr, ""},
    {"zek_shortstr_float", str_float_shortstr, ""},
    {"zek_shortstr_currency", str_currency_shortstr, ""},
    {"zek_shortstr_enum", str_enum_shortstr, ""},
    {"zek_longstr_sint", str_sint_longstr, ""},
    {"zek_longstr_uint", str_uint_longstr, ""},
    {"zek_longstr_int64", str_int64_longstr, ""},
    {"zek_longstr_qword", str_qword_longstr, ""},
    {"zek_longstr_bool", str_bool_longstr, ""},
    {"zek_longstr_float", str_float_longstr, ""},
    {"zek_longstr_currency", str_currency_longstr, ""},
    {"zek_longstr_enum", str_enum_longstr, ""},
    {"zek_ansistr_sint", str_sint_ansistr, ""},
    {"zek_ansistr_uint", str_uint_ansistr, ""},
    {"zek_ansistr_int64", str_int64_ansistr, ""},
    {"zek_ansistr_qword", str_qword_ansistr, ""},
    {"zek_ansistr_bool", str_bool_ansistr, ""},
    {"zek_ansistr_float", str_float_ansistr, ""},
    {"zek_ansistr_currency", str_currency_ansistr, ""},
    {"zek_ansistr_enum", str_enum_ansistr, ""},
    {"zek_widestr_sint", str_sint_widestr, ""},
    {"zek_widestr_uint", str_uint_widestr, ""},
    {"zek_widestr_int64", str_int64_widestr, ""},
    {"zek_widestr_qword", str_qword_widestr, ""},
    {"zek_widestr_bool", str_bool_widestr, ""},
    {"zek_widestr_float", str_float_widestr, ""},
    {"zek_widestr_currency", str_currency_widestr, ""},
    {"zek_widestr_enum", str_enum_widestr, ""},
    {"zek_unicodestr_sint", str_sint_unicodestr, ""},
    {"zek_unicodestr_uint", str_uint_unicodestr, ""},
    {"zek_unicodestr_int64", str_int64_unicodestr, ""},
    {"zek_unicodestr_qword", str_qword_unicodestr, ""},
    {"zek_unicodestr_bool", str_bool_unicodestr, ""},
    {"zek_unicodestr_float", str_float_unicodestr, ""},
    {"zek_unicodestr_currency", str_currency_unicodestr, ""},
    {"zek_unicodestr_enum", str_enum_unicodestr, ""},
    {"zek_chararray_sint", str_sint_chararray, ""},
    {"zek_chararray_uint", str_uint_chararray, ""},
    {"zek_chararray_int64", str_int64_chararray, ""},
    {"zek_chararray_qword", str_qword_chararray, ""},
    {"zek_chararray_bool", str_bool_chararray, ""},
    {"zek_chararray_float", str_float_chararray, ""},
    {"zek_chararray_currency", str_currency_chararray, ""},
    {"zek_chararray_enum", str_enum_chararray, ""},
    // Val of each string kind into numbers and enumerations.
    {"zek_val_sint_shortstr", val_sint_shortstr, "LONGINT"},
    {"zek_val_sint_longstr", val_sint_longstr, "LONGINT"},
    {"zek_val_sint_ansistr", val_sint_ansistr, "LONGINT"},
    {"zek_val_sint_widestr", val_sint_widestr, "LONGINT"},
    {"zek_val_sint_unicodestr", val_sint_unicodestr, "LONGINT"},
    {"zek_val_uint_shortstr", val_uint_shortstr, "DWORD"},
    {"zek_val_uint_longstr", val_uint_longstr, "DWORD"},
    {"zek_val_uint_ansistr", val_uint_ansistr, "DWORD"},
    {"zek_val_uint_widestr", val_uint_widestr, "DWORD"},
    {"zek_val_uint_unicodestr", val_uint_unicodestr, "DWORD"},
    {"zek_val_int64_shortstr", val_int64_shortstr, "INT64"},
    {"zek_val_int64_longstr", val_int64_longstr, "INT64"},
    {"zek_val_int64_ansistr", val_int64_ansistr, "INT64"},
    {"zek_val_int64_widestr", val_int64_widestr, "INT64"},
    {"zek_val_int64_unicodestr", val_int64_unicodestr, "INT64"},
    {"zek_val_qword_shortstr", val_qword_shortstr, "QWORD"},
    {"zek_val_qword_longstr", val_qword_longstr, "QWORD"},
    {"zek_val_qword_ansistr", val_qword_ansistr, "QWORD"},
    {"zek_val_qword_widestr", val_qword_widestr, "QWORD"},
    {"zek_val_qword_unicodestr", val_qword_unicodestr, "QWORD"},
    {"zek_val_currency_shortstr", val_currency_shortstr, "CURRENCY"},
    {"zek_val_currency_longstr", val_currency_longstr, "CURRENCY"},
    {"zek_val_currency_ansistr", val_currency_ansistr, "CURRENCY"},
    {"zek_val_currency_widestr", val_currency_widestr, "CURRENCY"},
    {"zek_val_currency_unicodestr", val_currency_unicodestr, "CURRENCY"},
    {"zek_val_real_shortstr", val_real_shortstr, "DOUBLE"},
    {"zek_val_real_longstr", val_real_longstr, "DOUBLE"},
    {"zek_val_real_ansistr", val_real_ansistr, "DOUBLE"},
    {"zek_val_real_widestr", val_real_widestr, "DOUBLE"},
    {"zek_val_real_unicodestr", val_real_unicodestr, "DOUBLE"},
    {"zek_val_enum_shortstr", val_enum_shortstr, "LONGINT"},
    {"zek_val_enum_longstr", val_enum_longstr, "LONGINT"},
    {"zek_val_enum_ansistr", val_enum_ansistr, "LONGINT"},
    {"zek_val_enum_widestr", val_enum_widestr, "LONGINT"},
    {"zek_val_enum_unicodestr", val_enum_unicodestr, "LONGINT"},
    // Typed Reset and Rewrite.
    {"zek_reset_typed", typed_open, ""},
    {"zek_reset_typed_iso", typed_open, ""},
    {"zek_reset_typed_name", typed_open_name, ""},
    {"zek_reset_typed_name_iso", typed_open_name, ""},
    {"zek_rewrite_typed", typed_open, ""},
    {"zek_rewrite_typed_iso", typed_open, ""},
    {"zek_rewrite_typed_name", typed_open_name, ""},
    {"zek_rewrite_typed_name_iso", typed_open_name, ""},
    // Copy of strings and characters.
    {"zek_shortstr_copy", shortstr_copy, "SHORTSTRING"},
    {"zek_char_copy", char_copy, "SHORTSTRING"},
    {"zek_unicodestr_copy", unicodestr_copy, "UNICODESTRING"},
    {"zek_widestr_copy", widestr_copy, "WIDESTRING"},
    {"zek_ansistr_copy", ansistr_copy, "RAWBYTESTRING"},
    // The real functions of the built-ins' first pass.
    {"zek_arctan_real", real_argument, "DOUBLE"},
    {"zek_abs_real", real_argument, "DOUBLE"},
    {"zek_sqrt_real", real_argument, "DOUBLE"},
    {"zek_ln_real", real_argument, "DOUBLE"},
    {"zek_cos_real", real_argument, "DOUBLE"},
    {"zek_sin_real", real_argument, "DOUBLE"},
    {"zek_exp_real", real_argument, "DOUBLE"},
    {"zek_int_real", real_argument, "DOUBLE"},
    {"zek_frac_real", real_argument, "DOUBLE"},
    {"zek_round_real", real_argument, "INT64"},
    {"zek_trunc_real", real_argument, "INT64"},
    {"float32_sqrt", float32_argument, "FLOAT32REC"},
    {"float64_sqrt", float64_argument, "FLOAT64"},
    // SetLength, Copy, New, Assert, PopCnt and the atomics.
    {"zek_dynarray_clear", dynarray_clear, ""},
    {"zek_shortstr_setlength", shortstr_setlength, ""},
    {"zek_ansistr_setlength", ansistr_setlength, ""},
    {"zek_widestr_setlength", widestr_setlength, ""},
    {"zek_unicodestr_setlength", unicodestr_setlength, ""},
    {"zek_array_to_dynarray_copy", array_to_dynarray_copy, "array of POINTER"},
    {"zek_getmem", getmem, "POINTER"},
    {"zek_freemem", freemem, ""},
    // SetString by string kind and buffer width.
    {"zek_setstring_shortstr", setstring_shortstr, ""},
    {"zek_setstring_longstr_pansichar", setstring_longstr_pansichar, ""},
    {"zek_setstring_longstr_pwidechar", setstring_longstr_pwidechar, ""},
    {"zek_setstring_ansistr_pansichar", setstring_ansistr_pansichar, ""},
    {"zek_setstring_ansistr_pwidechar", setstring_ansistr_pwidechar, ""},
    {"zek_setstring_widestr_pansichar", setstring_widestr_pansichar, ""},
    {"zek_setstring_widestr_pwidechar", setstring_widestr_pwidechar, ""},
    {"zek_setstring_unicodestr_pansichar", setstring_unicodestr_pansichar, ""},
    {"zek_setstring_unicodestr_pwidechar", setstring_unicodestr_pwidechar, ""},
    {"zek_initialize", initialize, ""},
    {"zek_assert", assert_failed, ""},
    {"zek_popcnt_byte", popcnt_byte, "BYTE"},
    {"zek_popcnt_word", popcnt_word, "WORD"},
    {"zek_popcnt_dword", popcnt_dword, "DWORD"},
    {"zek_popcnt_qword", popcnt_qword, "QWORD"},
    {"zek_atomic_inc_8", atomic_var_8, "SHORTINT"},
    {"zek_atomic_dec_8", atomic_var_8, "SHORTINT"},
    {"zek_atomic_add_8", atomic_value_8, "SHORTINT"},
    {"zek_atomic_sub_8", atomic_value_8, "SHORTINT"},
    {"zek_atomic_xchg_8", atomic_value_8, "SHORTINT"},
    {"zek_atomic_cmp_xchg_8", atomic_cmp_xchg_8, "SHORTINT"},
    {"zek_atomic_inc_16", atomic_var_16, "SMALLINT"},
    {"zek_atomic_dec_16", atomic_var_16, "SMALLINT"},
    {"zek_atomic_add_16", atomic_value_16, "SMALLINT"},
    {"zek_atomic_sub_16", atomic_value_16, "SMALLINT"},
    {"zek_atomic_xchg_16", atomic_value_16, "SMALLINT"},
    {"zek_atomic_cmp_xchg_16", atomic_cmp_xchg_16, "SMALLINT"},
    {"zek_atomic_inc_32", atomic_var_32, "LONGINT"},
    {"zek_atomic_dec_32", atomic_var_32, "LONGINT"},
    {"zek_atomic_add_32", atomic_value_32, "LONGINT"},
    {"zek_atomic_sub_32", atomic_value_32, "LONGINT"},
    {"zek_atomic_xchg_32", atomic_value_32, "LONGINT"},
    {"zek_atomic_cmp_xchg_32", atomic_cmp_xchg_32, "LONGINT"},
    {"zek_atomic_inc_64", atomic_var_64, "INT64"},
    {"zek_atomic_dec_64", atomic_var_64, "INT64"},
    {"zek_atomic_add_64", atomic_value_64, "INT64"},
    {"zek_atomic_sub_64", atomic_value_64, "INT64"},
    {"zek_atomic_xchg_64", atomic_value_64, "INT64"},
    {"zek_atomic_cmp_xchg_64", atomic_cmp_xchg_64, "INT64"},

    // The is and as operators.
    {"zek_do_is", class_instance_test, "BOOLEAN"},
    {"zek_do_as", class_instance_test, "TOBJECT"},
    {"zek_class_is_intf", class_intf_test, "BOOLEAN"},
    {"zek_class_as_intf", class_intf_test, "IUNKNOWN"},
    {"zek_class_is_corbaintf", class_corbaintf_test, "BOOLEAN"},
    {"zek_class_as_corbaintf", class_corbaintf_test, "POINTER"},
    {"zek_intf_is_class", intf_class_test, "BOOLEAN"},
    {"zek_intf_as_class", intf_class_test, "TOBJECT"},
    {"zek_intf_is", intf_intf_test, "BOOLEAN"},
    {"zek_intf_as", intf_intf_test, "IUNKNOWN"},

    // The instances of old-style objects.
    {"zek_help_constructor", object_instance, "POINTER"},
    {"zek_help_destructor", object_instance, ""},
    {"zek_help_fail", object_instance, ""},

    // The generated statements of routine bodies: trash filling and the
    // program-parameter files of ISO programs.
    {"zek_fillmem", fill_memory, ""},
    {"zek_textinit_iso", text_init_iso, ""},
    {"zek_textinit_filename_iso", text_init_filename_iso, ""},
    {"zek_textclose_iso", text_close_iso, ""},
    {"zek_typedfile_init_iso", typedfile_init_iso, ""},
    {"zek_typedfile_init_filename_iso", typedfile_init_filename_iso, ""},
    {"zek_typedfile_close_iso", typedfile_close_iso, ""},

    // Late-bound calls of dispatch interfaces and variants.
    {"zek_dispatch_by_id", dispatch_by_id, ""},
    {"zek_dispinvoke_variant", dispinvoke_variant, ""},

    // Range checks of indexing: a dynamic array or a reference-counted
    // string (1-based, or 0-based under {$zerobasedstrings}) and the index.
    {"zek_dynarray_rangecheck", index_rangecheck, ""},
    {"zek_ansistr_rangecheck", index_rangecheck, ""},
    {"zek_widestr_rangecheck", index_rangecheck, ""},
    {"zek_unicodestr_rangecheck", index_rangecheck, ""},
    {"zek_ansistr_zerobased_rangecheck", index_rangecheck, ""},
    {"zek_widestr_zerobased_rangecheck", index_rangecheck, ""},
    {"zek_unicodestr_zerobased_rangecheck", index_rangecheck, ""},

    // Overflow of an integer negation.
    {"zek_overflow", no_params, ""},

    // A load or store through an address below the low-address limit.
    {"zek_invalidpointer", no_params, ""},
    // A dereference under object checks: runtime error 216 for nil.
    {"zek_check_pointer", check_pointer, ""},

    // The pending-exception test of the branchful exception mode, and its
    // clearing by a handler.
    {"zek_raised_exception_flag", no_params, "BOOLEAN"},
    {"zek_clear_exception_flag", no_params, ""},

    // The check after a call of an input/output routine under $I+.
    {"zek_iocheck", no_params, ""},
};

}  // namespace

// Gives other code a view of the table without making its length part of a type, so rows can be
// added without touching users. A span owns nothing; the view stays valid because the array behind
// it lives as long as the program.
const std::span<const truntime_helper> runtime_helper_table{helpers};

// A linear search with an exact, case-sensitive comparison: "MOVE" is found and "Move" is not. The
// pointer leads into the constant table, so it can be kept for the rest of the run and must not be
// freed. A name that is not in the table costs a pass over a few hundred rows, which a caller with
// many repeated lookups may want to remember.
const truntime_helper* find_runtime_helper(std::string_view name) {
  // The loop variable has to be a reference. With a copy, the address returned would be that of a
  // local object that is gone once the function ends.
  for (const truntime_helper& helper : runtime_helper_table)
    if (helper.name == name) return &helper;
  // Null is the one sign of an unknown name; no error is reported here. A caller that puts names
  // together from parts has to test for it before it reads the parameters.
  return nullptr;
}
