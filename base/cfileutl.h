#ifndef ZEK_BASE_CFILEUTL_H
#define ZEK_BASE_CFILEUTL_H

// File utilities: the directory cache and the search for files along lists
// of directories.

#include "base/clinkedlists.h"

// A list of search directories, each kept with a trailing separator.
class TSearchPathList : public TCmdStrList {
public:
  TSearchPathList() = default;
};

#endif
