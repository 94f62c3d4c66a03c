/*
 * Checks the helpers for macro expansion, the compiler's directory, weighted string maps, the init
 * and done registry, versions, times and GUID texts. Values that come from the process, such as
 * environment variables, compiler_exe_path and the target query, are replaced for the length of a
 * test by scoped objects or a saved copy, so the expected texts do not depend on the machine. The
 * map tests rely on entries keeping the order in which they were added until they are sorted by
 * weight. The registry has no removal here, so its test registers once per process.
 */
#include "base/globutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/clinkedlists.h"
#include "base/globals.h"
#include "tests/support/saved_global.h"

namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
  // A null value unsets the variable, which lets a test rely on its absence whatever the caller's
  // environment holds.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change, because a later setenv or unsetenv may invalidate
    // the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Objects are destroyed in reverse order, so two overrides of the same name unwind correctly to
  // the first value.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

private:
  std::string name_;
  // Empty when the variable did not exist, which is not the same as existing with an empty value:
  // the first is unset again, the second is set back.
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------------------
// Build macros

class GlobUtilMacros : public ::testing::Test {
protected:
  // The expansion works in place, so the text is taken by value and the changed copy returned. The
  // flag turns on the $NAME$ references to environment variables, which are otherwise left as they
  // stand.
  static std::string expand(std::string text, bool environment = false) {
    expand_build_macros(text, environment);
    return text;
  }

private:
  tsavedglobal<std::string> saved_exe_path_{compiler_exe_path, "/opt/zek/bin/"};
  tsavedglobal<tcputype> saved_cpu_{startup_settings.target_cpu_kind, cpu_wasm32};
  // Given no replacement value. The tests assign target_names_query themselves and do not put it
  // back, relying on this member; the same goes for the CPU kind above.
  tsavedglobal<ttargetnamesquery> saved_query_{target_names_query};
};

