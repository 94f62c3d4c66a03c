#include "optimize/optdfa.h"

TDFABuilder::~TDFABuilder() {
  delete variables;
  delete end_node;
}
void TDFABuilder::build_life_info(tnode*&) {
  if (variables == nullptr) variables = new TIndexedNodeSet();
}
void TDFABuilder::rebuild_life_info(tnode*& code) { clear_life_info(code); build_life_info(code); }
void TDFABuilder::clear_life_info(tnode*&) {
  delete variables;
  variables = nullptr;
  delete end_node;
  end_node = nullptr;
}
bool TDFABuilder::is_live_at(const tnode*, int32_t) const { return false; }
void check_uninitialised_variable_uses(tnode*, tnode*) {}
