/* Counts the lines, words and characters of words.txt (a text of about
   20 MB that the benchmark writes into the current folder), each line read
   with getline, and prints a histogram of the word lengths. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
enum { longest_counted = 16 };
int main(void) {
  FILE* f = fopen("words.txt", "r");
  if (f == NULL) {
    perror("words.txt");
    return 1;
  }
  long histogram[longest_counted + 1] = {0};
  long lines = 0, words = 0;
  long long chars = 0;
  char* line = NULL;
  size_t capacity = 0;
  ssize_t got;
  while ((got = getline(&line, &capacity, f)) != -1) {
    size_t n = (size_t)got;
    if (n > 0 && line[n - 1] == '\n') n--;
    lines++;
    chars += (long long)n;
    size_t i = 0;
    while (i < n) {
      while (i < n && line[i] == ' ') i++;
      size_t len = 0;
      while (i < n && line[i] != ' ') {
        i++;
        len++;
      }
      if (len > 0) {
        words++;
        if (len > longest_counted) len = longest_counted;
        histogram[len]++;
      }
    }
  }
  free(line);
  fclose(f);
  printf("%ld lines, %ld words, %lld characters\n", lines, words, chars);
  for (int len = 1; len <= longest_counted; len++)
    if (histogram[len] > 0) printf("%2d %ld\n", len, histogram[len]);
  return 0;
}
