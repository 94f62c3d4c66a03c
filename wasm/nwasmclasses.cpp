/*
 * Builds a constant table that pairs node class variables with class objects, and stores those
 * objects in the variables at start-up. Each row comes from node_class_row, which turns one typed
 * pair into untyped pointers and plain functions, so variables of different pointer types fit in
 * one array. Control runs from init_nwasmclasses through wasm_node_class_rows to
 * install_node_classes, which calls the install function of each row. The variables are the shared
 * state: nodes are created through them, so installation has to come before the first node is
 * made.
 */
#include "wasm/nwasmclasses.h"

#include <type_traits>

#include "codegen/nodes/ncgadd.h"
#include "codegen/nodes/ncgarr.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/nodes/ncgcnv.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/nodes/ncginl.h"
#include "codegen/nodes/ncgld.h"
#include "codegen/nodes/ncgmat.h"
#include "codegen/nodes/ncgmem.h"
#include "codegen/nodes/ncgset.h"
#include "wasm/nwasmadd.h"
#include "wasm/nwasmbas.h"
#include "wasm/nwasmcal.h"
#include "wasm/nwasmcnv.h"
#include "wasm/nwasmflw.h"
#include "wasm/nwasminl.h"
#include "wasm/nwasmld.h"
#include "wasm/nwasmmat.h"
#include "wasm/nwasmmem.h"
#include "wasm/nwasmset.h"

