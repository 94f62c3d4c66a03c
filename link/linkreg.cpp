/*
 * Holds a fixed table of archiver command lines and, on request, passes its entries one by one to
 * the target registry in table order.
 */
#include "link/linkreg.h"

#include "base/targetreg.h"

namespace {

// Entries with $SCRIPT have the archiver read its work from a script; the others name library and
// files on the command line.
const tarinfo archiver_descriptions[] = {
    {ar_gnu_ar, "", "", "ar qS $LIB $FILES", "ar s $LIB"},
    {ar_gnu_ar_scripted, "", "", "ar -M < $SCRIPT", ""},
    {ar_gnu_gar, "", "", "gar qS $LIB $FILES", "gar s $LIB"},
    {ar_watcom_wlib_omf, "+", "wlib -q $RECSIZE -fo -c -b -n -o=$OUTPUTLIB $LIB $FILES",
     "wlib -q $RECSIZE -fo -c -b -o=$OUTPUTLIB $LIB $FILES", ""},
    {ar_watcom_wlib_omf_scripted, "+", "", "wlib @$SCRIPT", ""},
    {ar_sdcc_sdar, "", "", "sdar qS $LIB $FILES", "sdar s $LIB"},
    {ar_sdcc_sdar_scripted, "", "", "sdar -M < $SCRIPT", ""},
};

}  // namespace

void register_archiver_descriptions() {
  for (const tarinfo& info : archiver_descriptions) add_archiver_description(info);
}
