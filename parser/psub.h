#ifndef ZEK_PARSER_PSUB_H
#define ZEK_PARSER_PSUB_H

// The compile sequence of routine bodies.

// Creates the parse-tree log "tree.log" (empty) in the current directory;
// called at start-up when tree logging is on.
void open_tree_log();

#endif