TEST_F(GlobUtilMacros, EveryMacro) {
  // Unset, so that $FREEBSD_LOCALBASE falls back to /usr/local even where the caller has set
  // LOCALBASE.
  ScopedEnv localbase("LOCALBASE", nullptr);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$ZEKVERSION", "3.3.1"},
      {"$zekversion", "3.3.1"},
      {"$ZEKFULLVERSION", "3.3.1"},
      {"$ZEKDATE", "2026/10/15"},
      {"$ZEKCPU", "wasm32"},
      {"$ZEKOS", "wasip1"},
      {"$ZEKBINDIR", "/opt/zek/bin/"},
      {"$ZEKTARGET", "wasm32-wasip1"},
      {"$ZEKSUBARCH", "wasm32"},
      {"$ZEKABI", "default"},
      {"$ZEKMEMORYMODEL", "flat"},
      {"$FREEBSD_LOCALBASE", "/usr/local"},
      {"units/$ZekTarget/rtl;$ZEKTARGET", "units/wasm32-wasip1/rtl;wasm32-wasip1"},
      {"no macros here", "no macros here"},
      {"$ZEKUNKNOWN stays", "$ZEKUNKNOWN stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.expected) << c.text;
}

TEST_F(GlobUtilMacros, TargetVariants) {
  target_names_query = [](ttargetnames& names) {
    default_target_names(names);
    // Appended to the target in lower case after a hyphen.
    names.subtarget_name = "BROWSER";
  };
  EXPECT_EQ(expand("$ZEKTARGET"), "wasm32-wasip1-browser");
  target_names_query = [](ttargetnames& names) {
    default_target_names(names);
    names.subtarget_name = "BROWSER";
    // With short names the target shrinks to the system name, and the CPU and the subtarget are
    // both left out.
    names.use_8_3 = true;
  };
  EXPECT_EQ(expand("$ZEKTARGET"), "wasip1");
  // No CPU selected gives no text; the brackets make that visible in the result.
  startup_settings.target_cpu_kind = cpu_none;
  EXPECT_EQ(expand("[$ZEKSUBARCH]"), "[]");
}

TEST_F(GlobUtilMacros, LocalBaseFromTheEnvironment) {
  ScopedEnv localbase("LOCALBASE", "/usr/pkg");
  EXPECT_EQ(expand("$FREEBSD_LOCALBASE/lib"), "/usr/pkg/lib");
}

TEST_F(GlobUtilMacros, EnvironmentReferences) {
  ScopedEnv a("ZEK_TEST_A", "/home/a");
  ScopedEnv b("ZEK_TEST_B", "bee");
  ScopedEnv unset("ZEK_TEST_UNSET", nullptr);
  // The value is itself a reference to a variable that is set. Expanding the result again would
  // give bee instead of the text $ZEK_TEST_B$.
  ScopedEnv nested("ZEK_TEST_NESTED", "$ZEK_TEST_B$");
  // Holds a lone dollar sign. If the scan went back into inserted text, this sign would pair with
  // the next one and be taken for the start of a name.
  ScopedEnv lone("ZEK_TEST_DOLLAR", "x$y");
  ScopedEnv empty("ZEK_TEST_EMPTY", "");
  // In the row with $5, the text between that dollar and the next is no known variable, so the
  // scan stops there. The later $ZEK_TEST_A$ is still replaced, because that name was expanded
  // before the stop. In the long row a final $ZEK_TEST_B without its closing dollar stays as it
  // is.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$ZEK_TEST_A$/x", "/home/a/x"},
      {"$ZEK_TEST_A$:$ZEK_TEST_B$", "/home/a:bee"},
      {"$ZEK_TEST_A$ and $zek_test_a$", "/home/a and /home/a"},
      // expansion stops at the first unknown variable
      {"$ZEK_TEST_UNSET$ $ZEK_TEST_A$", "$ZEK_TEST_UNSET$ $ZEK_TEST_A$"},
      {"$ZEK_TEST_A$ $ZEK_TEST_UNSET$ $ZEK_TEST_B$", "/home/a $ZEK_TEST_UNSET$ $ZEK_TEST_B$"},
      // every occurrence of an expanded name is replaced, also past the stop
      {"$ZEK_TEST_A$;$ZEK_TEST_UNSET$;$zek_test_a$", "/home/a;$ZEK_TEST_UNSET$;/home/a"},
      {"$ZEK_TEST_A$ costs $5 $ZEK_TEST_A$", "/home/a costs $5 /home/a"},
      {"$ZEK_TEST_A$ $ZEK_TEST_B$ $ZEK_TEST_UNSET$ $ZEK_TEST_B$$ZEK_TEST_A$ $ZEK_TEST_B",
       "/home/a bee $ZEK_TEST_UNSET$ bee/home/a $ZEK_TEST_B"},
      // a value is not expanded again
      {"$ZEK_TEST_NESTED$", "$ZEK_TEST_B$"},
      {"$ZEK_TEST_DOLLAR$$ZEK_TEST_DOLLAR$", "x$yx$y"},
      {"[$ZEK_TEST_EMPTY$]", "[]"},
      {"a single $ sign", "a single $ sign"},
      {"$ZEKVERSION-$ZEK_TEST_B$", "3.3.1-bee"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text, true), c.expected) << c.text;
  // With the flag off the reference stays, although the variable is set.
  EXPECT_EQ(expand("$ZEK_TEST_A$", false), "$ZEK_TEST_A$");
}

// ---------------------------------------------------------------------------
// The compiler's directory

TEST(GlobUtilExePath, FromTheEnvironmentOrTheExecutable) {
  // find_exe_path writes to the global, so the old path is kept and put back after both cases.
  const std::string saved = compiler_exe_path;
  {
    // Given without a final slash, which find_exe_path adds.
    ScopedEnv exec("QUR_EXEC_PATH", "/opt/zek/bin");
    find_exe_path();
    EXPECT_EQ(compiler_exe_path, "/opt/zek/bin/");
  }
  {
    ScopedEnv exec("QUR_EXEC_PATH", nullptr);
    find_exe_path();
    // Without the variable the directory is that of the running program, which here is the test
    // binary. The expected value is read from the link that Linux provides for it.
    const std::string expected =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(compiler_exe_path, expected);
  }
  compiler_exe_path = saved;
}

// ---------------------------------------------------------------------------
// TLinkStrMap

std::vector<std::string> keys_of(const TLinkStrMap& map) {
  std::vector<std::string> keys;
  // Entries are read by position, so the result shows the current order as well as the contents.
  for (int32_t k = 0; k < map.count(); ++k) keys.push_back(map.entry_at(k).key);
  return keys;
}

TEST(GlobUtilLinkMap, EntriesAreUniqueByExactKey) {
  TLinkStrMap map;
  map.append_entry("c", "libc.a", 5);
  map.append_entry("c", "other", 9);  // present: nothing changes
  map.append_entry("C", "upper", 1);  // keys are case-sensitive
  ASSERT_EQ(map.count(), 2);
  EXPECT_EQ(map.value_of("c"), "libc.a");
  EXPECT_EQ(map.entry_at(0).weight, 5);
  EXPECT_EQ(map.position_of("C"), 1);
  EXPECT_EQ(map.position_of("x"), -1);
  EXPECT_EQ(map.value_of("x"), "");
  // A position out of range gives an entry with an empty key instead of failing. That includes the
  // -1 which position_of returns for an absent key.
  EXPECT_EQ(map.entry_at(2).key, "");
  EXPECT_EQ(map.entry_at(-1).key, "");
}

