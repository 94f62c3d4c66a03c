/* Builds a string of 100,000 short pieces, appended one by one (the buffer
   grows as it must); prints its length and a checksum of its characters. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(void) {
  size_t length = 0, capacity = 16;
  char* s = malloc(capacity);
  char piece[16];
  for (int i = 1; i <= 100000; i++) {
    int n = snprintf(piece, sizeof piece, "%d,", i % 1000);
    if (length + (size_t)n + 1 > capacity) {
      while (length + (size_t)n + 1 > capacity) capacity *= 2;
      s = realloc(s, capacity);
    }
    memcpy(s + length, piece, (size_t)n);
    length += (size_t)n;
  }
  long sum = 0;
  for (size_t i = 0; i < length; i++) sum = (sum * 31 + (unsigned char)s[i]) % 1000003;
  printf("%zu %ld\n", length, sum);
  free(s);
  return 0;
}
