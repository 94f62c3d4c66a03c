#ifndef ZEK_PARSER_PEXPORTS_H
#define ZEK_PARSER_PEXPORTS_H

// The exports clause of a program or library.

// Reads EXPORTS and the exported names up to the closing ";".
void parse_exports_clause();

#endif