TEST(GlobUtilLinkMap, KeyValueAndKeyWeightTexts) {
  TLinkStrMap map;
  // The part after the equals sign is stored whole as one value; the comma in c_wasi,m is not
  // split at this stage.
  EXPECT_TRUE(map.add_key_value("c=c_wasi,m"));
  EXPECT_FALSE(map.add_key_value("novalue"));
  EXPECT_EQ(map.value_of("c"), "c_wasi,m");
  // Entries added without a weight of their own get 1000.
  EXPECT_EQ(map.entry_at(0).weight, 1000);

  const struct {
    const char* text;
    bool ok;
    int32_t weight;
  } cases[] = {{"m=12", true, 12}, {"w=-3", true, -3}, {"n=x", false, 0},
               {"e=", false, 0},   {"plain", false, 0}, {"o=12a", false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(map.add_key_weight(c.text), c.ok) << c.text;
    if (c.ok) {
      // The keys of the accepted rows are one letter long, so the first character is the key.
      const std::string key(c.text, 1);
      EXPECT_EQ(map.entry_at(map.position_of(key)).weight, c.weight) << c.text;
      EXPECT_EQ(map.value_of(key), "") << c.text;
    }
  }
  // The refused texts left no entry behind: n, e, plain and o are missing.
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"c", "m", "w"}));
}

TEST(GlobUtilLinkMap, KeyListsAndWeights) {
  TLinkStrMap map;
  // The text is split at commas. The gap between two commas counts as a key of its own, and the
  // second a is dropped because the key is present.
  map.add_key_list("a,,b,a", 7);
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"a", "", "b"}));
  map.add_key_list("", 7);
  EXPECT_EQ(map.count(), 3);
  map.set_weight("b", 1);
  // Setting the weight of an absent key does nothing and, above all, does not add it: the count
  // stays 3.
  map.set_weight("absent", 1);
  EXPECT_EQ(map.entry_at(2).weight, 1);
  EXPECT_EQ(map.count(), 3);
}

TEST(GlobUtilLinkMap, GrowsPastItsFirstBlocks) {
  TLinkStrMap map;
  // Enough entries to make the storage grow, after which the earlier ones must still be found at
  // their old positions.
  for (int k = 0; k < 25; ++k) map.append_entry("k" + std::to_string(k), "", k);
  ASSERT_EQ(map.count(), 25);
  EXPECT_EQ(map.entry_at(24).key, "k24");
  EXPECT_EQ(map.position_of("k17"), 17);
}

TEST(GlobUtilLinkMap, OrderByWeight) {
  TLinkStrMap map;
  // Added out of order and with a negative weight. The weights all differ, so there is one right
  // result, ascending from -5 to 40.
  map.append_entry("d", "", 40);
  map.append_entry("a", "", 10);
  map.append_entry("c", "", 30);
  map.append_entry("b", "", 20);
  map.append_entry("z", "", -5);
  map.order_by_weight();
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"z", "a", "b", "c", "d"}));
}

TEST(GlobUtilLinkMap, ExpandListAndTakeWeights) {
  TLinkStrMap subst;
  subst.add_key_value("c=wasi-c,wasi-emulated");
  TCmdStrList list;
  list.append_string("c");
  list.append_string("m");
  TLinkStrMap expanded;
  // The c is replaced by the two names in its value, while m has no substitution and passes
  // through. The source list is emptied in the process, so it cannot be expanded a second time.
  subst.expand_list(list, expanded);
  EXPECT_TRUE(list.is_empty());
  EXPECT_EQ(keys_of(expanded), (std::vector<std::string>{"wasi-c", "wasi-emulated", "m"}));
  for (int32_t k = 0; k < expanded.count(); ++k) EXPECT_EQ(expanded.entry_at(k).weight, 1000);

  TLinkStrMap order;
  order.add_key_weight("m=5");
  order.add_key_weight("wasi-c=900");
  order.add_key_weight("other=1");
  // Weights are taken over by key: m becomes 5 and wasi-c 900, while wasi-emulated keeps its 1000.
  // The key other is not in the target map and is not added to it.
  expanded.take_weights(order);
  expanded.order_by_weight();
  EXPECT_EQ(keys_of(expanded), (std::vector<std::string>{"m", "wasi-c", "wasi-emulated"}));
  EXPECT_EQ(expanded.entry_at(0).weight, 5);
  EXPECT_EQ(expanded.entry_at(2).weight, 1000);
}

