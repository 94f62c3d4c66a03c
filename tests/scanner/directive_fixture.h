#ifndef ZEK_TESTS_SCANNER_DIRECTIVE_FIXTURE_H
#define ZEK_TESTS_SCANNER_DIRECTIVE_FIXTURE_H

// What the directive tests share: the directive tables set up as at
// compiler start, plus test directives whose handlers record what they
// read, and a scanner that is the active one (handlers reach it that way).
//
// Test directives (all modes unless noted):
//   NOTE        skips blanks, reads a name, records it
//   TEXT/TEXTB  records the rest of the comment (read_comment_text), TEXTB
//               keeping braces; LONGTEXT the same without length limit
//   QUOTE       skips blanks, records read_quoted_text_long
//   STATE, STATED, STATEO
//               record read_switch_state, read_switch_state_with_default,
//               read_switch_state_or_default with "+"
//   MACONLY (Mac mode), TURBOONLY (other modes): record their names
// Conditional test directives:
//   TIF/TIFDEF  push a level (pp_if / pp_ifdef); the condition reads a name
//               and holds when it starts with "Y"; every name the
//               condition reads is recorded in evaluated
//   TELSEIF     elseif_conditional with that condition
//   TELSE       else_conditional;  TEND  pop_conditional

#include <string>
#include <vector>

#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner_fixture.h"

namespace scanner_test {

// What the test handlers read, in order.
inline std::vector<std::string> handled;
// The names the test conditions evaluated.
inline std::vector<std::string> evaluated;

inline bool test_condition(std::string& name) {
  tscannerfile* s = active_scanner();
  s->skip_space();
  name = s->read_id();
  evaluated.push_back(name);
  return !name.empty() && name[0] == 'Y';
}

inline void record_state(char state) { handled.push_back(std::string(1, state)); }

class DirectiveTest : public ScannerTest {
protected:
  void SetUp() override {
    ScannerTest::SetUp();
    handled.clear();
    evaluated.clear();
    init_directive_tables();
    add_directive("NOTE", directive_all, [] {
      tscannerfile* s = active_scanner();
      s->skip_space();
      handled.push_back(s->read_id());
    });
    add_directive("TEXT", directive_all, [] {
      tscannerfile* s = active_scanner();
      s->skip_space();
      std::string text;
      s->read_comment_text(text, false);
      handled.push_back(text);
    });
    add_directive("TEXTB", directive_all, [] {
      tscannerfile* s = active_scanner();
      s->skip_space();
      std::string text;
      s->read_comment_text(text, true);
      handled.push_back(text);
    });
    add_directive("LONGTEXT", directive_all, [] {
      tscannerfile* s = active_scanner();
      s->skip_space();
      handled.push_back(s->read_comment_text_long(false));
    });
    add_directive("QUOTE", directive_all, [] {
      tscannerfile* s = active_scanner();
      s->skip_space();
      handled.push_back(s->read_quoted_text_long());
    });
    add_directive("STATE", directive_all, [] { record_state(active_scanner()->read_switch_state()); });
    add_directive("STATED", directive_all,
                  [] { record_state(active_scanner()->read_switch_state_with_default()); });
    add_directive("STATEO", directive_all,
                  [] { record_state(active_scanner()->read_switch_state_or_default('+')); });
    add_directive("MACONLY", directive_mac, [] { handled.push_back("MACONLY"); });
    add_directive("TURBOONLY", directive_turbo, [] { handled.push_back("TURBOONLY"); });

    add_conditional_directive("TIF", directive_all, [] {
      active_scanner()->push_conditional(pp_if, test_condition, msg_scan_if_found);
    });
    add_conditional_directive("TIFDEF", directive_all, [] {
      active_scanner()->push_conditional(pp_ifdef, test_condition, msg_scan_ifdef_found);
    });
    add_conditional_directive("TELSEIF", directive_all,
                              [] { active_scanner()->elseif_conditional(test_condition); });
    add_conditional_directive("TELSE", directive_all, [] { active_scanner()->else_conditional(); });
    add_conditional_directive("TEND", directive_all, [] { active_scanner()->pop_conditional(); });
  }
  void TearDown() override {
    scanner.reset();
    done_directive_tables();
    ScannerTest::TearDown();
  }

  // A scanner over the text, installed as the active one.
  tscannerfile& open_active(const std::string& text, const std::string& name = "source.pas") {
    tscannerfile& s = open_text(text, name);
    install_active_scanner(&s);
    return s;
  }
  // The texts of the tokens up to the end (identifiers as written).
  std::vector<std::string> scan(const std::string& text) {
    std::vector<std::string> result;
    for (const tread& r : read_all(open_active(text))) result.push_back(r.text);
    return result;
  }
};

using strings = std::vector<std::string>;

}  // namespace scanner_test

#endif
