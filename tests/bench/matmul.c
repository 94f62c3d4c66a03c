/* Multiplies two 300x300 matrices of doubles; prints a checksum. */
#include <stdio.h>
#define N 300
static double a[N][N], b[N][N], c[N][N];
int main(void) {
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      /* Entries are whole numbers, -8 to 8 here and -6 to 6 in b, so the sums stay exact in
         double. */
      a[i][j] = (i * N + j) % 17 - 8;
      b[i][j] = (i + 2 * j) % 13 - 6;
    }
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      double sum = 0;
      for (int k = 0; k < N; k++) sum = sum + a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  double sum = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) sum = sum + c[i][j] * ((i + j) % 5);
  /* The sum is bounded by 14400 * 4 * 90000, beyond 32 bits. */
  printf("%lld\n", (long long)sum);
  return 0;
}
