// The process entry of the compiler.

#include <cstdio>

int main() {
  std::puts("Velmar Compiler version 3.3.1 [2026/10/15] for wasm32");
  return 0;
}