// ---------------------------------------------------------------------------
// Init and done registry

std::vector<std::string> registry_events;
void first_init() { registry_events.push_back("init1"); }
void first_done() { registry_events.push_back("done1"); }
void second_done() { registry_events.push_back("done2"); }
void third_init() { registry_events.push_back("init3"); }

TEST(GlobUtilRegistry, RunsInRegistrationOrderSkippingNil) {
  // The registry keeps its entries for the life of the process, so a repeated run must not
  // register them again.
  static bool registered = false;
  if (!registered) {
    register_init_done(first_init, first_done);
    // Either half of a pair may be null and is then skipped, as this entry and the next show.
    register_init_done(nullptr, second_done);
    register_init_done(third_init, nullptr);
    registered = true;
  }
  // Only the functions above write to this log, so procedures registered elsewhere in the process
  // do not disturb the comparison.
  registry_events.clear();
  run_init_procedures();
  EXPECT_EQ(registry_events, (std::vector<std::string>{"init1", "init3"}));
  registry_events.clear();
  run_done_procedures();
  // Done procedures run in the order of registration, not in reverse. One registered later must
  // not count on being shut down before an earlier one.
  EXPECT_EQ(registry_events, (std::vector<std::string>{"done1", "done2"}));
}

// ---------------------------------------------------------------------------
// Versions

TEST(GlobUtilVersion, PackingAndComparison) {
  // The major number takes the top 8 bits, the minor the middle 16 and the last number the low 8,
  // so 10, 6 and 0 become 0A, 0006 and 00.
  EXPECT_EQ(pack_os_version(10, 6, 0), 0x0A000600u);
  EXPECT_EQ(pack_os_version(1, 0x1234, 7), 0x01123407u);
  EXPECT_EQ(pack_os_version(255, 0xFFFF, 255), 0xFFFFFFFFu);
  // a number too large for its field does not spill into its neighbour
  EXPECT_EQ(pack_os_version(0, 0x10000, 0x100), 0u);

  tversion v;
  EXPECT_FALSE(v.has_name());
  v.setup("macOS", 10, 6, 0);
  EXPECT_TRUE(v.has_name());
  EXPECT_EQ(v.packed, 0x0A000600u);
  EXPECT_EQ(v.compare_with(10, 6, 0), 0);
  // The packed numbers compare like the versions: 10.5.9 is 0x0A000509, which is below 0x0A000600,
  // so the result is 1.
  EXPECT_EQ(v.compare_with(10, 5, 9), 1);
  EXPECT_EQ(v.compare_with(10, 6, 1), -1);
  EXPECT_EQ(v.compare_with(11, 0, 0), -1);
  tversion w;
  w.setup("macOS", 200, 0, 0);  // compared unsigned: 200 << 24 is newer
  EXPECT_EQ(w.compare(v), 1);
  EXPECT_EQ(v.compare(w), -1);
  v.setup_empty();
  EXPECT_FALSE(v.has_name());
  EXPECT_EQ(v.packed, 0u);
  v.setup(std::string(300, 'n'), 1, 0, 0);
  // Names are cut to 255 characters, so two long names with the same beginning can end up equal.
  EXPECT_EQ(v.name.size(), 255u);

  EXPECT_EQ(short_version_text(), "3.3.1");
  EXPECT_EQ(long_version_text(), "3.3.1");
}

// ---------------------------------------------------------------------------
// Dates, times and numbers

