#ifndef ZEK_TESTS_PARSER_FACTOR_FIXTURE_H
#define ZEK_TESTS_PARSER_FACTOR_FIXTURE_H

// What the expression tests share: the predefined types, node classes and
// runtime helpers of the node-kind tests, a scanner over a small source
// file at its first token, and the body block as the current block.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "base/verbose.h"
#include "scanner/scanner.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/files.h"
#include "tests/support/saved_global.h"

namespace {

class FactorTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    init_keyword_index();
    saved_mode = active_settings.mode_switch_set;
    saved_local = active_settings.local_switch_set;
    saved_block = current_block_type;
    current_block_type = bt_body;
  }
  void TearDown() override {
    install_active_scanner(&scanner);
    source.reset();
    active_settings.mode_switch_set = saved_mode;
    active_settings.local_switch_set = saved_local;
    current_block_type = saved_block;
    expression_value_needed = false;
    NodeKindsTest::TearDown();
  }

  // A scanner over the text, at its first token.
  void start(const std::string& text) {
    const std::string name = (folder / "factor.pp").string();
    write_file(name, text);
    source = std::make_unique<tscannerfile>(name, false);
    source->open_first_file();
    install_active_scanner(source.get());
    source->read_next_token(true);
    clear_messages();
  }

  // The factor at the start of the text, type-checked; the test owns it.
  std::unique_ptr<tnode> factor(const std::string& text, bool get_address = false) {
    start(text);
    return std::unique_ptr<tnode>(parse_factor(get_address, texprflags{}));
  }

  std::unique_ptr<tscannerfile> source;
  tmodeswitches saved_mode;
  tlocalswitches saved_local;
  tblock_type saved_block = bt_none;
  // An error shown by an earlier test would keep the guarded messages quiet.
  tsavedglobal<bool> saved_error_shown{error_already_shown, false};
};

}  // namespace

#endif
