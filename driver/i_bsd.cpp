/*
 * Derives the FreeBSD x86-64 host record from the shared Unix description by replacing its
 * identity, unit variable, defines and external linker.
 */
#include "driver/i_bsd.h"

#include "driver/i_linux.h"

namespace {

tsysteminfo freebsd_description() {
  tsysteminfo info = x86_64_unix_host_description();
  info.system = system_x86_64_freebsd;
  info.name = "FreeBSD for x86-64";
  info.short_name = "FreeBSD";
  info.unit_env = "BSDUNITS";
  info.extra_defines = "UNIX;HASUNIX;BSD";
  info.link_extern = ld_bsd;
  return info;
}

}  // namespace

const tsysteminfo system_x86_64_freebsd_info = freebsd_description();
