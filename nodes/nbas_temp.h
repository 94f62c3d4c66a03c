#ifndef ZEK_NODES_NBAS_TEMP_H
#define ZEK_NODES_NBAS_TEMP_H

// Compiler temporaries in the node tree.  A temp is described by one
// ttempinfo record shared by three node kinds: the create node
// (tempcreaten) declares the temp and may give it an initial value, any
// number of reference nodes (temprefn) read or write it, and one delete
// node (tempdeleten) ends its life or hands it back as a normal temp.
//
// The create node allocates the record; the delete node's destructor frees
// it, with the kept node and the initialisation it owns.  Create and
// reference nodes never free it, so each create node must be matched by
// exactly one delete node.
//
// When a tree holding a create node, its references and its delete node is
// copied, the copies refer to a new record: the create node's clone stores
// the new record in the old record's copy_link, the references' clones
// follow it, and the delete node's clone clears it again (after one further
// reference for a release to normal).

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "nodes/nbas.h"
#include "nodes/node.h"
#include "symbols/symppu.h"
#include "symbols/symvar.h"

class tdef;
class ttempcreatenode;
class tstatementnode;
class tblocknode;

// ---------------------------------------------------------------------------
// The record

enum ttempinfoflag : uint8_t {
  ti_may_be_in_reg,               // the temp may live in a register
  ti_valid,
  ti_nextref_set_hookoncopy_nil,  // while copying: the next reference clears copy_link
  ti_addr_taken,
  ti_executeinitialisation,
  ti_reference,                   // holds a reference to tempinit's value, not a copy
  ti_readonly,                    // that reference is only read
  ti_nofini,
  ti_const,                       // the value does not change
  ti_no_final_regsync,
  ti_cleanup_only,
};
inline constexpr int32_t temp_info_flag_count = 11;
using ttempinfoflags = tenumset<ttempinfoflag, 16>;
extern const char* const temp_info_flag_names[temp_info_flag_count];

// The flags that describe the temp itself; copied and compared.
extern const ttempinfoflags temp_info_own_flags;

inline constexpr int32_t temp_type_count = 8;
extern const char* const temp_type_names[temp_type_count];

struct ttempinfo {
  ttempinfoflags flags;
  ttempinfo* copy_link = nullptr;      // while copying: the record of the copy
  tdef* temptypedef = nullptr;         // type of the temp's value
  tderef temptypedef_ref;              // stored form of temptypedef
  ttemptype temptype = tt_none;
  ttempcreatenode* owner = nullptr;    // the create node that made the record
  tnode* kept_node = nullptr;          // owned
  tlocation location;                  // set by code generation
  tnode* tempinit = nullptr;           // owned; run where the temp is created
};

// All changes of temp flags go through the class held in
// ttempinfoaccessor_impl, so that a code generator may watch them.
class ttempinfoaccessor {
public:
  virtual ~ttempinfoaccessor() = default;
  virtual void set_temp_flags(ttempinfo& info, const ttempinfoflags& flags) const;
};
extern const ttempinfoaccessor* ttempinfoaccessor_impl;

ttempinfoflags temp_flags_of(const ttempinfo& info);
// Shorthands over the accessor.
void include_temp_flag(ttempinfo& info, ttempinfoflag flag);
void exclude_temp_flag(ttempinfo& info, ttempinfoflag flag);

// ---------------------------------------------------------------------------
// The node classes

class ttempbasenode : public tnode {
public:
  ttempbasenode(ctor_node_create, tnodetype kind);
  ttempbasenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttempbasenode(ctor_node_blank);

  ttempinfo* tempinfo = nullptr;  // shared; not owned
};

struct ctor_node_create_keeping_node {};
struct ctor_node_create_initialised {};
struct ctor_node_create_referring {};

class ttempcreatenode : public ttempbasenode {
public:
  // A new record for a temp of `def` and `size` bytes; it may live in a
  // register when may_be_register is set and the type allows it.
  ttempcreatenode(ctor_node_create, tdef* def, int32_t size, ttemptype temptype,
                  bool may_be_register);
  // The same, keeping a copy of `node` in the record.
  ttempcreatenode(ctor_node_create_keeping_node, tdef* def, int32_t size, ttemptype temptype,
                  bool may_be_register, tnode* node);
  // The temp is initialised by assigning `value` (taken over) to it.
  ttempcreatenode(ctor_node_create_initialised, tdef* def, int32_t size, ttemptype temptype,
                  bool may_be_register, tnode* value);
  // The temp refers to `value` (taken over) instead of holding a copy.
  ttempcreatenode(ctor_node_create_referring, tdef* def, int32_t size, ttemptype temptype,
                  bool may_be_register, tnode* value, bool read_only);
  // Reads size, flags, type, temp type, kept node and initial value into a
  // new record.
  ttempcreatenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttempcreatenode(ctor_node_blank);

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  // Also rebuilds tempinit from the stored initial value.
  void resolve_deref_info() override;
  tnode* check_types() override;
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  int32_t size = 0;                  // bytes of the temp (pointer-sized, signed)
  tnode* initial_value = nullptr;    // part of tempinit; not owned

private:
  void init_record(tdef* def, ttemptype temptype, bool may_be_register);
  tnode* make_initialising_assignment(tnode* value);
};

