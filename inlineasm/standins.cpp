// Stand-ins for the inline-assembler reader until it is written.

#include "asmlists/aasmdata.h"
#include "inlineasm/rabase.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"

// Reads no instructions: the block's tokens are skipped up to the first
// END, which becomes ASM, and the list is empty.  An END that is an
// instruction of the block ends it early; the reader proper tells them
// apart.
TAsmList* tbaseasmreader::read_asm_block() {
  do {
    next_token();
  } while (token() != _END && token() != _EOF);
  if (token() == _EOF) expect_token(_END);
  scanner().token = _ASM;
  return new TAsmList();
}
