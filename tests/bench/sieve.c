/* The sieve of Eratosthenes up to 5,000,000, ten times; prints the count
   of primes. */
#include <stdio.h>
#define LIMIT 5000000
static unsigned char flags[LIMIT + 1];
int main(void) {
  int count = 0;
  for (int round = 1; round <= 10; round++) {
    for (int i = 0; i <= LIMIT; i++) flags[i] = 1;
    flags[0] = 0;
    flags[1] = 0;
    for (int i = 2; i * i <= LIMIT; i++)
      if (flags[i])
        for (int j = i * i; j <= LIMIT; j += i) flags[j] = 0;
    count = 0;
    for (int i = 0; i <= LIMIT; i++)
      if (flags[i]) count++;
  }
  printf("%d\n", count);
  return 0;
}
