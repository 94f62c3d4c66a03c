#ifndef ZEK_LINK_LINKREG_H
#define ZEK_LINK_LINKREG_H

// The archiver descriptions that the linker registers at start-up.

// Registers ar_gnu_ar, ar_gnu_ar_scripted, ar_gnu_gar, ar_watcom_wlib_omf,
// ar_watcom_wlib_omf_scripted, ar_sdcc_sdar and ar_sdcc_sdar_scripted, in
// this order.
void register_archiver_descriptions();

#endif