TEST(GlobUtilTime, Texts) {
  EXPECT_EQ(two_digit_text(0), "00");
  EXPECT_EQ(two_digit_text(7), "07");
  EXPECT_EQ(two_digit_text(10), "10");
  // Short numbers are padded, but longer ones are not cut.
  EXPECT_EQ(two_digit_text(123), "123");
  // The clock moves on during the test, so only the shape of the text is checked.
  EXPECT_TRUE(std::regex_match(current_time_text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_TRUE(std::regex_match(current_date_text(), std::regex(R"(\d{4}/\d\d/\d\d)")));
}

TEST(GlobUtilTime, FileTimes) {
  // -1 marks a missing file and is never formatted as a time.
  EXPECT_EQ(format_file_time(-1), "Not Found");
  {
    // The text is in local time, so the zone is fixed to UTC. The C library must be told to read
    // TZ again after each change, which is why tzset is called here and once more after the block
    // has put the old value back.
    ScopedEnv tz("TZ", "UTC0");
    ::tzset();
    EXPECT_EQ(format_file_time(0), "1970/01/01 00:00:00");
    EXPECT_EQ(format_file_time(1700000000), "2023/11/14 22:13:20");
    // past 2038 the 32 bits read as unsigned
    EXPECT_EQ(format_file_time(static_cast<int32_t>(0x80000000u)), "2038/01/19 03:14:08");
  }
  ::tzset();
}

TEST(GlobUtilTime, SecondsOfTheDay) {
  // 3600 + 120 + 3 + 0.5 gives 3723.5. Near the end of the day neighbouring floats lie 1/128
  // second apart, so 23:59:59.999 comes out as 86400.0.
  EXPECT_DOUBLE_EQ(time_to_seconds(1, 2, 3, 500), 3723.5);
  EXPECT_DOUBLE_EQ(time_to_seconds(0, 0, 0, 0), 0.0);
  // computed in single precision
  EXPECT_DOUBLE_EQ(time_to_seconds(23, 59, 59, 999), static_cast<double>(86399.999f));
  const double now = now_seconds();
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, 86400.0);
}

TEST(GlobUtilNumbers, DoubleIsFinite) {
  // The largest double and the smallest subnormal both count as finite; infinities of either sign
  // and NaN do not.
  EXPECT_TRUE(double_is_finite(0.0));
  EXPECT_TRUE(double_is_finite(-1.5));
  EXPECT_TRUE(double_is_finite(std::numeric_limits<double>::max()));
  EXPECT_TRUE(double_is_finite(std::numeric_limits<double>::denorm_min()));
  EXPECT_FALSE(double_is_finite(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(double_is_finite(-std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(double_is_finite(std::numeric_limits<double>::quiet_NaN()));
}

TEST(GlobUtilEnvironment, ValuesAsCStrings) {
  ScopedEnv set("ZEK_TEST_PCHAR", "value");
  ScopedEnv unset("ZEK_TEST_PCHAR_UNSET", nullptr);
  // The pointer has to be handed back to release_env_pchar and must not be read after that. An
  // unset variable gives null, which leaves nothing to release.
  const char* value = env_value_pchar("ZEK_TEST_PCHAR");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "value");
  release_env_pchar(value);
  EXPECT_EQ(env_value_pchar("ZEK_TEST_PCHAR_UNSET"), nullptr);
}

// ---------------------------------------------------------------------------
// GUIDs

TEST(GlobUtilGuid, ParseAndPrint) {
  tguid g;
  ASSERT_TRUE(parse_guid("{00020400-0000-0000-c000-00000000004a}", g));
  EXPECT_EQ(g.d1, 0x00020400u);
  EXPECT_EQ(g.d2, 0);
  EXPECT_EQ(g.d3, 0);
  // d4 holds the last two groups as bytes in the order they are written: C0 comes first and 4A
  // last.
  EXPECT_EQ(g.d4[0], 0xC0);
  EXPECT_EQ(g.d4[7], 0x4A);
  // Input may be in lower case, but the output is in upper case.
  EXPECT_EQ(guid_to_text(g), "{00020400-0000-0000-C000-00000000004A}");

  // A text that is refused must leave the record exactly as it was, which is checked after every
  // bad one.
  const tguid before = g;
  // The last text has the right total length but its first hyphen one place early, so checking the
  // length alone would not be enough.
  for (const char* bad : {"00020400-0000-0000-C000-00000000004A",     // no braces
                          "{00020400-0000-0000-C000-00000000004G}",   // not hexadecimal
                          "{00020400-0000-0000-C000-00000000004}",    // too short
                          "{00020400-0000-0000-C000-00000000004AA}",  // too long
                          "{00020400+0000-0000-C000-00000000004A}",   // no hyphen
                          "{0002040-00000-0000-C000-00000000004A}"})  // groups shifted
  {
    EXPECT_FALSE(parse_guid(bad, g)) << bad;
    EXPECT_EQ(g, before) << bad;
  }

  ASSERT_TRUE(parse_guid("", g));
  EXPECT_EQ(g, tguid{});
  EXPECT_EQ(guid_to_text(g), "{00000000-0000-0000-0000-000000000000}");

  tguid round;
  // The bytes within each group differ, so any written back in the wrong order would show.
  ASSERT_TRUE(parse_guid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}", round));
  EXPECT_EQ(guid_to_text(round), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
}

}  // namespace
