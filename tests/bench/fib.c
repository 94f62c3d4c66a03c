/* The 32nd Fibonacci number, computed by plain recursion. */
#include <stdio.h>
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void) {
  printf("%d\n", fib(32));
  return 0;
}