namespace {

// Both arguments are references to objects with static storage, so their addresses are constants
// and the table needs no code to run before it can be read. The lambdas name the template
// arguments directly and capture nothing, which is what lets them convert to plain function
// pointers. Every pair gets its own instantiation and with it its own three functions.
template <auto& Variable, auto& ClassObject>
constexpr tnodeclassrow node_class_row(const char* variable_name) {
  using tclasspointer = std::remove_reference_t<decltype(Variable)>;
  // The class object is first converted to the variable's own pointer type and only then to const
  // void*. The installed function yields the same conversion, so after install the two untyped
  // pointers compare equal. The store function casts straight back to that type, hence it may only
  // be given a pointer that came from the same variable's row. The assignment in install is an
  // implicit conversion, so a class object of an unrelated class does not compile.
  return {variable_name,
          &Variable,
          static_cast<tclasspointer>(&ClassObject),
          [] { Variable = &ClassObject; },
          []() -> const void* { return Variable; },
          [](const void* class_object) { Variable = static_cast<tclasspointer>(class_object); }};
}

// The classes of the code generator's units (ncg...) and, over them where
// the target has its own, the WebAssembly units' (nwasm...).
constexpr tnodeclassrow rows[] = {
    node_class_row<taddnode_impl, twasmaddnode_class>("taddnode_impl"),
    node_class_row<tarrayconstructornode_impl, tcgarrayconstructornode_class>("tarrayconstructornode_impl"),
    node_class_row<trttinode_impl, tcgrttinode_class>("trttinode_impl"),
    node_class_row<tnothingnode_impl, tcgnothingnode_class>("tnothingnode_impl"),
    node_class_row<tstatementnode_impl, tcgstatementnode_class>("tstatementnode_impl"),
    node_class_row<tblocknode_impl, twasmblocknode_class>("tblocknode_impl"),
    node_class_row<tasmnode_impl, twasmasmnode_class>("tasmnode_impl"),
    node_class_row<ttempcreatenode_impl, tcgtempcreatenode_class>("ttempcreatenode_impl"),
    node_class_row<ttemprefnode_impl, tcgtemprefnode_class>("ttemprefnode_impl"),
    node_class_row<ttempdeletenode_impl, tcgtempdeletenode_class>("ttempdeletenode_impl"),
    node_class_row<tfinalizetempsnode_impl, tcgfinalizetempsnode_class>("tfinalizetempsnode_impl"),
    node_class_row<tcallparanode_impl, twasmcallparanode_class>("tcallparanode_impl"),
    node_class_row<tcallnode_impl, twasmcallnode_class>("tcallnode_impl"),
    node_class_row<ttypeconvnode_impl, twasmtypeconvnode_class>("ttypeconvnode_impl"),
    node_class_row<tasnode_impl, tcgasnode_class>("tasnode_impl"),
    node_class_row<trealconstnode_impl, tcgrealconstnode_class>("trealconstnode_impl"),
    node_class_row<tordconstnode_impl, tcgordconstnode_class>("tordconstnode_impl"),
    node_class_row<tpointerconstnode_impl, tcgpointerconstnode_class>("tpointerconstnode_impl"),
    node_class_row<tstringconstnode_impl, tcgstringconstnode_class>("tstringconstnode_impl"),
    node_class_row<tsetconstnode_impl, tcgsetconstnode_class>("tsetconstnode_impl"),
    node_class_row<tnilnode_impl, tcgnilnode_class>("tnilnode_impl"),
    node_class_row<tguidconstnode_impl, tcgguidconstnode_class>("tguidconstnode_impl"),
    node_class_row<twhilerepeatnode_impl, twasmwhilerepeatnode_class>("twhilerepeatnode_impl"),
    node_class_row<tifnode_impl, twasmifnode_class>("tifnode_impl"),
    node_class_row<tfornode_impl, tcgfornode_class>("tfornode_impl"),
    node_class_row<texitnode_impl, tcgexitnode_class>("texitnode_impl"),
    node_class_row<tbreaknode_impl, tcgbreaknode_class>("tbreaknode_impl"),
    node_class_row<tcontinuenode_impl, tcgcontinuenode_class>("tcontinuenode_impl"),
    node_class_row<tgotonode_impl, tcggotonode_class>("tgotonode_impl"),
    node_class_row<tlabelnode_impl, tcglabelnode_class>("tlabelnode_impl"),
    node_class_row<traisenode_impl, twasmraisenode_class>("traisenode_impl"),
    node_class_row<ttryexceptnode_impl, twasmtryexceptnode_class>("ttryexceptnode_impl"),
    node_class_row<ttryfinallynode_impl, twasmtryfinallynode_class>("ttryfinallynode_impl"),
    node_class_row<tonnode_impl, twasmonnode_class>("tonnode_impl"),
    node_class_row<tinlinenode_impl, twasminlinenode_class>("tinlinenode_impl"),
    node_class_row<tloadnode_impl, twasmloadnode_class>("tloadnode_impl"),
    node_class_row<tassignmentnode_impl, tcgassignmentnode_class>("tassignmentnode_impl"),
    node_class_row<tmoddivnode_impl, twasmmoddivnode_class>("tmoddivnode_impl"),
    node_class_row<tunaryminusnode_impl, twasmunaryminusnode_class>("tunaryminusnode_impl"),
    node_class_row<tshlshrnode_impl, twasmshlshrnode_class>("tshlshrnode_impl"),
    node_class_row<tnotnode_impl, twasmnotnode_class>("tnotnode_impl"),
    node_class_row<tloadvmtaddrnode_impl, tcgloadvmtaddrnode_class>("tloadvmtaddrnode_impl"),
    node_class_row<tloadparentfpnode_impl, tcgloadparentfpnode_class>("tloadparentfpnode_impl"),
    node_class_row<taddrnode_impl, twasmaddrnode_class>("taddrnode_impl"),
    node_class_row<tderefnode_impl, tcgderefnode_class>("tderefnode_impl"),
    node_class_row<tsubscriptnode_impl, tcgsubscriptnode_class>("tsubscriptnode_impl"),
    node_class_row<tvecnode_impl, tcgvecnode_class>("tvecnode_impl"),
    node_class_row<tsetelementnode_impl, tcgsetelementnode_class>("tsetelementnode_impl"),
    node_class_row<tinnode_impl, twasminnode_class>("tinnode_impl"),
    node_class_row<tcasenode_impl, twasmcasenode_class>("tcasenode_impl"),
};

}  // namespace

// The span refers to the constant array of this file, so it stays valid for the whole run and the
// caller has nothing to free.
std::span<const tnodeclassrow> wasm_node_class_rows() { return rows; }

// The parameter hides the file's table of the same name, so the loop handles just the rows it is
// given, and an empty span changes nothing. If two rows named one variable, the later one would
// win.
void install_node_classes(std::span<const tnodeclassrow> rows) {
  for (const tnodeclassrow& row : rows) row.install();
}

// Calling this again merely stores the same pointers, but it would also replace any class put into
// a variable in the meantime.
void init_nwasmclasses() { install_node_classes(wasm_node_class_rows()); }
