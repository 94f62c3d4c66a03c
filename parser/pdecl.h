#ifndef ZEK_PARSER_PDECL_H
#define ZEK_PARSER_PDECL_H

// The declaration sections of a declaration part: LABEL, CONST, TYPE, VAR,
// THREADVAR, PROPERTY and RESOURCESTRING.  Each parser consumes its keyword,
// reads the declarations of its section and leaves the first token after
// the section current.  `is_generic` is set when the keyword GENERIC
// preceded the section.

void parse_label_section();
void parse_const_section(bool is_generic);
void parse_type_section(bool is_generic);
void parse_var_section(bool is_generic);
void parse_threadvar_section(bool is_generic);
void parse_property_section();
void parse_resourcestring_section(bool is_generic);

#endif