using ttempcreatenodeclass = tnodeclass_of<
    ttempcreatenode, tnodeclass,
    TClassCtor<ctor_node_create, ttempcreatenode, tdef*, int32_t, ttemptype, bool>,
    TClassCtor<ctor_node_create_keeping_node, ttempcreatenode, tdef*, int32_t, ttemptype, bool,
               tnode*>,
    TClassCtor<ctor_node_create_initialised, ttempcreatenode, tdef*, int32_t, ttemptype, bool,
               tnode*>,
    TClassCtor<ctor_node_create_referring, ttempcreatenode, tdef*, int32_t, ttemptype, bool,
               tnode*, bool>>;
extern const ttempcreatenodeclass* ttempcreatenode_impl;

class ttemprefnode : public ttempbasenode {
public:
  ttemprefnode(ctor_node_create, ttempcreatenode* create_node);
  ttemprefnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttemprefnode(ctor_node_blank);

  // The create node's index; the record is found in resolve_node_links.
  void write_to_unit_file(Tcompilerppufile& file) override;
  void resolve_node_links() override;
  tnode* check_types() override;
  tnode* first_pass() override;
  void mark_written() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  int32_t create_node_index = 0;  // only between loading and resolve_node_links
};

using ttemprefnodeclass =
    tnodeclass_of<ttemprefnode, tnodeclass,
                  TClassCtor<ctor_node_create, ttemprefnode, ttempcreatenode*>>;
extern const ttemprefnodeclass* ttemprefnode_impl;

struct ctor_node_create_release_to_normal {};

class ttempdeletenode : public ttempbasenode {
public:
  ttempdeletenode(ctor_node_create, ttempcreatenode* create_node);
  // Ends only the persistent phase; internal error 200204211 unless the
  // temp is tt_persistent.
  ttempdeletenode(ctor_node_create_release_to_normal, ttempcreatenode* create_node);
  ttempdeletenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit ttempdeletenode(ctor_node_blank);
  // Frees the record with its kept node and initialisation.
  ~ttempdeletenode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void resolve_node_links() override;
  tnode* check_types() override;
  tnode* first_pass() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  bool release_to_normal = false;
  int32_t create_node_index = 0;  // only between loading and resolve_node_links
};

using ttempdeletenodeclass = tnodeclass_of<
    ttempdeletenode, tnodeclass, TClassCtor<ctor_node_create, ttempdeletenode, ttempcreatenode*>,
    TClassCtor<ctor_node_create_release_to_normal, ttempdeletenode, ttempcreatenode*>>;
extern const ttempdeletenodeclass* ttempdeletenode_impl;

// ---------------------------------------------------------------------------
// Caching an expression

// Leaves a cheap expression without side effects alone (nil).  Otherwise
// puts its value into a new persistent temp, replaces `node` by a reference
// to it, appends the create node to the statement list (making one with
// create_internal_block, returned in `block`, when last_statement is nil)
// and returns the create node; the caller deletes the temp.
ttempcreatenode* cache_in_temp_ref_if_complex(tnode*& node, tblocknode*& block,
                                              tstatementnode*& last_statement, int32_t size,
                                              bool may_be_register);

// A block that makes a persistent temp of `def`, fills it by the statement
// that `fill` builds for a reference to it (taken over), releases it to a
// normal temp and ends with a reference to it, the block's value.  What is
// built is freed when `fill` ends the compile.
tnode* temp_block(tdef* def, bool may_be_register,
                  const std::function<tnode*(tnode* destination)>& fill);

// A persistent temp of the definition's size.
inline ttempcreatenode* persistent_temp(tdef* def, bool may_be_register) {
  return ttempcreatenode_impl->create(ctor_node_create{}, def,
                                      static_cast<int32_t>(def->byte_size()), tt_persistent,
                                      may_be_register);
}

#endif
