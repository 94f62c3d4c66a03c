// The target registry, the switch-string parsers and the target triple.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/globutil.h"
#include "base/verbose.h"
#include "debuginfo/dbgreg.h"
#include "driver/i_bsd.h"
#include "driver/i_linux.h"
#include "driver/systems.h"
#include "inlineasm/rabase.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "link/resfiles.h"
#include "objects/asmreg.h"
#include "symbols/predefmacros.h"
#include "tests/support/internal_errors.h"

namespace {

// Runs f and returns what it wrote on standard output.
std::string stdout_of(const std::function<void()>& f) {
  // Text still buffered from before the call would otherwise be written during the capture and be
  // mistaken for output of f.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  // Pushes whatever f left in the stdio buffer into the capture before the captured text is read
  // back.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Fixture for tests that need the filled registries. The registries, the selected target and the
// host record are global, so each test registers everything afresh and releases it at the end. A
// record that one test replaces therefore does not reach the next one.
class Systems : public ::testing::Test {
protected:
  void SetUp() override {
    // Doubles as a check that the normal start-up prints nothing. It is an EXPECT, so an unwanted
    // warning fails the test but its body still runs.
    EXPECT_EQ(stdout_of(init_target_registrations), "");
  }
  void TearDown() override {
    done_systems();
    // The inline-assembler modes live in a table with a release call of its own, so both calls
    // belong here.
    release_asm_mode_table();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Processor names (the stored enumeration values are checked where they
// are declared)

TEST(SystemsIds, ProcessorNames) {
  // The scoped enumeration needs a cast to serve as an index, and EXPECT_STREQ compares the
  // characters rather than the pointers.
  EXPECT_STREQ(system_cpu_names[static_cast<int>(tsystemcpu::cpu_wasm32)], "wasm32");
  // Entry 0 must be an empty string and not a null pointer; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(system_cpu_names[0], "");
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(Systems, StartUpRegistersTheFourTargetsAndTheLinuxHost) {
  // Collects the ids by walking the slots, which are indexed by tsystem. The expected list is thus
  // in slot order, not in the order of registration, and empty slots are skipped.
  std::vector<tsystem> registered;
  for (const auto& info : registered_targets)
    if (info) registered.push_back(info->system);
  EXPECT_EQ(registered, (std::vector<tsystem>{system_wasm32_embedded, system_wasm32_wasip1,
                                              system_wasm32_wasip1threads, system_wasm32_wasip2}));
  // The host is the host, not a target.
  EXPECT_EQ(source_info.system, system_x86_64_linux);
  EXPECT_EQ(source_info.name, "Linux for x86-64");
  EXPECT_EQ(source_info.short_name, "Linux");
  EXPECT_TRUE(source_info.flags.contains(tf_files_case_sensitive));
  EXPECT_EQ(source_info.dir_sep, '/');
  EXPECT_EQ(source_info.cpu, tsystemcpu::cpu_x86_64);
  // Nothing is selected until the driver selects the default target.
  EXPECT_TRUE(target_info.name.empty());

  // Registering everything again starts from empty registries: no warnings.
  EXPECT_EQ(stdout_of(init_target_registrations), "");
}

TEST_F(Systems, OtherRegistrations) {
  std::vector<tasm> assemblers;
  for (const auto& info : registered_assemblers)
    if (info) assemblers.push_back(info->id);
  // AssemblerRecords checks ten of these in detail. Registering a further assembler at start-up
  // means raising this count, and the first and last entries follow slot order as well.
  EXPECT_EQ(assemblers.size(), 11u);
  EXPECT_EQ(assemblers.front(), as_wasm32_binaryen);
  EXPECT_EQ(assemblers.back(), as_wasm32_wasm);

  std::vector<tdbg> formats;
  for (const auto& info : registered_debug_formats)
    if (info) formats.push_back(info->id);
  EXPECT_EQ(formats, (std::vector<tdbg>{dbg_none, dbg_dwarf2, dbg_dwarf3, dbg_dwarf4, dbg_dwarf5}));

  // No record exists for ar_none, although the WebAssembly targets name it as their archiver.
  // Selecting such a target must therefore work without an archiver record.
  EXPECT_FALSE(registered_archivers[ar_none]);
  EXPECT_FALSE(registered_archivers[ar_mpw_ar]);
  // Expected command templates, compared as plain text: words such as $LIB and $FILES are stored
  // as they are and not expanded at registration.
  const struct {
    tar id;
    const char* prefix;
    const char* create;
    const char* archive;
    const char* finish;
  } archivers[] = {
      {ar_gnu_ar, "", "", "ar qS $LIB $FILES", "ar s $LIB"},
      {ar_gnu_ar_scripted, "", "", "ar -M < $SCRIPT", ""},
      {ar_gnu_gar, "", "", "gar qS $LIB $FILES", "gar s $LIB"},
      {ar_watcom_wlib_omf, "+", "wlib -q $RECSIZE -fo -c -b -n -o=$OUTPUTLIB $LIB $FILES",
       "wlib -q $RECSIZE -fo -c -b -o=$OUTPUTLIB $LIB $FILES", ""},
      {ar_watcom_wlib_omf_scripted, "+", "", "wlib @$SCRIPT", ""},
      {ar_sdcc_sdar, "", "", "sdar qS $LIB $FILES", "sdar s $LIB"},
      {ar_sdcc_sdar_scripted, "", "", "sdar -M < $SCRIPT", ""},
  };
  for (const auto& a : archivers) {
    const tarinfo* info = registered_archivers[a.id].get();
    // ASSERT ends the test here, since the lines below dereference the pointer. The archive
    // command in the message tells which row failed.
    ASSERT_NE(info, nullptr) << a.archive;
    EXPECT_EQ(info->id, a.id);
    EXPECT_EQ(info->add_file_prefix, a.prefix);
    EXPECT_EQ(info->create_command, a.create);
    EXPECT_EQ(info->archive_command, a.archive);
    EXPECT_EQ(info->finish_command, a.finish);
  }

  const tresinfo* res = registered_resources[res_wasm].get();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->compiler_program, "videde");
  EXPECT_EQ(res->compiler_command, "-o $OBJ -a $ARCH -of wasm $DBG");
  EXPECT_EQ(res->rc_program, "windres");
  EXPECT_EQ(res->rc_command, "--include $INC -O res -D ZEK -o $RES $RC");
  EXPECT_TRUE(res->flags.empty());
  // Compares addresses: the record must refer to this very class object, not to an equal one.
  EXPECT_EQ(res->resource_file_class, &winlike_resource_file_class);

  // Starts from a value other than the expected one, so the comparison below proves that the
  // lookup wrote its result.
  tasmmode mode = asmmode_none;
  EXPECT_TRUE(find_asm_mode_by_name("standard", mode));
  EXPECT_EQ(mode, asmmode_standard);
}

TEST_F(Systems, SecondRegistrationWarnsAndKeepsTheNewerRecord) {
  // Each row registers something under an id that SetUp has already filled, then looks into the
  // registry to see which record survived. Both halves matter: the text shows that the clash was
  // noticed, and the lookup shows that the newer record won.
  const struct {
    const char* what;
    std::function<void()> register_again;
    const char* warning;
    std::function<bool()> newer_kept;
  } cases[] = {
      {"target",
       [] {
         // Edits a copy, so the constant record that start-up registers keeps its own name for the
         // tests that follow.
         tsysteminfo info = system_wasm32_wasip2_info;
         info.name = "Second";
         add_target_description(info);
       },
       "Warning: Target is already registered!\n",
       [] { return registered_targets[system_wasm32_wasip2]->name == "Second"; }},
      {"archiver",
       [] { add_archiver_description({ar_gnu_ar, "", "", "ar rcs $LIB $FILES", ""}); },
       "Warning: ar is already registered!\n",
       [] { return registered_archivers[ar_gnu_ar]->archive_command == "ar rcs $LIB $FILES"; }},
      {"assembler",
       [] {
         // Copies the record out of its slot first, because the registration below replaces what
         // the slot holds.
         tasminfo info = *registered_assemblers[as_wasm32_wasa];
         info.program = "wasa2";
         add_assembler_class(info, nullptr);
       },
       "Warning: Assembler is already registered!\n",
       [] { return registered_assemblers[as_wasm32_wasa]->program == "wasa2"; }},
      {"debug format", [] { add_debug_info_format({dbg_dwarf3, "DWARF3B"}, nullptr); },
       "Warning: DebugInfo is already registered!\n",
       [] { return registered_debug_formats[dbg_dwarf3]->id_text == "DWARF3B"; }},
      {"inline-assembler mode", [] { add_asm_mode_record({asmmode_standard, "WAT", nullptr}); },
       "Warning: Asmmode is already registered!\n",
       [] {
         tasmmode mode = asmmode_none;
         // The new name must be found and the old one gone, which shows that the record was
         // replaced and not added beside the first. Asking for "wat" also relies on the lookup
         // ignoring case, as the registered name is "WAT".
         return find_asm_mode_by_name("wat", mode) && !find_asm_mode_by_name("standard", mode);
       }},
      {"host", [] { set_source_info(system_x86_64_freebsd_info); },
       "Warning: Source OS Redefined!\n",
       [] { return source_info.system == system_x86_64_freebsd; }},
      {"resource format (silent)",
       [] {
         tresinfo info = res_wasm_info;
         info.rc_program = "rc2";
         // The null class argument ends up in the record's resource_file_class, so the check below
         // covers the class as well as the text fields.
         add_resource_description(info, nullptr);
       },
       "",
       [] {
         return registered_resources[res_wasm]->rc_program == "rc2" &&
                registered_resources[res_wasm]->resource_file_class == nullptr;
       }},
  };
  for (const auto& c : cases) {
    // Evaluating this line performs the registration, so it has to come before the newer_kept
    // check.
    EXPECT_EQ(stdout_of(c.register_again), c.warning) << c.what;
    EXPECT_TRUE(c.newer_kept()) << c.what;
  }
}

TEST_F(Systems, RegisteredTextsAreCutToTheirFields) {
  tsysteminfo info = system_wasm32_wasip1_info;
  // Moves the copied record to an id that start-up leaves free, so no existing target is replaced
  // and no warning is printed.
  info.system = system_aarch64_linux;
  info.short_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  info.exe_ext = ".toolong";
  add_target_description(info);
  // The 26 letters are cut to the first 14, A to N. The extension has a shorter field: ".toolong"
  // has 8 characters and keeps 5, ".tool". Neither cut is an error.
  EXPECT_EQ(registered_targets[system_aarch64_linux]->short_name, "ABCDEFGHIJKLMN");
  EXPECT_EQ(registered_targets[system_aarch64_linux]->exe_ext, ".tool");
}

// ---------------------------------------------------------------------------
// The WebAssembly records

TEST_F(Systems, Wasip1RecordEveryField) {
  // This reference points into the registry and is good only while the slot keeps its record, that
  // is, until a new registration under this id or done_systems.
  const tsysteminfo& r = *registered_targets[system_wasm32_wasip1];
  EXPECT_EQ(r.system, system_wasm32_wasip1);
  EXPECT_EQ(r.name, "The WebAssembly System Interface Preview 1 (WASI 0.1)");
  EXPECT_EQ(r.short_name, "Wasip1");
  // Compares the whole set, so an added flag fails the test just as a missing one does.
  EXPECT_EQ(r.flags, (tsystemflagset{tf_needs_symbol_size, tf_smartlink_sections,
                                      tf_needs_symbol_type, tf_section_threadvars,
                                      tf_files_case_sensitive, tf_no_pic_supported,
                                      tf_has_winlike_resources}));
  EXPECT_EQ(r.cpu, tsystemcpu::cpu_wasm32);
  EXPECT_EQ(r.unit_env, "");
  EXPECT_EQ(r.extra_defines, "WASI");
  EXPECT_EQ(r.exe_ext, ".wasm");
  EXPECT_EQ(r.def_ext, ".def");
  EXPECT_EQ(r.script_ext, ".sh");
  EXPECT_EQ(r.smart_ext, ".sl");
  EXPECT_EQ(r.unit_ext, ".zaz");
  EXPECT_EQ(r.unit_lib_ext, ".ppl");
  EXPECT_EQ(r.asm_ext, ".wat");
  EXPECT_EQ(r.obj_ext, ".o");
  EXPECT_EQ(r.res_ext, "");
  EXPECT_EQ(r.res_obj_ext, ".or");
  EXPECT_EQ(r.shared_lib_ext, "");
  EXPECT_EQ(r.static_lib_ext, ".a");
  EXPECT_EQ(r.static_lib_prefix, "");
  EXPECT_EQ(r.shared_lib_prefix, "");
  EXPECT_EQ(r.shared_c_lib_ext, ".wasm");
  EXPECT_EQ(r.static_c_lib_ext, ".wasm");
  EXPECT_EQ(r.static_c_lib_prefix, "");
  EXPECT_EQ(r.shared_c_lib_prefix, "");
  EXPECT_EQ(r.import_lib_prefix, "");
  EXPECT_EQ(r.import_lib_ext, ".wasm");
  EXPECT_EQ(r.c_prefix, "");
  EXPECT_EQ(r.newline, "\n");
  EXPECT_EQ(r.dir_sep, '/');
  EXPECT_EQ(r.assem, as_wasm32_wasm);
  EXPECT_EQ(r.assem_extern, as_wasm32_llvm_mc);
  EXPECT_EQ(r.link, ld_int_wasi);
  EXPECT_EQ(r.link_extern, ld_wasi);
  EXPECT_EQ(r.ar, ar_none);
  EXPECT_EQ(r.res, res_wasm);
  EXPECT_EQ(r.dbg, dbg_dwarf2);
  EXPECT_EQ(r.script, script_unix);
  EXPECT_EQ(r.endian, endian_little);
  // Just the fields that the record sets are filled in. The others keep the defaults of
  // talignmentinfo, and since whole structures are compared, a stray value in one of them fails
  // too.
  talignmentinfo alignment;
  alignment.const_align_min = 4;
  alignment.const_align_max = 16;
  alignment.var_align_min = 4;
  alignment.var_align_max = 16;
  alignment.local_align_min = 4;
  alignment.local_align_max = 16;
  alignment.record_align_max = 16;
  alignment.max_c_record_align = 16;
  EXPECT_EQ(r.alignment, alignment);
  EXPECT_EQ(r.first_parameter_offset, 0);
  // 8388608 is 8 * 1024 * 1024, a stack of 8 MiB.
  EXPECT_EQ(r.stack_size, 8388608);
  EXPECT_EQ(r.stack_align, 16);
  EXPECT_EQ(r.abi, abi_default);
  EXPECT_EQ(r.llvm_data_layout, "todo");
  EXPECT_EQ(r.supported_calling_conventions,
            (tproccalloptions{pocall_cdecl, pocall_internproc, pocall_stdcall}));
}

TEST_F(Systems, WhereTheOtherTargetsDiffer) {
  // Wasip1RecordEveryField pins this record down field by field, so it can serve as the baseline
  // for the others.
  const tsysteminfo& p1 = *registered_targets[system_wasm32_wasip1];
  // The two other WASI targets are written as the baseline flags plus one. The embedded target is
  // spelled out in full because it also drops two, tf_no_pic_supported and
  // tf_has_winlike_resources. It fits that its resource format is res_none and its resource object
  // extension the plain ".o". Its stack is 64 KiB, 65536, instead of 8 MiB.
  const struct {
    tsystem system;
    const char* name;
    const char* short_name;
    tsystemflagset flags;
    const char* defines;
    tlink link;
    tlink link_extern;
    tres res;
    const char* res_obj_ext;
    int32_t stack_size;
  } cases[] = {
      {system_wasm32_wasip1threads,
       "The WebAssembly System Interface Preview 1 with Multithreading (WASI 0.1 + wasi-threads)",
       "Wasip1threads", p1.flags + tsystemflagset{tf_wasm_threads}, "WASI;WASIP1", ld_int_wasi,
       ld_wasi, res_wasm, ".or", 8388608},
      {system_wasm32_wasip2, "The WebAssembly System Interface Preview 2 (WASI 0.2)", "Wasip2",
       p1.flags + tsystemflagset{tf_under_development}, "WASI", ld_int_wasi, ld_wasi, res_wasm,
       ".or", 8388608},
      {system_wasm32_embedded, "Embedded", "Embedded",
       tsystemflagset{tf_under_development, tf_needs_symbol_size, tf_smartlink_sections,
                      tf_needs_symbol_type, tf_section_threadvars, tf_files_case_sensitive,
                      tf_no_generic_stackcheck},
       "", ld_none, ld_embedded, res_none, ".o", 65536},
  };
  for (const auto& c : cases) {
    const tsysteminfo& r = *registered_targets[c.system];
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.short_name, c.short_name);
    EXPECT_EQ(r.flags, c.flags) << c.short_name;
    EXPECT_EQ(r.extra_defines, c.defines) << c.short_name;
    EXPECT_EQ(r.link, c.link) << c.short_name;
    EXPECT_EQ(r.link_extern, c.link_extern) << c.short_name;
    EXPECT_EQ(r.res, c.res) << c.short_name;
    EXPECT_EQ(r.res_obj_ext, c.res_obj_ext) << c.short_name;
    EXPECT_EQ(r.stack_size, c.stack_size) << c.short_name;
    // Everything else is common.
    EXPECT_EQ(r.cpu, tsystemcpu::cpu_wasm32);
    EXPECT_EQ(r.exe_ext, ".wasm");
    // Compared with the baseline record and not with literals, so a deliberate change to the
    // common alignment has to be made in one test only.
    EXPECT_EQ(r.alignment, p1.alignment);
    EXPECT_EQ(r.dbg, dbg_dwarf2);
    EXPECT_EQ(r.supported_calling_conventions, p1.supported_calling_conventions);
  }
}

// Uses no fixture: the record is a constant that can be read without any registration, and the
// tests above register it only to provoke a warning.
TEST(SystemsHosts, BsdRecordIsDataOnly) {
  const tsysteminfo& r = system_x86_64_freebsd_info;
  EXPECT_EQ(r.system, system_x86_64_freebsd);
  EXPECT_EQ(r.name, "FreeBSD for x86-64");
  EXPECT_EQ(r.short_name, "FreeBSD");
  EXPECT_EQ(r.flags, (tsystemflagset{tf_needs_symbol_size, tf_smartlink_sections,
                                      tf_needs_dwarf_cfi, tf_library_needs_pic,
                                      tf_needs_symbol_type, tf_files_case_sensitive,
                                      tf_dwarf_only_local_labels, tf_has_winlike_resources,
                                      tf_supports_hidden_symbols}));
  EXPECT_EQ(r.unit_env, "BSDUNITS");
  EXPECT_EQ(r.extra_defines, "UNIX;HASUNIX;BSD");
  EXPECT_EQ(r.asm_ext, ".s");
  EXPECT_EQ(r.res_ext, ".res");
  EXPECT_EQ(r.static_lib_prefix, "libp");
  EXPECT_EQ(r.import_lib_prefix, "libimp");
  EXPECT_EQ(r.assem, as_x86_64_elf64);
  EXPECT_EQ(r.assem_extern, as_gas);
  EXPECT_EQ(r.link_extern, ld_bsd);
  EXPECT_EQ(r.ar, ar_gnu_ar);
  EXPECT_EQ(r.res, res_elf);
  EXPECT_EQ(r.alignment.proc_align, 8);
  EXPECT_EQ(r.alignment.loop_align, 4);
  EXPECT_EQ(r.alignment.local_align_min, 4);
  EXPECT_EQ(r.alignment.var_align_min, 0);
  EXPECT_EQ(r.alignment.record_align_max, 16);
  EXPECT_EQ(r.first_parameter_offset, 16);
  EXPECT_EQ(r.stack_size, 8388608);

  // The Linux host is built the same way; only its names differ.
  const tsysteminfo& l = system_x86_64_linux_info;
  // Compares host with host, so a change made to the flags, alignment or assembler of one record
  // alone fails here.
  EXPECT_EQ(l.flags, r.flags);
  EXPECT_EQ(l.alignment, r.alignment);
  EXPECT_EQ(l.assem, r.assem);
  EXPECT_EQ(l.name, "Linux for x86-64");
  EXPECT_EQ(l.short_name, "Linux");
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(Systems, SetTargetById) {
  // The row order matters. The embedded target comes last, directly after one with res_wasm,
  // because only then can a resource record left over from the previous selection be noticed.
  const struct {
    tsystem system;
    const char* os_name;
    const char* full_name;
    tres res;
  } cases[] = {
      {system_wasm32_wasip1, "wasip1", "wasm32-wasip1", res_wasm},
      {system_wasm32_wasip1threads, "wasip1threads", "wasm32-wasip1threads", res_wasm},
      {system_wasm32_wasip2, "wasip2", "wasm32-wasip2", res_wasm},
      // The embedded target has no resource format: it clears the one before.
      {system_wasm32_embedded, "embedded", "wasm32-embedded", res_none},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_target(c.system)) << c.full_name;
    EXPECT_EQ(target_info.system, c.system);
    EXPECT_EQ(target_cpu, tsystemcpu::cpu_wasm32);
    EXPECT_EQ(target_cpu_name, "wasm32");
    // The system name is the record's short name in lower case, and the full name joins the
    // processor and system names with a hyphen: "Wasip1" gives "wasip1" and then "wasm32-wasip1".
    EXPECT_EQ(target_os_name, c.os_name);
    EXPECT_EQ(target_full_name, c.full_name);
    EXPECT_EQ(target_asm.id, as_wasm32_wasm);
    EXPECT_EQ(target_asm.id_text, "WASM");
    // The archiver is ar_none for each of these targets, and the selection still succeeds.
    EXPECT_EQ(target_ar.id, ar_none);
    EXPECT_EQ(target_res.id, c.res);
    EXPECT_EQ(target_dbg.id, dbg_dwarf2);
    EXPECT_EQ(target_dbg.id_text, "DWARF2");
  }
  // Still looks at the last row. Not just the id but the contents of the resource record must have
  // been reset.
  EXPECT_TRUE(target_res.compiler_program.empty());
}

TEST_F(Systems, SetTargetOfAnUnregisteredIdChangesNothing) {
  // Selects a known target first, so that a refused call which altered something would show.
  ASSERT_TRUE(set_target(system_wasm32_wasip2));
  // The host ids are refused too. Linux is registered, but as the host, and that does not make it
  // selectable as a target.
  for (tsystem system : {system_none, system_x86_64_linux, system_x86_64_freebsd,
                         static_cast<tsystem>(200)}) {
    EXPECT_FALSE(set_target(system)) << static_cast<int>(system);
    EXPECT_EQ(target_info.system, system_wasm32_wasip2);
    EXPECT_EQ(target_full_name, "wasm32-wasip2");
  }
}

TEST_F(Systems, SetTargetByShortName) {
  // The whole short name has to match, ignoring case. A mere beginning such as "wasip" fails, and
  // so does the full name with its processor part. A failed lookup answers system_none.
  const struct {
    const char* text;
    tsystem expected;
  } cases[] = {
      {"wasip1", system_wasm32_wasip1},
      {"WASIP1", system_wasm32_wasip1},
      {"Wasip1threads", system_wasm32_wasip1threads},
      {"wasip2", system_wasm32_wasip2},
      {"eMbEdDeD", system_wasm32_embedded},
      {"wasm32-wasip1", system_none},
      {"wasip", system_none},
      {"", system_none},
      {"Linux", system_none},  // the host is not a target
  };
  for (const auto& c : cases) EXPECT_EQ(find_system_by_string(c.text), c.expected) << c.text;
  // The lookup result goes straight into the selection. This needs no check in between, because
  // set_target refuses the system_none of a failed lookup.
  ASSERT_TRUE(set_target(find_system_by_string("wasip1threads")));
  EXPECT_EQ(target_full_name, "wasm32-wasip1threads");
}

TEST_F(Systems, AssemblerLookupAndSelection) {
  // The text is matched against the id text and not the program name: "binaryen" is found although
  // its program is "wasm-as". An unknown name gives as_none.
  const struct {
    const char* text;
    tasm expected;
  } cases[] = {
      {"wasm", as_wasm32_wasm},     {"WASA", as_wasm32_wasa},
      {"binaryen", as_wasm32_binaryen}, {"llvm-mc", as_wasm32_llvm_mc},
      {"LLVM-MC-11", as_wasm32_llvm_mc_v11}, {"llvm-mc-17", as_wasm32_llvm_mc_v17},
      {"llvm-mc-18", as_none},      {"gas", as_none},
      {"default", as_none},         {"", as_none},
  };
  for (const auto& c : cases) EXPECT_EQ(find_asm_by_string(c.text), c.expected) << c.text;

  // An assembler is accepted or refused according to the selected target, so a target has to be
  // chosen first.
  ASSERT_TRUE(set_target(system_wasm32_wasip1));
  EXPECT_TRUE(set_target_asm(as_wasm32_llvm_mc));
  EXPECT_EQ(target_asm.program, "llvm-mc");

  // An assembler for another target only: refused, the previous one stays.
  tasminfo gas;
  // Start-up does not register as_gas, so this first registration fills a free slot and prints no
  // warning.
  gas.id = as_gas;
  gas.id_text = "AS";
  gas.supported_targets = {system_x86_64_linux};
  add_assembler_class(gas, nullptr);
  // The record exists this time, but its set holds only the Linux system while wasip1 is selected.
  EXPECT_FALSE(set_target_asm(as_gas));
  EXPECT_EQ(target_asm.id, as_wasm32_llvm_mc);
  // system_none in the set means every target.
  gas.supported_targets = {system_none};
  // The changed set takes effect only by registering the record again, which brings the usual
  // warning. Capturing it checks the text as well.
  EXPECT_EQ(stdout_of([&] { add_assembler_class(gas, nullptr); }),
            "Warning: Assembler is already registered!\n");
  EXPECT_TRUE(set_target_asm(as_gas));
  EXPECT_EQ(target_asm.id, as_gas);
  // Unregistered ids.
  EXPECT_FALSE(set_target_asm(as_ggas));
  // No record belongs to as_none, so it cannot be used to deselect the assembler.
  EXPECT_FALSE(set_target_asm(as_none));
  EXPECT_EQ(target_asm.id, as_gas);
}

TEST_F(Systems, AssemblerRecords) {
  // The two templates differ in one option, --no-type-check. Each row below names the one it
  // expects.
  const std::string old_template =
      "--assemble --arch=wasm32 "
      "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
      "--filetype=obj -o $OBJ $EXTRAOPT $ASM";
  const std::string new_template =
      "--assemble --arch=wasm32 "
      "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
      "--filetype=obj --no-type-check -o $OBJ $EXTRAOPT $ASM";
  const tsystemset wasm_targets{system_wasm32_embedded, system_wasm32_wasip1,
                                system_wasm32_wasip1threads, system_wasm32_wasip2};
  // The WASM row is the odd one: it has no program and no command and carries af_outputbinary,
  // whereas the other rows name a program to run.
  const struct {
    tasm id;
    const char* id_text;
    const char* program;
    std::string command;
    tasmflagset flags;
    const char* label_prefix;
    const char* comment;
  } cases[] = {
      {as_wasm32_wasm, "WASM", "", "", {af_outputbinary, af_smartlink_sections}, "..@", "; "},
      {as_wasm32_wasa, "WASA", "wasa", "-r --no-canonicalize-leb128s -o $OBJ $EXTRAOPT $ASM",
       {}, "L", ";; "},
      {as_wasm32_binaryen, "BINARYEN", "wasm-as", "$ASM -o $OBJ $EXTRAOPT", {}, "L", ";; "},
      {as_wasm32_llvm_mc_v11, "LLVM-MC-11", "llvm-mc-11", old_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc_v12, "LLVM-MC-12", "llvm-mc-12", old_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc_v13, "LLVM-MC-13", "llvm-mc-13", new_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc_v14, "LLVM-MC-14", "llvm-mc-14", old_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc_v15, "LLVM-MC-15", "llvm-mc-15", new_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc_v17, "LLVM-MC-17", "llvm-mc-17", new_template,
       {af_smartlink_sections}, ".L", "# "},
      {as_wasm32_llvm_mc, "LLVM-MC", "llvm-mc", old_template, {af_smartlink_sections, af_llvm},
       ".L", "# "},
  };
  for (const auto& c : cases) {
    const tasminfo* r = registered_assemblers[c.id].get();
    ASSERT_NE(r, nullptr) << c.id_text;
    EXPECT_EQ(r->id_text, c.id_text);
    EXPECT_EQ(r->program, c.program) << c.id_text;
    EXPECT_EQ(r->command, c.command) << c.id_text;
    EXPECT_EQ(r->flags, c.flags) << c.id_text;
    // One set serves all rows: each of these assemblers supports exactly the four registered
    // targets.
    EXPECT_EQ(r->supported_targets, wasm_targets) << c.id_text;
    EXPECT_EQ(r->label_prefix, c.label_prefix) << c.id_text;
    EXPECT_EQ(r->max_symbol_length, -1) << c.id_text;
    EXPECT_EQ(r->comment, c.comment) << c.id_text;
    EXPECT_EQ(r->dollar_sign, '$') << c.id_text;
  }
}

TEST_F(Systems, DebugFormatLookupAndSelection) {
  EXPECT_EQ(find_dbg_by_string("dwarf3"), dbg_dwarf3);
  EXPECT_EQ(find_dbg_by_string("DWARF5"), dbg_dwarf5);
  EXPECT_EQ(find_dbg_by_string("none"), dbg_none);
  // An unknown name gives the same answer as the registered format "none", so a caller cannot tell
  // the two apart from the result alone.
  EXPECT_EQ(find_dbg_by_string("stabs"), dbg_none);
  ASSERT_TRUE(set_target(system_wasm32_wasip1));
  EXPECT_TRUE(set_target_dbg(dbg_dwarf4));
  EXPECT_EQ(target_dbg.id_text, "DWARF4");
  // No record was registered for this format. The refusal leaves the previous selection, DWARF4,
  // in place.
  EXPECT_FALSE(set_target_dbg(dbg_stabs));
  EXPECT_EQ(target_dbg.id, dbg_dwarf4);
  EXPECT_FALSE(set_target_ar(ar_mpw_ar));
  // Gives the selection an archiver that the target itself does not name, which the second
  // set_target below has to take away again.
  EXPECT_TRUE(set_target_ar(ar_gnu_ar));
  EXPECT_EQ(target_ar.finish_command, "ar s $LIB");
  // Selecting a target again gives it its own (empty) archiver.
  ASSERT_TRUE(set_target(system_wasm32_wasip1));
  EXPECT_EQ(target_ar.id, ar_none);
  EXPECT_TRUE(target_ar.archive_command.empty());
}

TEST_F(Systems, DefaultTargetKeepsARegisteredHost) {
  EXPECT_TRUE(default_target(system_wasm32_wasip1));
  EXPECT_EQ(target_info.system, system_wasm32_wasip1);
  // With a host registered, the default target becomes the target only and the host record stays
  // as it was.
  EXPECT_EQ(source_info.system, system_x86_64_linux);
}

TEST_F(Systems, DefaultTargetWithoutHostBecomesTheHost) {
  // SetUp has registered a host, so the registries are emptied and then refilled by hand without
  // one.
  done_systems();
  init_systems();
  register_debug_format_none();
  register_wasi_targets();
  EXPECT_TRUE(default_target(system_wasm32_wasip1));
  EXPECT_EQ(source_info.system, system_wasm32_wasip1);
  EXPECT_EQ(source_info.name, target_info.name);
  // A host registered afterwards is the first one registered: no warning.
  EXPECT_EQ(stdout_of(register_host_description), "");
  // The host that was merely taken over from the default target gives way to the real one.
  EXPECT_EQ(source_info.system, system_x86_64_linux);
}

TEST_F(Systems, BuildMacrosFollowTheSelectedTarget) {
  ASSERT_TRUE(set_target(system_wasm32_wasip1threads));
  std::string text = "$ZEKCPU|$ZEKOS|$ZEKTARGET|$ZEKABI";
  // Replaces the names inside the string itself. The first three come from the names that
  // set_target worked out, and the last is the text for the record's abi_default.
  expand_build_macros(text, false);
  EXPECT_EQ(text, "wasm32|wasip1threads|wasm32-wasip1threads|default");
  ttargetnames names;
  // The names are fetched through a replaceable function pointer, which lets code outside the
  // registry ask for them. While a target is selected it must answer with that target's names.
  target_names_query(names);
  EXPECT_EQ(names.full_name, "wasm32-wasip1threads");
  EXPECT_FALSE(names.use_8_3);
  // The registry's end gives the names back to the built-in default.
  done_systems();
  EXPECT_EQ(target_names_query, &default_target_names);
}

TEST_F(Systems, AbstractResourceFileCannotBeCreated) {
  // The base class's constructor is abstract: the shared abstract-method error.
  expect_internal_error(211, [] {
    // The delete is there for the case that create returns an object after all; the expected error
    // leaves before it is reached.
    delete abstract_resource_file_class.create(ctor_resource_file_create{}, "a.res");
  });
}

TEST_F(Systems, EndFreesEverything) {
  ASSERT_TRUE(set_target(system_wasm32_wasip1));
  // TearDown calls done_systems and release_asm_mode_table once more after this test, so both must
  // tolerate being called twice.
  done_systems();
  for (const auto& slot : registered_targets) EXPECT_FALSE(slot);
  for (const auto& slot : registered_assemblers) EXPECT_FALSE(slot);
  for (const auto& slot : registered_archivers) EXPECT_FALSE(slot);
  for (const auto& slot : registered_resources) EXPECT_FALSE(slot);
  for (const auto& slot : registered_debug_formats) EXPECT_FALSE(slot);
  // An empty name is how the tests recognise that no target or host is set.
  EXPECT_TRUE(target_info.name.empty());
  EXPECT_TRUE(source_info.name.empty());
  EXPECT_TRUE(target_full_name.empty());
  release_asm_mode_table();
  tasmmode mode = asmmode_none;
  // AsmModeNames finds this name while the table is filled. After the release the lookup must
  // simply fail and not reach for the old table.
  EXPECT_FALSE(find_asm_mode_by_name("DEFAULT", mode));
}

// ---------------------------------------------------------------------------
// Inline-assembler modes

TEST_F(Systems, AsmModeNames) {
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"default", true}, {"Default", true}, {"standard", true}, {"STANDARD", true},
               {"att", false},    {"intel", false},  {"", false}};
  for (const auto& c : cases) {
    // Starts from a mode that no lookup here returns. If the name is unknown, this value must
    // still be there afterwards: a failed lookup does not touch its output. "default" and
    // "standard" both lead to the same mode.
    tasmmode mode = asmmode_i386_att;
    EXPECT_EQ(find_asm_mode_by_name(c.name, mode), c.found) << c.name;
    EXPECT_EQ(mode, c.found ? asmmode_standard : asmmode_i386_att) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Target triple

TEST_F(Systems, TargetTriples) {
  // No target is selected at this point, so the processor part has to be available without one.
  EXPECT_EQ(target_triple_cpu_part(), "wasm32");
  const struct {
    tsystem system;
    const char* triple;
  } cases[] = {
      {system_wasm32_embedded, "wasm32-none-elf"},
      {system_wasm32_wasip1, "wasm32-unknown"},
      {system_wasm32_wasip1threads, "wasm32-unknown"},
      {system_wasm32_wasip2, "wasm32-unknown"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_target(c.system));
    // The function takes no argument and works from the current selection, hence the set_target
    // before it. The three WASI targets share one triple, so it cannot be used to tell them apart.
    EXPECT_EQ(make_target_triple(), c.triple) << c.triple;
  }
}

// ---------------------------------------------------------------------------
// Switch-string parsers

TEST(SwitchParsers, Alignment) {
  talignmentinfo a;
  EXPECT_TRUE(parse_alignment_settings("PROC=16,VARMIN=8", a));
  EXPECT_EQ(a.proc_align, 16);
  EXPECT_EQ(a.var_align_min, 8);
  EXPECT_EQ(a.var_align_max, 8);  // raised with the minimum

  talignmentinfo b;
  // Names may be in lower case, and blanks around a name or the equals sign are ignored.
  EXPECT_TRUE(parse_alignment_settings(" loop = 8 , constmin=2,constmax=4,recordmax=8", b));
  EXPECT_EQ(b.loop_align, 8);
  EXPECT_EQ(b.const_align_min, 2);
  EXPECT_EQ(b.const_align_max, 4);
  EXPECT_EQ(b.record_align_max, 8);

  // A minimum below the maximum given before leaves the maximum.
  talignmentinfo c;
  // The order is the point here: the maximum comes first, and the later, smaller minimum of 4 must
  // not pull it down from 16.
  EXPECT_TRUE(parse_alignment_settings("LOCALMAX=16,LOCALMIN=4", c));
  EXPECT_EQ(c.local_align_min, 4);
  EXPECT_EQ(c.local_align_max, 16);

  // A value that is no number counts as 0, which merges as "not set".
  talignmentinfo d;
  d.jump_align = 4;
  EXPECT_TRUE(parse_alignment_settings("JUMP=x", d));
  EXPECT_EQ(d.jump_align, 4);

  // Snapshot for the refusals below: each of them has to leave the whole structure alone, not just
  // the field it names.
  const talignmentinfo before = a;
  EXPECT_FALSE(parse_alignment_settings("PROC=3", a));  // refused by the merge
  EXPECT_EQ(a.proc_align, 16);
  EXPECT_FALSE(parse_alignment_settings("FOO=4", a));
  // PROC=32 stands before the unknown name, yet proc_align stays 16. The list is therefore read
  // completely before anything is merged, unlike the switch lists below, which keep their good
  // items.
  EXPECT_FALSE(parse_alignment_settings("PROC=32,FOO=4", a));  // nothing merged
  EXPECT_EQ(a, before);
  EXPECT_TRUE(parse_alignment_settings("", a));
  EXPECT_EQ(a, before);
}

TEST(SwitchParsers, OptimizerList) {
  toptimizerswitches s{cs_opt_peephole};
  // A leading NO removes a switch: the peephole bit set above disappears, while DFA adds its own
  // bit.
  EXPECT_TRUE(parse_optimizer_switch_list("NOPEEPHOLE,DFA", s));
  EXPECT_EQ(s, (toptimizerswitches{cs_opt_nodedfa}));

  s = {};
  EXPECT_FALSE(parse_optimizer_switch_list("XYZ,DFA", s));  // the good item still counts
  EXPECT_EQ(s, (toptimizerswitches{cs_opt_nodedfa}));

  s = {};
  // Items take effect from left to right, so the second one undoes the first and the set ends up
  // empty.
  EXPECT_TRUE(parse_optimizer_switch_list("regvar,noregvar", s));
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(parse_optimizer_switch_list("level2, forloop ,useebp", s));
  EXPECT_EQ(s, (toptimizerswitches{cs_opt_level2, cs_opt_forloop, cs_opt_use_ebp}));
  // A bare NO leaves no switch name to look up and counts as an error.
  EXPECT_FALSE(parse_optimizer_switch_list("NO", s));
  EXPECT_FALSE(parse_optimizer_switch_list("NOXYZ", s));
  // An empty item ends the list.
  EXPECT_TRUE(parse_optimizer_switch_list(",XYZ", s));
}

TEST(SwitchParsers, WholeProgramList) {
  twpoptimizerswitches s;
  EXPECT_TRUE(parse_wpo_switch_list("all", s));
  EXPECT_EQ(s.count(), 3u);
  // Order matters again: NOALL first clears the three bits set above, then OPTVMTS puts one back.
  // Swapped round, the set would end up empty.
  EXPECT_TRUE(parse_wpo_switch_list("NOALL,OPTVMTS", s));
  EXPECT_EQ(s, (twpoptimizerswitches{cs_wpo_optimize_vmts}));
  // The unknown item in the middle makes the result false, but the first item is still added to
  // the set carried over from the line before. Removing a switch that is not set changes nothing.
  EXPECT_FALSE(parse_wpo_switch_list("SYMBOLLIVENESS,FOO,NODEVIRTCALLS", s));
  EXPECT_EQ(s, (twpoptimizerswitches{cs_wpo_optimize_vmts, cs_wpo_symbol_liveness}));
}

TEST(SwitchParsers, DebugList) {
  tdebugswitches s{ds_dwarf_sets};
  // Mixes removal, addition and both letter cases in one list, starting from a set that holds the
  // switch to be removed.
  EXPECT_TRUE(parse_debug_switch_list("nodwarfsets,DWARFCPP,dwarfomflinnum", s));
  EXPECT_EQ(s, (tdebugswitches{ds_dwarf_cpp, ds_dwarf_omf_linnum}));
  // Bit 0 has no name.
  EXPECT_FALSE(parse_debug_switch_list("NO", s));
  EXPECT_FALSE(parse_debug_switch_list("STABS", s));
}

// The switches' symbols are real macros of the initial macro table.
class TargetSwitchParser : public ::testing::Test {
protected:
  // The macro table and the two prefixes are global. Without clearing them, a symbol or prefix
  // left by an earlier test could decide the outcome of the checks here.
  void SetUp() override {
    setup_messages();
    clear_predefined_macros();
    auto_getter_prefix.clear();
    auto_setter_prefix.clear();
  }
  void TearDown() override {
    clear_predefined_macros();
    release_messages();
  }
  static bool defined(const std::string& name) {
    // A symbol counts as undefined in two cases: the table has no entry for it, or the entry is
    // there but marked as not defined.
    const tmacro* macro = find_predefined_macro(name);
    return macro != nullptr && macro->is_defined;
  }
};

TEST_F(TargetSwitchParser, SwitchesWithSymbols) {
  const std::string symbol = "ZEK_WASM_EXNREF_EXCEPTIONS";
  ttargetswitches s;
  // The last argument tells the parser whether switches that may only be set globally are allowed;
  // with false, as for directives in the source, they are refused.
  EXPECT_TRUE(parse_target_switch_list("WASMEXCEPTIONS", s, true));
  EXPECT_TRUE(s.contains(ts_wasm_native_exnref_exceptions));
  EXPECT_EQ(s.count(), 1u);
  EXPECT_TRUE(defined(symbol));
  // Setting it again changes no bit and defines nothing: a removal made in
  // between stays.
  undefine_predefined_macro(symbol);
  EXPECT_TRUE(parse_target_switch_list("wasmexceptions", s, true));
  EXPECT_FALSE(defined(symbol));
  // A trailing minus clears the switch, where the other lists use a leading NO.
  EXPECT_TRUE(parse_target_switch_list("WASMEXCEPTIONS-", s, true));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(defined(symbol));
  // Clearing a switch that is off undefines nothing.
  define_predefined_macro(symbol);
  // The symbol was defined by hand while the switch is off. Only a real change of the bit may
  // touch the symbol, so it has to survive.
  EXPECT_TRUE(parse_target_switch_list("WASMEXCEPTIONS-", s, true));
  EXPECT_TRUE(defined(symbol));
}

TEST_F(TargetSwitchParser, GlobalOnlySwitchesFromDirectives) {
  ttargetswitches s;
  // A refusal must leave no trace: neither the bit nor the symbol may change.
  EXPECT_FALSE(parse_target_switch_list("WASMEXCEPTIONS", s, false));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(defined("ZEK_WASM_EXNREF_EXCEPTIONS"));
  // A switch that directives may change, next to a refused one.
  EXPECT_FALSE(parse_target_switch_list("INITLOCALS,SATURATINGFLOATTOINT", s, false));
  // The first item was refused and made the result false, yet the second one was carried out in
  // full, with bit and symbol.
  EXPECT_EQ(s, (ttargetswitches{ts_wasm_saturating_float_to_int}));
  EXPECT_TRUE(defined("ZEK_WASM_SATURATING_FLOAT_TO_INT"));
}

TEST_F(TargetSwitchParser, ValuesAndBadItems) {
  ttargetswitches s;
  // The switch names ignore case, but the values keep theirs. Both are accepted from directives as
  // well.
  EXPECT_TRUE(parse_target_switch_list("AUTOGETTERPREFIX=Get,autosetterprefix=Put_", s, false));
  EXPECT_EQ(auto_getter_prefix, "Get");
  EXPECT_EQ(auto_setter_prefix, "Put_");
  EXPECT_TRUE(s.empty());  // a value switch keeps its bit

  // A switch that takes a value needs one and cannot be cleared with a minus, not even after a
  // value. None of the three attempts may disturb the prefix stored before.
  EXPECT_FALSE(parse_target_switch_list("AUTOGETTERPREFIX", s, true));
  EXPECT_FALSE(parse_target_switch_list("AUTOGETTERPREFIX-", s, true));
  EXPECT_FALSE(parse_target_switch_list("AUTOGETTERPREFIX=X-", s, true));
  EXPECT_EQ(auto_getter_prefix, "Get");

  // A value for a switch without one is an error, but the switch is set.
  EXPECT_FALSE(parse_target_switch_list("CLD=1", s, true));
  EXPECT_TRUE(s.contains(ts_cld));
  EXPECT_TRUE(defined("ZEK_ENABLED_CLD"));

  // Unknown names fail, the rest of the list still counts.
  EXPECT_FALSE(parse_target_switch_list("UNKNOWN,WASMTHREADS, smalltoc", s, true));
  EXPECT_TRUE(s.contains(ts_wasm_threads));
  EXPECT_TRUE(s.contains(ts_small_toc));
  EXPECT_FALSE(parse_target_switch_list("-", s, true));  // no name at all
  // An empty list is valid and asks for nothing, whereas the lone minus above is an item without a
  // name.
  EXPECT_TRUE(parse_target_switch_list("", s, true));
}
